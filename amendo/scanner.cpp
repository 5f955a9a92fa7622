/*
 * Walks source lines one identifier at a time and builds each upgraded line together with its
 * explanation text. scan_line drives the work: start_line sets up the line, next_token and
 * apply_rules alternate, and end_line keeps what the next line depends on. They share one
 * ScanContext, in which `copied`, `token_start` and `scan` split the line into text to copy, the
 * token and the rest. Comment and continuation states carry over, so lines must come in file
 * order, with scan_reset before a new file.
 */
#include "amendo/scanner.h"

#include <cstring>
#include <string_view>

#include "kit/display/kit.h"
#include "kit/memfile/memfile.h"

void scan_set_delimiters(ScanContext* ctx, const KeyTable* set) {
    for (int c = 0; c < 256; ++c) {
        char key = char(c);
        // NUL is a delimiter whatever the set holds, so delimiter[0] also tells next_token that
        // the table has been filled.
        ctx->delimiter[c] = c == 0 || key_table_find_n(&key, 1, set) != nullptr;
        ctx->char_class[c] = ctx->delimiter[c] ? 1 : 0;
    }
    // These get class 2 even when the set lacks them, so next_token stops at each to see whether
    // it opens a comment, a literal or a header name.
    for (unsigned char c : {'/', '"', '\'', '<'})
        ctx->char_class[c] = 2;
}

// The continuation and look-back fields go too: a file that ended on a backslash or behind an
// operand must not affect the first line of the next one.
void scan_reset(ScanContext* ctx) {
    ctx->state = 0;
    ctx->directive = ctx->continued = ctx->gap_operand = false;
    ctx->gap_end = 0;
    ctx->out_line.clear();
    ctx->comment.clear();
    ctx->token.clear();
}

// Works back from the end, past a CR as well as blanks; an empty or blank line gives false.
bool line_continues(const std::string& line) {
    std::size_t i = line.size();
    while (i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t' || line[i - 1] == '\r'))
        --i;
    return i > 0 && line[i - 1] == '\\';
}

static bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// True when an operand ends right before `pos` in the line, so that a '-' there subtracts:
// blanks are skipped, and reaching the end of the last comment or the line start gives what
// stood before them. A postfix ++ or -- ends its operand.
static bool operand_ends_before(const ScanContext* ctx, std::size_t pos) {
    const std::string& line = ctx->line;
    std::size_t j = pos;
    while (j > ctx->gap_end && (is_blank(line[j - 1]) || line[j - 1] == '\r'))
        --j;
    // Only blanks since the gap. With an `a`, a comment and then `-K_x`, next_token stored true
    // for the `a` when the comment opened, and that answer holds for the '-'.
    if (j <= ctx->gap_end) return ctx->gap_operand;
    unsigned char c = static_cast<unsigned char>(line[j - 1]);
    if (c == ')' || c == ']' || c == '\'' || c == '"') return true;
    // For `a++ -K_x` the search goes on in front of the pair and finds `a`. The gap_end test keeps
    // both signs on this side of the gap.
    if ((c == '+' || c == '-') && j - 1 > ctx->gap_end && line[j - 2] == char(c))
        return operand_ends_before(ctx, j - 2);
    if (ctx->delimiter[c]) return false;
    std::size_t k = j;
    while (k > 0 && !ctx->delimiter[static_cast<unsigned char>(line[k - 1])])
        --k;
    std::string_view word(line.data() + k, j - k);
    // Names and numbers are operands, but a '-' after one of these keywords is a sign.
    return word != "return" && word != "case";
}

// Moves `scan` behind the next identifier and returns 1 when something on the line stopped it. At
// the line end it returns 0, perhaps with a last token still set, so the rules have to run after a
// 0 as well.
int next_token(ScanContext* ctx, const KeyTable* set) {
    if (set && !ctx->delimiter[0]) scan_set_delimiters(ctx, set);
    const std::string& line = ctx->line;
    const std::size_t len = line.size();
    const char* s = line.data();
    ctx->copied = ctx->scan;
    std::size_t p = ctx->scan;
    std::size_t n = 0;
    bool done = false;
    while (!done && p < len) {
        unsigned char c = static_cast<unsigned char>(s[p]);
        std::uint8_t st = ctx->state;
        if (st & SC_IN_COMMENT) {
            // Jump to the next '*' that may close the comment.
            const void* star = std::memchr(s + p, '*', len - p);
            if (!star) {
                p = len;
            } else {
                p = std::size_t(static_cast<const char*>(star) - s);
                if (p + 1 < len && s[p + 1] == '/') {
                    ctx->state &= ~SC_IN_COMMENT;
                    p += 2;
                    ctx->gap_end = p;
                } else {
                    ++p;
                }
            }
        } else if (st & SC_IN_LINE_COMMENT) {
            p = len;
        } else if (st & (SC_IN_STRING | SC_IN_CHAR)) {
            char close = (st & SC_IN_STRING) ? '"' : '\'';
            if (st & SC_ESCAPE) {
                ctx->state &= ~SC_ESCAPE;
            } else {
                // Only a backslash or the closing quote matters here. A backslash sets SC_ESCAPE,
                // and the next round then steps over the character behind it untested, even a
                // quote.
                while (p < len && s[p] != '\\' && s[p] != close)
                    ++p;
                if (p == len) break;
                if (s[p] == '\\')
                    ctx->state |= SC_ESCAPE;
                else
                    ctx->state &= ~(SC_IN_STRING | SC_IN_CHAR);
            }
            ++p;
        } else if (ctx->char_class[c] == 0) {
            // A run of identifier characters.
            if (n == 0) ctx->token_start = p;
            std::size_t q = p + 1;
            while (q < len && ctx->char_class[static_cast<unsigned char>(s[q])] == 0)
                ++q;
            n += q - p;
            p = q;
        } else if (c == '/' && p + 1 < len && (s[p + 1] == '*' || s[p + 1] == '/')) {
            // The identifier is handed out first. `scan` stays on the '/', and the next call opens
            // the comment with no token pending; the quote and header branches work the same way.
            if (n > 0) {
                done = true;
            } else {
                // Has to come before `gap_end` moves to the end of this comment: the text in front
                // of it is what the sign rule needs later.
                ctx->gap_operand = operand_ends_before(ctx, p);
                ctx->state |= s[p + 1] == '*' ? SC_IN_COMMENT : SC_IN_LINE_COMMENT;
                // Passing both characters keeps the '*' of the opener from pairing with a '/'
                // right behind it.
                p += 2;
            }
        } else if (c == '"' || c == '\'') {
            if (n > 0) {
                done = true;
            } else {
                ctx->state |= c == '"' ? SC_IN_STRING : SC_IN_CHAR;
                ++p;
            }
        } else if (c == '<' && p == ctx->header_open) {
            if (n > 0)
                done = true;
            else
                p = ctx->header_end; // the header name is copied as it is
        } else if (n > 0) {
            done = true; // a delimiter ends the identifier
        } else {
            // Delimiters between identifiers; a '/' that opens no comment is one too.
            ++p;
            while (p < len && ctx->char_class[static_cast<unsigned char>(s[p])] == 1)
                ++p;
        }
    }
    if (n > 0)
        ctx->token.assign(s + ctx->token_start, n);
    else
        ctx->token.clear();
    ctx->scan = p;
    // Without a token everything up to `scan` is gap, and apply_rules copies up to `token_start`.
    if (n == 0) ctx->token_start = p;
    return done ? 1 : 0;
}

static bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Renders the entry's explanation section once; false when amendo.txt lacks it.
static bool explanation_of(ScanContext* ctx, KeywordEntry* e) {
    if (!e->explanation) e->explanation = new ExplanationCache;
    ExplanationCache* x = e->explanation;
    if (x->state != 0) return x->state == 1;
    // Assumes failure first: the early returns below leave 2, so a missing section is not looked
    // up again for this entry.
    x->state = 2;
    if (!ctx->explanations || !e->section || !*e->section) return false;
    if (!mf_kwdset(e->section, ctx->explanations)) {
        TW_ERR = TWE_NONE; // reported to the user by the caller
        return false;
    }
    MemFile* mf = ctx->explanations;
    int count = mf->sel_count;
    bool leading_plus = true;
    for (int i = 0; i < count; ++i) {
        const char* row = mf_row(std::int16_t(i), mf);
        if (!row) row = "";
        if (i == 0) {
            x->title = *row ? row + 1 : "";
            continue;
        }
        bool plus = row[0] == '+';
        std::string_view text = plus ? row + 1 : row;
        x->full.append(text).append("\n* ");
        // `plus` takes only the unbroken run of '+' rows behind the title: rows +a, +b, c, +d give
        // a and b, while `full` gets all four.
        if (leading_plus && plus)
            x->plus.append(text).append("\n* ");
        else
            leading_plus = false;
    }
    x->state = 1;
    return true;
}

// Position of the ')' that closes a call whose '(' follows `pos` (blanks allowed in
// between), or npos when the line holds no complete argument list.
static std::size_t call_close(const std::string& line, std::size_t pos, std::size_t* open) {
    std::size_t i = pos;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i >= line.size() || line[i] != '(') return std::string::npos;
    *open = i;
    int depth = 0;
    for (; i < line.size(); ++i) {
        char c = line[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // In `(f(a), b)` the depth goes 1, 2, 1, 0, so the last ')' is the one returned.
            if (--depth == 0) return i;
        } else if (c == '"' || c == '\'') {
            for (++i; i < line.size() && line[i] != c; ++i)
                if (line[i] == '\\') ++i;
            if (i >= line.size()) return std::string::npos;
        } else if (c == '/' && i + 1 < line.size() && (line[i + 1] == '*' || line[i + 1] == '/')) {
            return std::string::npos;
        }
    }
    return std::string::npos;
}

// True when the token is the name a directive defines, undefines or tests (#define,
// #undef, #ifdef, #ifndef, defined): it is renamed but keeps no sign.
static bool names_macro(const ScanContext* ctx) {
    if (!ctx->directive) return false;
    const std::string& line = ctx->line;
    std::size_t j = ctx->token_start;
    // Stepping back over blanks and at most one '(' brings `defined(K_x)` and `defined K_x` to the
    // same word. In `#define A K_x` the word before the token is A, so K_x is a value there and
    // takes part in the sign rule.
    while (j > 0 && is_blank(line[j - 1]))
        --j;
    bool paren = j > 0 && line[j - 1] == '(';
    if (paren) {
        --j;
        while (j > 0 && is_blank(line[j - 1]))
            --j;
    }
    std::size_t k = j;
    while (k > 0 && !ctx->delimiter[static_cast<unsigned char>(line[k - 1])])
        --k;
    std::string_view word(line.data() + k, j - k);
    if (word == "defined") return true;
    if (paren) return false;
    if (!word.empty() && word[0] == '#') {
        word.remove_prefix(1);
    } else {
        while (k > 0 && is_blank(line[k - 1]))
            --k;
        if (k == 0 || line[k - 1] != '#') return false;
        --k;
    }
    if (word != "define" && word != "undef" && word != "ifdef" && word != "ifndef") return false;
    while (k > 0 && is_blank(line[k - 1]))
        --k;
    return k == 0;
}

// Appends the gap from `copied`, then the token or its replacement, and gathers the explanation.
// It may move `scan` past a call's arguments; next_token takes its new `copied` from there, so
// nothing is copied twice. An empty token just copies the gap.
void apply_rules(ScanContext* ctx, const KeyTable* table) {
    const std::string& line = ctx->line;
    const std::string& token = ctx->token;
    KeywordEntry* e = nullptr;
    KeywordEntry* member = nullptr; // the "wn0." entry for a wn0.member token
    if (!token.empty()) {
        e = static_cast<KeywordEntry*>(key_table_find_n(token.data(), token.size(), table));
        if (!e && token[0] == 'w' && starts_with(token, "wn0."))
            member = static_cast<KeywordEntry*>(key_table_find("wn0.", table));
    }
    if (!e && !member) {
        // Copied unchanged, up to the end of the token.
        ctx->out_line.append(line, ctx->copied, ctx->token_start + token.size() - ctx->copied);
        return;
    }
    ctx->out_line.append(line, ctx->copied, ctx->token_start - ctx->copied);

    std::string member_repl;
    const char* repl = nullptr;
    bool repl_set = false;
    if (!e) {
        e = member;
        if (e->replacement) {
            // Joins the replacement up to its first '>' with what follows the first '.' of the
            // token: a replacement of `p->x` would turn wn0.row into p->row. Without a '>' the
            // whole replacement goes in front.
            const char* gt = std::strchr(e->replacement, '>');
            member_repl.assign(e->replacement, gt ? std::size_t(gt - e->replacement + 1)
                                                  : std::strlen(e->replacement));
            member_repl.append(token, token.find('.') + 1);
            repl = member_repl.c_str();
        }
        repl_set = true;
    } else {
        char before = ctx->token_start > 0 ? line[ctx->token_start - 1] : '\0';
        if (token == "wn0" && before == '&') {
            if (auto* p = static_cast<KeywordEntry*>(key_table_find("wn0ptr", table))) {
                e = p;
                // The '&' came into out_line with the gap and is cut off again, because the wn0ptr
                // entry replaces `&wn0` as a whole.
                std::size_t amp = ctx->out_line.rfind('&');
                if (amp != std::string::npos) ctx->out_line.resize(amp);
            }
        } else if (starts_with(token, "K_") && std::strcmp(e->section, "*SIGN_CHANGE") == 0 &&
                   !names_macro(ctx)) {
            // With R as the replacement, K_x becomes -R, `x == -K_x` becomes `x == R`, and `a-K_x`
            // becomes `a+R`.
            if (before == '-') {
                std::size_t minus = ctx->out_line.rfind('-');
                if (minus != std::string::npos) ctx->out_line.resize(minus);
                // a - K_x stays a sum: the sign moves into the operator.
                if (operand_ends_before(ctx, ctx->token_start - 1)) ctx->out_line.push_back('+');
            } else {
                ctx->out_line.push_back('-');
            }
        }
    }
    ++e->uses;
    // `uses` counts each hit, `files` only the first one until the flag is cleared again.
    if (!e->used_in_file) {
        e->used_in_file = 1;
        ++e->files;
    }
    if (!repl_set) repl = e->replacement;
    if (repl) {
        ctx->out_line.append(repl);
        ctx->state |= SC_REPLACED;
    } else {
        ctx->out_line.append(token);
    }

    // Added before the section is looked up: flush_line takes a non-empty comment as the sign that
    // a rule matched on this line.
    ctx->comment.append(ctx->comment.empty() ? "*\n* " : "\n* ");
    if (!explanation_of(ctx, e)) {
        // The rules end here: the replacement stays, no format argument is added.
        if (ctx->missing_section) ctx->missing_section(e->section);
        return;
    }
    const ExplanationCache* x = e->explanation;
    ctx->comment.append(x->title).append(" ").append(token);
    if (repl) ctx->comment.append(" -> ").append(repl);
    ctx->comment.append("\n* ");
    // The full text is given once while the flag is set; later uses repeat just the leading '+'
    // rows.
    if (e->explain_full) {
        ctx->comment.append(x->full);
        e->explain_full = 0;
    } else {
        ctx->comment.append(x->plus);
    }

    bool is_time = token == "get_time";
    if (is_time || token == "get_date") {
        std::size_t open = 0;
        // Looks at the current line only, so a call that closes on a later line gets no format
        // argument. Behind the replacement, `()` becomes `(SYSTIMEFMT)` and `(a)` becomes `(a,
        // SYSTIMEFMT)`.
        std::size_t close = call_close(line, ctx->scan, &open);
        if (close != std::string::npos) {
            ctx->out_line.append(line, ctx->scan, close - ctx->scan);
            bool no_args = line.find_first_not_of(" \t", open + 1) == close;
            if (!no_args) ctx->out_line.append(", ");
            ctx->out_line.append(is_time ? "SYSTIMEFMT)" : "SYSDATEFMT)");
            // call_close turns down comments and open quotes, so skipping the copied arguments
            // misses no change of scanner state.
            ctx->scan = close + 1;
        }
    }
}

// Notes at the start of a line whether it opens a directive, where the header name of an
// #include <...> line lies, and where the body of a #define begins (no operand of the body
// stands before it).
static void start_line(ScanContext* ctx) {
    ctx->gap_end = 0;
    ctx->header_open = std::string::npos;
    // A continued line keeps `directive` from the line before, and a '#' inside a comment opens
    // nothing.
    if (ctx->continued || (ctx->state & SC_IN_COMMENT)) return;
    const std::string& line = ctx->line;
    const std::size_t len = line.size();
    auto skip_blanks = [&](std::size_t i) {
        while (i < len && is_blank(line[i]))
            ++i;
        return i;
    };
    std::size_t i = skip_blanks(0);
    ctx->directive = i < len && line[i] == '#';
    if (!ctx->directive) return;
    i = skip_blanks(i + 1);
    std::size_t word_end = i;
    while (word_end < len && !ctx->delimiter[static_cast<unsigned char>(line[word_end])])
        ++word_end;
    std::string_view word(line.data() + i, word_end - i);
    i = skip_blanks(word_end);
    if (word == "include" || word == "include_next") {
        if (i >= len || line[i] != '<') return;
        ctx->header_open = i;
        std::size_t close = line.find('>', i + 1);
        ctx->header_end = close == std::string::npos ? len : close + 1;
    } else if (word == "define") {
        while (i < len && !ctx->delimiter[static_cast<unsigned char>(line[i])])
            ++i;
        if (i < len && line[i] == '(') {
            std::size_t close = line.find(')', i);
            i = close == std::string::npos ? len : close + 1;
        }
        // The body starts like a new expression. In `#define N -K_x` or `#define F(a) -K_x` the
        // name or the ')' would otherwise pass for an operand, and the '-' would become a '+'.
        ctx->gap_end = i;
        ctx->gap_operand = false;
    }
}

// The line is done: what the sign rule needs of it, and the states that end with it.
static void end_line(ScanContext* ctx) {
    const std::string& line = ctx->line;
    ctx->state &= ~SC_ESCAPE; // a pending escape takes the line end
    const bool continues = line_continues(line);
    if (ctx->directive && !continues) {
        ctx->gap_operand = false; // the directive ends here, and with it its expression
        ctx->directive = false;
    } else if (!(ctx->state & (SC_IN_COMMENT | SC_IN_LINE_COMMENT))) {
        std::size_t end = line.size();
        if (continues) end = line.rfind('\\');
        // An operand may end this line and its '-' open the next. A line that ends inside a
        // comment skips this and keeps the answer stored when the comment opened.
        ctx->gap_operand = operand_ends_before(ctx, end);
    }
    // Has to follow the look-back, which tests the line comment bit. SC_IN_COMMENT stays, as a
    // block comment runs across lines.
    if (!continues) ctx->state &= ~(SC_IN_LINE_COMMENT | SC_IN_CHAR | SC_IN_STRING);
    ctx->continued = continues;
}

// Only appends to out_line and comment, so both must be empty on entry; flush_line clears them
// after each line.
void scan_line(ScanContext* ctx, const KeyTable* set, const KeyTable* table) {
    ctx->copied = ctx->scan = ctx->token_start = 0;
    start_line(ctx);
    int more;
    do {
        // For `n = K_x;` the rounds give n, then K_x, then an empty token that copies the ';', and
        // that last round returns 0.
        more = next_token(ctx, set);
        apply_rules(ctx, table);
    } while (more);
    end_line(ctx);
}
