#include "kit/platform/keys.h"

#include <algorithm>
#include <cstdio>

#include "kit/platform/cp437.h"

namespace plat {

namespace {

constexpr char ESC = 0x1B;

// PC scan codes of the letters, A to Z.
constexpr int LETTER_SCAN[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct NamedKey {
    int code;
    const char* name;
};

constexpr NamedKey NAMED_KEYS[] = {
    {key::SHIFT_TAB, "Shift-Tab"},
    {key::HOME, "Home"},
    {key::UP, "Up"},
    {key::PGUP, "PgUp"},
    {key::LEFT, "Left"},
    {key::RIGHT, "Right"},
    {key::END, "End"},
    {key::DOWN, "Down"},
    {key::PGDN, "PgDn"},
    {key::INS, "Ins"},
    {key::DEL, "Del"},
    {key::CTRL_LEFT, "Ctrl-Left"},
    {key::CTRL_RIGHT, "Ctrl-Right"},
    {key::CTRL_END, "Ctrl-End"},
    {key::CTRL_PGDN, "Ctrl-PgDn"},
    {key::CTRL_HOME, "Ctrl-Home"},
    {key::CTRL_PGUP, "Ctrl-PgUp"},
    {key::F11, "F11"},
    {key::F12, "F12"},
    {key::SHIFT_F11, "Shift-F11"},
    {key::SHIFT_F12, "Shift-F12"},
    {key::CTRL_F11, "Ctrl-F11"},
    {key::CTRL_F12, "Ctrl-F12"},
    {key::ALT_F11, "Alt-F11"},
    {key::ALT_F12, "Alt-F12"},
    {key::CTRL_AT, "Ctrl-@"},
    {-1, "Ctrl-Break"},
    {key::BREAK, "Ctrl-Break (empty key)"},
    {key::BACKSPACE, "Backspace"},
    {key::TAB, "Tab"},
    {key::ENTER, "Enter"},
    {key::ESC, "Esc"},
    {key::SPACE, "Space"},
};

std::vector<KeySequence> build_xterm_sequences() {
    std::vector<KeySequence> s;
    auto add = [&s](std::string bytes, int code) { s.push_back({std::move(bytes), code}); };
    const std::string csi = "\x1b[";
    const std::string ss3 = "\x1bO";
    // Cursor keys in normal and application mode.
    const struct {
        char final;
        int code;
    } cursor[] = {{'A', key::UP},   {'B', key::DOWN}, {'C', key::RIGHT},
                  {'D', key::LEFT}, {'H', key::HOME}, {'F', key::END}};
    for (const auto& c : cursor) {
        add(csi + c.final, c.code);
        add(ss3 + c.final, c.code);
    }
    // The editing keypad (VT220 style; 1/4 and 7/8 are Home/End on other emulators).
    const struct {
        const char* num;
        int code;
    } edit[] = {{"1", key::HOME}, {"2", key::INS},  {"3", key::DEL},  {"4", key::END},
                {"5", key::PGUP}, {"6", key::PGDN}, {"7", key::HOME}, {"8", key::END}};
    for (const auto& e : edit)
        add(csi + e.num + "~", e.code);
    add(csi + "Z", key::SHIFT_TAB);
    add(ss3 + "M", key::ENTER); // keypad Enter
    // Ctrl with the cursor and editing keys: modifier 5.
    add(csi + "1;5D", key::CTRL_LEFT);
    add(csi + "1;5C", key::CTRL_RIGHT);
    add(csi + "1;5H", key::CTRL_HOME);
    add(csi + "1;5F", key::CTRL_END);
    add(csi + "5;5~", key::CTRL_PGUP);
    add(csi + "6;5~", key::CTRL_PGDN);
    // Function keys F1-F12: plain, then modifiers 2 (Shift), 5 (Ctrl), 3 (Alt).
    const char* const f1_4 = "PQRS";
    const char* const f5_12[] = {"15", "17", "18", "19", "20", "21", "23", "24"};
    struct Mod {
        const char* mod;
        int f1;  // code of F1 with this modifier (F1-F10 run downwards from it)
        int f11; // code of F11 (F12 is the next code down)
    };
    const Mod mods[] = {{"", key::F1, key::F11},
                        {"2", key::SHIFT_F1, key::SHIFT_F11},
                        {"5", key::CTRL_F1, key::CTRL_F11},
                        {"3", key::ALT_F1, key::ALT_F11}};
    for (const Mod& m : mods) {
        const bool plain = m.mod[0] == '\0';
        for (int i = 0; i < 4; ++i) {
            if (plain) {
                add(ss3 + f1_4[i], m.f1 - i);
                add(csi + std::to_string(11 + i) + "~", m.f1 - i);        // older xterm, rxvt
                add(csi + "[" + std::string(1, char('A' + i)), m.f1 - i); // Linux console
            } else {
                add(csi + "1;" + m.mod + f1_4[i], m.f1 - i);
                add(ss3 + m.mod + f1_4[i], m.f1 - i); // older xterm: SS3 with the modifier
            }
        }
        for (int i = 0; i < 8; ++i) {
            int code = i < 6 ? m.f1 - 4 - i : m.f11 - (i - 6);
            add(csi + f5_12[i] + (plain ? "" : std::string(";") + m.mod) + "~", code);
        }
    }
    add(csi + "[E", key::F1 - 4); // Linux console F5
    return s;
}

bool is_letter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The longest control sequence taken for a key. Terminals send far shorter ones; a longer
// run of parameter bytes is no key, and waiting for its end would hold every key behind it.
constexpr std::size_t MAX_SEQUENCE = 32;

// Where a control sequence introduced by ESC [ or ESC O ends: its length when complete,
// 0 while it may still grow, -1 when the bytes are not such a sequence.
int control_sequence_length(std::string_view p) {
    if (p.size() < 2 || (p[1] != '[' && p[1] != 'O')) return -1;
    if (p[1] == 'O') { // SS3, perhaps with a modifier digit before the final byte
        for (std::size_t i = 2; i < p.size() && i < 4; ++i) {
            auto c = static_cast<unsigned char>(p[i]);
            if (c >= 0x40 && c <= 0x7E) return static_cast<int>(i + 1);
            if (i == 3 || c < '0' || c > '9') return -1;
        }
        return p.size() < 4 ? 0 : -1;
    }
    for (std::size_t i = 2; i < p.size() && i < MAX_SEQUENCE; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        if (c >= 0x40 && c <= 0x7E) return static_cast<int>(i + 1); // final byte
        if (c < 0x20 || c > 0x3F) return -1; // parameters 30h-3Fh, intermediates 20h-2Fh
    }
    return p.size() < MAX_SEQUENCE ? 0 : -1;
}

} // namespace

const std::vector<KeySequence>& xterm_key_sequences() {
    static const std::vector<KeySequence> sequences = build_xterm_sequences();
    return sequences;
}

const std::vector<TerminfoKey>& terminfo_keys() {
    static const std::vector<TerminfoKey> keys = [] {
        std::vector<TerminfoKey> k;
        static char names[4 * 12][8];
        int n = 0;
        // kf1-kf12 plain, kf13-kf24 Shift, kf25-kf36 Ctrl, kf49-kf60 Alt.
        const struct {
            int first;
            int f1;
            int f11;
        } groups[] = {{1, key::F1, key::F11},
                      {13, key::SHIFT_F1, key::SHIFT_F11},
                      {25, key::CTRL_F1, key::CTRL_F11},
                      {49, key::ALT_F1, key::ALT_F11}};
        for (const auto& g : groups) {
            for (int i = 0; i < 12; ++i, ++n) {
                std::snprintf(names[n], sizeof names[n], "kf%d", g.first + i);
                k.push_back({names[n], i < 10 ? g.f1 - i : g.f11 - (i - 10)});
            }
        }
        const TerminfoKey fixed[] = {
            {"khome", key::HOME},       {"kend", key::END},        {"kpp", key::PGUP},
            {"knp", key::PGDN},         {"kich1", key::INS},       {"kdch1", key::DEL},
            {"kcuu1", key::UP},         {"kcud1", key::DOWN},      {"kcub1", key::LEFT},
            {"kcuf1", key::RIGHT},      {"kcbt", key::SHIFT_TAB},  {"kLFT5", key::CTRL_LEFT},
            {"kRIT5", key::CTRL_RIGHT}, {"kHOM5", key::CTRL_HOME}, {"kEND5", key::CTRL_END},
            {"kPRV5", key::CTRL_PGUP},  {"kNXT5", key::CTRL_PGDN}, {"kent", key::ENTER},
        };
        k.insert(k.end(), std::begin(fixed), std::end(fixed));
        return k;
    }();
    return keys;
}

int alt_letter_code(char letter) {
    auto c = static_cast<unsigned char>(letter);
    if (!is_letter(c)) return 0;
    return -LETTER_SCAN[(c | 0x20) - 'a'];
}

std::string key_name(int code) {
    for (const NamedKey& k : NAMED_KEYS)
        if (k.code == code) return k.name;
    if (code <= key::F1 && code >= key::F10) return "F" + std::to_string(key::F1 - code + 1);
    if (code <= key::SHIFT_F1 && code >= key::SHIFT_F10)
        return "Shift-F" + std::to_string(key::SHIFT_F1 - code + 1);
    if (code <= key::CTRL_F1 && code >= key::CTRL_F10)
        return "Ctrl-F" + std::to_string(key::CTRL_F1 - code + 1);
    if (code <= key::ALT_F1 && code >= key::ALT_F10)
        return "Alt-F" + std::to_string(key::ALT_F1 - code + 1);
    for (int i = 0; i < 26; ++i)
        if (code == -LETTER_SCAN[i]) return std::string("Alt-") + char('A' + i);
    if (code >= 1 && code <= 26) return std::string("Ctrl-") + char('A' + code - 1);
    if (code >= 28 && code <= 31) return std::string("Ctrl-") + "\\]^_"[code - 28];
    if (code == 127) return "Ctrl-Backspace";
    if (code > 32 && code <= 255) return std::string("'") + char(code) + "'";
    if (code < 0) return "Scan " + std::to_string(-code);
    return "Key " + std::to_string(code);
}

KeyDecoder::KeyDecoder() : sequences_(xterm_key_sequences()) {}

void KeyDecoder::add_sequence(std::string_view bytes, int code) {
    if (bytes.empty()) return;
    for (KeySequence& s : sequences_) {
        if (s.bytes == bytes) {
            s.code = code;
            return;
        }
    }
    sequences_.push_back({std::string(bytes), code});
}

void KeyDecoder::set_esc_delay_ms(int ms) {
    esc_delay_ms_ = std::max(0, ms);
}

void KeyDecoder::feed(std::uint8_t byte, std::int64_t now_ms) {
    // Bytes that waited the whole delay are judged before this one joins them: an Esc
    // followed by a letter after the delay is Esc and the letter, not Alt+letter.
    if (!pending_.empty() && now_ms - pending_since_ >= esc_delay_ms_) decode(now_ms);
    pending_.push_back(static_cast<char>(byte));
    pending_since_ = now_ms; // the delay counts from the last byte received
}

std::optional<int> KeyDecoder::next(std::int64_t now_ms) {
    decode(now_ms);
    if (ready_.empty()) return std::nullopt;
    int code = ready_.front();
    ready_.pop_front();
    return code;
}

int KeyDecoder::pending_timeout_ms(std::int64_t now_ms) const {
    if (pending_.empty()) return -1;
    std::int64_t left = pending_since_ + esc_delay_ms_ - now_ms;
    return static_cast<int>(std::max<std::int64_t>(0, left));
}

int KeyDecoder::take_refused() {
    int n = refused_;
    refused_ = 0;
    return n;
}

void KeyDecoder::clear() {
    pending_.clear();
    ready_.clear();
    refused_ = 0;
}

std::size_t KeyDecoder::match(std::string_view p, int* code, bool* longer) const {
    std::size_t best = 0;
    *longer = false;
    for (const KeySequence& s : sequences_) {
        if (s.bytes.size() > p.size()) {
            if (s.bytes.compare(0, p.size(), p) == 0) *longer = true;
        } else if (s.bytes.size() > best && p.compare(0, s.bytes.size(), s.bytes) == 0) {
            best = s.bytes.size();
            *code = s.code;
        }
    }
    return best;
}

void KeyDecoder::decode(std::int64_t now_ms) {
    const bool quiet = now_ms - pending_since_ >= esc_delay_ms_; // no byte for the delay
    // The bytes still to decode; what is taken is removed from pending_ once, at the end.
    std::string_view rest = pending_;
    auto take = [&rest](std::size_t n) { rest.remove_prefix(std::min(n, rest.size())); };
    while (!rest.empty()) {
        auto c = static_cast<unsigned char>(rest[0]);
        if (c >= 0x80) {
            char32_t cp = 0;
            int used = utf8_decode(rest, &cp);
            if (used == 0 && !quiet) break; // the rest of the character is on its way
            int b = used > 0 ? cp437_from_unicode(cp) : -1;
            if (b < 0) {
                ++refused_;
                take(used > 0 ? static_cast<std::size_t>(used) : 1);
            } else {
                ready_.push_back(b);
                take(static_cast<std::size_t>(used));
            }
            continue;
        }
        if (c != ESC) {
            int code = c;
            if (c == 0x7F)
                code = key::BACKSPACE;
            else if (c == 0x1C)
                code = key::BREAK; // Ctrl-\ stands for Ctrl-Break
            else if (c == 0x00)
                code = key::CTRL_AT;
            ready_.push_back(code);
            take(1);
            continue;
        }
        if (rest.size() == 1) {
            if (!quiet) break;
            ready_.push_back(key::ESC);
            take(1);
            break;
        }
        int code = 0;
        bool longer = false;
        std::size_t len = match(rest, &code, &longer);
        if (longer && !quiet) break; // a longer known sequence may still arrive
        if (len > 0) {
            ready_.push_back(code);
            take(len);
            continue;
        }
        int seq = control_sequence_length(rest);
        if (seq == 0 && !quiet) break;
        if (seq > 0) { // a complete sequence for a key the kit does not know: dropped
            take(static_cast<std::size_t>(seq));
            continue;
        }
        auto second = static_cast<unsigned char>(rest[1]);
        if (is_letter(second)) {
            ready_.push_back(alt_letter_code(static_cast<char>(second)));
            take(2);
        } else { // Esc, then a key of its own
            ready_.push_back(key::ESC);
            take(1);
        }
    }
    pending_.erase(0, pending_.size() - rest.size());
}

} // namespace plat
