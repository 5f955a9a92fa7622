// Memory-file text fields: the record with its window and embedded memory file, filling it
// from one text and reading it back, and the item operations the form engine calls.
#include "kit/forms/textfield.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kit/display/video.h"
#include "kit/display/window.h"
#include "kit/forms/list.h"
#include "kit/forms/textedit.h"

namespace {

constexpr std::size_t align_up(std::size_t n, std::size_t a) {
    return (n + a - 1) / a * a;
}

// Places the field's window: in the form window's virtual screen when it has one (the
// item's position counts there), else on the form window's target, offset by the form
// window's working-area corner.
void place_window(TextField* tf) {
    Window& w = tf->ed.window;
    const Window* host = tf->host;
    int top = tf->ed.head.row, left = tf->ed.head.col;
    if (host && (host->flags & WN_VSCREEN) && host->vscreen) {
        w.target = host->vscreen;
    } else if (host) {
        Window inner = *host;
        wn_inner(&inner);
        w.target = host->target;
        top += inner.top;
        left += inner.left;
    }
    w.top = static_cast<std::int16_t>(top);
    w.left = static_cast<std::int16_t>(left);
    w.bottom = static_cast<std::int16_t>(top + tf->height - 1);
    w.right = static_cast<std::int16_t>(left + tf->ed.head.width - 1);
}

std::size_t var_capacity(const TextField* tf) {
    if (tf->var_size) return tf->var_size;
    return static_cast<std::size_t>(tf->lines) * (static_cast<std::size_t>(tf->line_width) + 1);
}

std::string all_text(const TextField* tf) {
    std::string out;
    const bool breaks = tf->ed.head.options & TF_LINE_BREAKS;
    for (int i = 0; i < ted::used(tf); ++i) {
        if (i > 0) out += breaks ? '\n' : ' ';
        out += ted::line_text(tf, i);
    }
    if (!(tf->ed.head.options & DF_KEEP_TRAILING))
        while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n'))
            out.pop_back();
    return out;
}

void mark_changed(Form* form, TextField* tf) {
    tf->ed.head.options =
        (tf->ed.head.options | IT_CHANGED) & ~static_cast<std::uint32_t>(IT_VALIDATED);
    for (Form* p = form; p; p = p->kind == FM_KIND_REGION ? p->owner : nullptr)
        p->flags = (p->flags | FM_CHANGED) & ~static_cast<std::uint32_t>(FM_CHECKED);
}

} // namespace

TextField* tf_of(void* item) {
    return fm_tag_is(item, "ED") ? static_cast<TextField*>(item) : nullptr;
}

TextField* tf_def(Form* form, int row, int col, int height, int width, int lines, int line_width) {
    if (!form || !form->items || height < 1 || width < 1 || lines < 1 || line_width < 1 ||
        lines > 32766 || line_width > 32766) {
        TW_ERR = TWE_FORMAT;
        kit_report("tf_def");
        return nullptr;
    }
    const std::size_t n = static_cast<std::size_t>(lines);
    const std::size_t rw = static_cast<std::size_t>(line_width);
    const std::size_t table_at = align_up(sizeof(TextField), alignof(MemRow*));
    // Row limit + 1 slots: the lines, the one spare row of the limit, the terminating null.
    const std::size_t rows_at = align_up(table_at + (n + 2) * sizeof(MemRow*), alignof(MemRow));
    const std::size_t text_at = rows_at + n * sizeof(MemRow);
    KitNode* node = kl_insert(form->items, text_at + n * (rw + 1));
    if (!node) return nullptr;
    auto* block = static_cast<unsigned char*>(node->data);
    auto* tf = reinterpret_cast<TextField*>(block);
    auto** table = reinterpret_cast<MemRow**>(block + table_at);
    auto* headers = reinterpret_cast<MemRow*>(block + rows_at);
    char* text = reinterpret_cast<char*>(block + text_at);

    ItemHead& h = tf->ed.head;
    h.tag[0] = 'E';
    h.tag[1] = 'D';
    h.options = TF_NEW_OPTIONS;
    h.type = FT_SUBWINDOW;
    h.row = static_cast<std::int16_t>(row);
    h.col = static_cast<std::int16_t>(col);
    h.width = static_cast<std::int16_t>(width);
    h.active_attr = 9;
    h.attr = 8;
    h.skip_attr = 10;
    tf->ed.kind = height == 1 ? FM_KIND_EDIT_LINE : FM_KIND_EDIT_MULTI;
    tf->lines = static_cast<std::int16_t>(lines);
    tf->line_width = static_cast<std::int16_t>(line_width);
    tf->height = static_cast<std::int16_t>(height);
    tf->host = form->window;

    MemFile& mf = tf->mf;
    mf.signature = MF_SIGNATURE;
    mf.rows = table;
    mf.row_limit = static_cast<std::int16_t>(lines + 1);
    mf.row_width = static_cast<std::int16_t>(line_width);
    for (std::size_t i = 0; i < n; ++i) {
        headers[i].text = text + i * (rw + 1);
        table[i] = &headers[i];
    }
    mf.row_count = mf.sel_count = 1;
    mf.sel_longest = static_cast<std::int16_t>(line_width);
    tf->ed.file = &mf;

    Window& w = tf->ed.window;
    if (!wn_set(&w, 0, 0, height, width, nullptr, 8)) {
        kl_remove(node);
        return nullptr;
    }
    w.flags &= ~static_cast<std::uint32_t>(WN_SAVE | WN_ADVANCE | WN_WRAP | WN_FOLLOW |
                                           WN_HWCURSOR | WN_BLANK_EOL);
    w.data = &mf;
    place_window(tf);
    tf->ed.view.tag[0] = 'V';
    tf->ed.view.tag[1] = 'W';
    tf->ed.view.window = &w;
    tf->ed.view.status = 0;
    ++form->count;
    return tf;
}

void tf_bind(TextField* tf, char* variable, std::size_t size) {
    if (!tf) return;
    tf->ed.head.variable = variable;
    tf->var_size = variable ? size : 0;
    if (variable)
        tf->ed.head.readiness |= IT_RD_BOUND;
    else
        tf->ed.head.readiness &= static_cast<std::uint8_t>(~IT_RD_BOUND);
}

int tf_settext(Form* form, TextField* tf, const char* text, bool* cut) {
    Window& w = tf->ed.window;
    const std::uint32_t report = w.flags & WN_SHADOWBUF;
    w.flags &= ~static_cast<std::uint32_t>(WN_SHADOWBUF);
    if (!(w.flags & WN_UP)) {
        const int shown = w.display ? w.display(&w) : wn_up(&w);
        if (!shown) {
            w.flags |= report;
            return 0;
        }
    }
    w.cur_row = w.cur_col = w.org_row = w.org_col = 0;
    MemFile& mf = tf->mf;
    mf.row_count = 0;
    mf.longest = 0;
    const int rw = tf->line_width;
    const bool keep = tf->ed.head.options & DF_KEEP_TRAILING;
    const char* p = text ? text : "";
    int i = 0;
    for (; i < tf->lines && *p; ++i) {
        const std::size_t j = std::strcspn(p, "\n");
        std::size_t take;
        const char* next;
        if (j > static_cast<std::size_t>(rw)) {
            // The last blank that ends the row on a word: the one just behind the row counts
            // too, so a word that fills the row exactly leaves no blank in front of the next.
            int k = -1;
            for (int q = rw; q >= 1; --q)
                if (p[q] == ' ') {
                    k = q;
                    break;
                }
            take = static_cast<std::size_t>(k > 0 ? k : rw);
            next = k > 0 ? p + k + 1 : p + rw;
        } else {
            take = j;
            next = p[j] == '\n' ? p + j + 1 : p + j;
        }
        std::string row(p, take);
        if (!keep)
            while (row.size() > 1 && ch_isspace(static_cast<unsigned char>(row.back())))
                row.pop_back();
        MemRow* r = mf.rows[i];
        std::memcpy(r->text, row.data(), row.size());
        r->text[row.size()] = '\0';
        r->length = static_cast<std::int16_t>(row.size());
        ++mf.row_count;
        mf.longest = std::max<std::int16_t>(mf.longest, static_cast<std::int16_t>(take));
        p = next;
    }
    for (; i < tf->lines; ++i) {
        mf.rows[i]->text[0] = '\0';
        mf.rows[i]->length = 0;
    }
    if (cut) *cut = *p != '\0';
    // The lines in use follow what was filled, and at least one line is in use, so what is
    // typed into an empty field counts.
    mf.row_count = mf.sel_count = std::max<std::int16_t>(mf.row_count, 1);
    mf.sel_start = 0;
    mf.keyword = nullptr;
    mf.sel_longest = static_cast<std::int16_t>(rw);
    ted::draw_all(tf);
    w.flags |= report;
    if (report && vid_shadow) vid_update(w.top, w.left, w.bottom, w.right);
    if (form)
        mark_changed(form, tf);
    else
        tf->ed.head.options |= IT_CHANGED;
    return 1;
}

std::size_t tf_gettext(const TextField* tf, char* buffer, std::size_t size) {
    const std::string text = all_text(tf);
    if (buffer && size > 0) {
        const std::size_t n = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

int mf_settext(int item, Form* form, const char* text) {
    TextField* tf = tf_of(fm_itemn(item, form));
    return tf ? tf_settext(form, tf, text) : 0;
}

int mf_gettext(int item, Form* form, char* buffer) {
    TextField* tf = tf_of(fm_itemn(item, form));
    if (!tf || !buffer) return 0;
    tf_gettext(tf, buffer, var_capacity(tf));
    return 1;
}

// ---- Item operations -----------------------------------------------------------------------

namespace {

// Fills the field as drawing does: from the variable, or empty without one or (unless
// restoring) with option 00000001h. The form's own change marks stay as they were: drawing
// changes nothing.
void refill(Form* form, TextField* tf, bool restoring) {
    const std::uint32_t keep = form->flags & (FM_CHANGED | FM_CHECKED);
    std::string text;
    const auto* var = static_cast<const char*>(tf->ed.head.variable);
    if (var && (restoring || !(tf->ed.head.options & DF_NO_FILL)))
        text.assign(var, strnlen(var, var_capacity(tf)));
    bool cut = false;
    tf_settext(form, tf, text.c_str(), &cut);
    // The user hears that the text does not fit; it stays whole in the variable until the
    // field is changed and stored.
    if (cut && !tf->cut) ted::beep();
    tf->cut = cut;
    form->flags = (form->flags & ~static_cast<std::uint32_t>(FM_CHANGED | FM_CHECKED)) | keep;
    tf->ed.head.options &= ~static_cast<std::uint32_t>(IT_CHANGED | IT_VALIDATED);
}

void tf_draw_op(Form* form, void* item) {
    TextField* tf = tf_of(item);
    const ItemHead& h = tf->ed.head;
    tf->ed.window.text_attr = (h.options & IT_SKIP) ? h.skip_attr : h.attr;
    if (tf->entered) {
        // Leaving the field: shown again in its normal attribute, text as edited.
        ted::draw_all(tf);
        return;
    }
    tf->host = form->window;
    place_window(tf);
    refill(form, tf, false);
}

int tf_store_op(Form*, void* item) {
    TextField* tf = tf_of(item);
    if (auto* var = static_cast<char*>(tf->ed.head.variable)) {
        tf_gettext(tf, var, var_capacity(tf));
        tf->cut = false;
    }
    tf->ed.head.options &= ~static_cast<std::uint32_t>(IT_CHANGED);
    return 1;
}

int tf_enter_op(Form* form, void* item) {
    TextField* tf = tf_of(item);
    if (!(tf->ed.head.options & IT_SKIP)) {
        Window& w = tf->ed.window;
        w.text_attr = tf->ed.head.active_attr;
        w.org_row = w.org_col = w.cur_row = w.cur_col = 0;
        ted::draw_all(tf);
    }
    tf->entered = true;
    const int result = fld_enter(form, item);
    tf->entered = false;
    // Option 00008000h stores the field when it is left (a skipped field is never entered),
    // unless the form is being quit. Only a changed field is stored: reading back an
    // unchanged text could alter the variable (line breaks become blanks, long words split).
    ItemHead& h = tf->ed.head;
    if ((h.options & DF_STORE_ON_LEAVE) && !(h.options & IT_SKIP) &&
        (h.options & (IT_CHANGED | DF_NO_FILL)) && form->status != FM_QUIT)
        tf_store_op(form, item);
    return result;
}

bool all_blank(const TextField* tf) {
    for (int i = 0; i < ted::used(tf); ++i)
        for (char c : ted::line_text(tf, i))
            if (!ch_isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

int tf_check_op(Form* form, void* item) {
    TextField* tf = tf_of(item);
    Form* top = form;
    while (top->kind == FM_KIND_REGION && top->owner)
        top = top->owner;
    if (!(top->flags & FM_DISPLAYED)) return 1;
    if (tf->ed.head.options & IT_VALIDATED) return 1;
    if ((tf->ed.head.options & DF_REQUIRED) && all_blank(tf)) {
        VAL_ERR = VE_REQUIRED;
        return 0;
    }
    if (tf->check && !tf->check(all_text(tf).c_str(), nullptr, form)) return 0;
    tf->ed.head.options |= IT_VALIDATED;
    return 1;
}

// The field owns its window's buffers and, as a data field does, its choice list.
void tf_release_op(Form*, void* item) {
    TextField* tf = tf_of(item);
    wn_free(&tf->ed.window);
    ls_free(tf->ed.head.choice);
    tf->ed.head.choice = nullptr;
}

void tf_rect_op(Form* form, void* item, ItemRect* r) {
    const TextField* tf = tf_of(item);
    int r0, c0;
    fld_origin(form, &r0, &c0);
    r->r1 = r0 + tf->ed.head.row;
    r->r2 = r->r1 + tf->height - 1;
    r->c1 = c0 + tf->ed.head.col;
    r->c2 = r->c1 + tf->ed.head.width;
}

int tf_table_op(Form*, void* item) {
    return tf_of(item)->ed.kind;
}

} // namespace

const ItemOps tf_ops = {
    {'E', 'D'},    tf_draw_op, tf_enter_op, tf_check_op, tf_store_op,
    tf_release_op, nullptr,    nullptr,     tf_rect_op,  tf_table_op,
};

void tf_mark_changed(Form* form, TextField* tf) {
    mark_changed(form, tf);
}

void tf_refill(Form* form, TextField* tf, bool restoring) {
    refill(form, tf, restoring);
}
