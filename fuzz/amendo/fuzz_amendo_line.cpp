// Fuzz target for the line engine: arbitrary upgrade data and source lines through
// next_token and apply_rules. The input holds up to three parts separated by 0x1E bytes:
// amendo.dat text, amendo.txt text, source lines. Missing parts take a small default.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "amendo/keyword_db.h"
#include "amendo/scanner.h"
#include "amendo/upgrade.h"
#include "kit/display/kit.h"
#include "kit/memfile/memfile.h"

namespace {

const char kDat[] = "wn0,*W,wn_obj\nwn0ptr,*W,wn_full\nwn0.,*W,wn_full->\nK_A,*SIGN_CHANGE\n"
                    "get_time,*T,new_time\nget_date,*T\nold,*R,new */ x\n";
const char kTxt[] = "*W\n=W\n+w\nw full\n*SIGN_CHANGE\n=S\n*T\n=T\n+t */\n*R\n";

// Fills a memory file with one row per line of `text`.
void fill(MemFile* mf, std::string_view text) {
    std::size_t start = 0;
    for (int rows = 0; start <= text.size() && rows < 2000; ++rows) {
        std::size_t nl = text.find('\n', start);
        std::string line(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
        mf_rowins(-1, mf, line.c_str());
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    mf_kwdset(nullptr, mf);
    TW_ERR = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3] = {kDat, kTxt, ""};
    std::size_t a = in.find('\x1e');
    std::size_t b = a == std::string_view::npos ? a : in.find('\x1e', a + 1);
    if (a == std::string_view::npos) {
        parts[2] = in;
    } else if (b == std::string_view::npos) {
        parts[0] = in.substr(0, a);
        parts[2] = in.substr(a + 1);
    } else {
        parts[0] = in.substr(0, a);
        parts[1] = in.substr(a + 1, b - a - 1);
        parts[2] = in.substr(b + 1);
    }

    MemFile* dat = mf_new(2000, 80);
    MemFile* txt = mf_new(2000, 80);
    if (!dat || !txt) std::abort();
    fill(dat, parts[0]);
    fill(txt, parts[1]);
    KeywordData kw{};
    KeyTable* set = delimiter_set_new();
    if (!kw_build(dat, &kw) || !set) std::abort();

    ScanContext ctx;
    scan_reset(&ctx);
    scan_set_delimiters(&ctx, set);
    ctx.explanations = txt;
    std::string_view src = parts[2];
    std::size_t start = 0;
    while (start <= src.size()) {
        std::size_t nl = src.find('\n', start);
        ctx.line.assign(src.substr(start, nl == std::string_view::npos ? nl : nl - start));
        scan_line(&ctx, set, kw.table);
        // Without entries nothing may change; a block's text can neither end the comment
        // nor open one inside it.
        if (kw.count == 0 && ctx.out_line != ctx.line) std::abort();
        std::string safe = comment_safe(ctx.comment);
        if (safe.find("*/") != std::string::npos || safe.find("/*") != std::string::npos)
            std::abort();
        ctx.out_line.clear();
        ctx.comment.clear();
        ctx.state &= ~SC_REPLACED;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    kw_free(&kw);
    key_table_free(set);
    mf_free(txt);
    mf_free(dat);
    return 0;
}
