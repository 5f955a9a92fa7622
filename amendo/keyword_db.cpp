/*
 * Turns the rows of amendo.dat into entries and finds them again through a chained hash table.
 * kw_build splits each row with kw_fields, stores the strings, and loads the identifiers into a
 * table whose values point back at the entries. The same table code also serves as a plain
 * membership set for the delimiters. Tables keep the key pointers they are given, so the key
 * strings must outlive the table.
 */
#include "amendo/keyword_db.h"

#include <cstring>

#include "kit/display/kit.h"
#include "kit/memfile/memfile.h"

// Gives the first prime above `request`, and at least 5, by testing odd candidates with odd
// divisors up to just past the square root. A request of 31 tries 33 and 35 and returns 37.
std::uint16_t next_prime(std::uint16_t request) {
    std::uint32_t c = std::uint32_t(request) + 1;
    if (c % 2 == 0) ++c;
    for (;; c += 2) {
        if (c < 5) continue;
        // Integer square root by binary search.
        std::uint32_t lo = 0, hi = 256;
        while (hi - lo > 1) {
            std::uint32_t mid = (lo + hi) / 2;
            if (mid * mid <= c)
                lo = mid;
            else
                hi = mid;
        }
        bool prime = true;
        for (std::uint32_t d = 3; d <= lo + 1; d += 2) {
            if (c % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime) return std::uint16_t(c);
    }
}

// Adds the bytes up as big-endian 16-bit pairs, an odd last byte counting as a high byte, then
// takes the remainder. "ab" with its NUL gives 97 * 256 + 98 = 24930, which is bucket 29 of 37.
// hash_with_nul must give the same result, or lookups would search the wrong bucket.
std::uint16_t key_hash(const char* key, std::uint16_t length, std::uint16_t buckets) {
    const auto* b = reinterpret_cast<const unsigned char*>(key);
    std::uint32_t sum = 0;
    std::uint16_t i = 0;
    for (; i + 1 < length; i += 2)
        sum += std::uint32_t(b[i]) * 256u + b[i + 1];
    if (i < length) sum += std::uint32_t(b[i]) * 256u;
    return std::uint16_t(sum % buckets);
}

// key_hash over `length` bytes followed by the NUL the table's keys carry.
static std::uint16_t hash_with_nul(const char* key, std::size_t length, std::uint16_t buckets) {
    const auto* b = reinterpret_cast<const unsigned char*>(key);
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < length; i += 2)
        sum += std::uint32_t(b[i]) * 256u + b[i + 1];
    if (i < length) sum += std::uint32_t(b[i]) * 256u; // last byte pairs with the NUL
    return std::uint16_t(sum % buckets);
}

// Header and bucket heads share one block, so a single mem_free releases both. The heads are not
// cleared here, yet key_table_load takes a null value for an empty bucket, so the block has to
// arrive zeroed.
KeyTable* key_table_new(std::uint16_t request, bool set, KeyValueFn value_fn) {
    std::uint16_t n = next_prime(request);
    auto* t = static_cast<KeyTable*>(mem_get(sizeof(KeyTable) + sizeof(KeyNode) * n));
    if (!t) return nullptr;
    t->buckets = reinterpret_cast<KeyNode*>(t + 1);
    t->bucket_count = n;
    t->set = set;
    t->value_fn = value_fn;
    return t;
}

void* key_pair_value(const KeyPair* pairs, KeyTable* table) {
    return pairs[table->load_cursor].value;
}

// Pairs go in last to first: the first to reach a bucket fills its head, later ones are linked
// directly behind it. Pairs 0, 1 and 2 in one bucket are therefore chained 2, 0, 1. Equal keys are
// all kept, and a lookup returns the one nearest the head.
int key_table_load(const KeyPair* pairs, int count, KeyTable* table) {
    for (int i = count - 1; i >= 0; --i) {
        // value_fn receives only the array and the table, so the cursor tells it which pair is
        // meant.
        table->load_cursor = std::uint16_t(i);
        void* value =
            table->set ? reinterpret_cast<void*>(std::uintptr_t(1)) : table->value_fn(pairs, table);
        const char* key = pairs[i].key;
        KeyNode* head =
            &table
                 ->buckets[key_hash(key, std::uint16_t(std::strlen(key) + 1), table->bucket_count)];
        if (!head->value) {
            head->key = key;
            head->value = value;
            continue;
        }
        auto* node = static_cast<KeyNode*>(mem_get(sizeof(KeyNode)));
        if (!node) continue; // out of memory: the key stays absent (TW_ERR reports it)
        node->key = key;
        node->value = value;
        node->next = head->next;
        head->next = node;
    }
    return 1;
}

void* key_table_find_n(const char* key, std::size_t length, const KeyTable* table) {
    const KeyNode* node = &table->buckets[hash_with_nul(key, length, table->bucket_count)];
    if (!node->value) return nullptr;
    for (; node; node = node->next) {
        // The check for the NUL at `length` keeps "ab" from matching a stored "abc".
        if (std::strncmp(node->key, key, length) == 0 && node->key[length] == '\0')
            return node->value;
    }
    return nullptr;
}

void* key_table_find(const char* key, const KeyTable* table) {
    return key_table_find_n(key, std::strlen(key), table);
}

void key_table_free(KeyTable* table) {
    if (!table) return;
    for (std::uint16_t i = 0; i < table->bucket_count; ++i) {
        KeyNode* n = table->buckets[i].next;
        while (n) {
            KeyNode* next = n->next;
            mem_free(n);
            n = next;
        }
    }
    mem_free(table);
}

KeyTable* delimiter_set_new() {
    // Inserted last first, so the first character ends up in front of its chain.
    static const char chars[] = "!~-*&+%<>=|^?: '\\/\"\t\n\r\f(),;[]{}";
    // Static because the returned set keeps pointers to these strings; `pairs` is needed only
    // while loading.
    static char keys[31][2];
    KeyPair pairs[31];
    for (int i = 0; i < 31; ++i) {
        keys[i][0] = chars[i];
        keys[i][1] = '\0';
        pairs[i] = {keys[i], nullptr};
    }
    KeyTable* set = key_table_new(31, true, nullptr);
    if (set) key_table_load(pairs, 31, set);
    return set;
}

static bool is_field_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// A run of blanks and commas counts as one separator, so "a,,b" gives "a" and "b" with an empty
// replacement. Missing fields come out empty, and text after the third is ignored.
void kw_fields(const char* line, std::string* identifier, std::string* section,
               std::string* replacement) {
    const char* p = line;
    while (is_field_blank(*p))
        ++p;
    std::string* fields[3] = {identifier, section, replacement};
    for (int f = 0; f < 3; ++f) {
        fields[f]->clear();
        const char* start = p;
        while (*p && !is_field_blank(*p) && *p != ',')
            ++p;
        fields[f]->assign(start, std::size_t(p - start));
        while (is_field_blank(*p) || *p == ',')
            ++p;
    }
}

int kw_build(MemFile* dat, KeywordData* out) {
    *out = {};
    mf_kwdset(nullptr, dat);
    int count = dat->row_count;
    // One element more than needed keeps the request above zero for a file without rows.
    out->entries = static_cast<KeywordEntry*>(mem_get(sizeof(KeywordEntry) * (count + 1)));
    out->index = static_cast<KeyPair*>(mem_get(sizeof(KeyPair) * (count + 1)));
    if (!out->entries || !out->index) {
        kw_free(out);
        return 0;
    }
    std::string id, section, repl;
    for (int i = 0; i < count; ++i) {
        const char* row = mf_row(std::int16_t(i), dat);
        kw_fields(row ? row : "", &id, &section, &repl);
        // The three strings share one block, each with its NUL. It starts at the identifier, so
        // kw_free releases all three through that pointer.
        std::size_t size = id.size() + section.size() + repl.size() + 3;
        auto* block = static_cast<char*>(mem_get(size));
        if (!block) {
            kw_free(out);
            return 0;
        }
        KeywordEntry& e = out->entries[i];
        e.identifier = block;
        std::memcpy(block, id.c_str(), id.size() + 1);
        e.section = block + id.size() + 1;
        std::memcpy(e.section, section.c_str(), section.size() + 1);
        char* r = e.section + section.size() + 1;
        std::memcpy(r, repl.c_str(), repl.size() + 1);
        e.replacement = repl.empty() ? nullptr : r;
        e.explain_full = 1;
        out->index[i] = {e.identifier, &e};
        // Raised only once the entry is complete, so that kw_free after a failed allocation visits
        // finished entries only.
        out->count = i + 1;
    }
    // Asking for twice the entry count keeps chains short: 100 entries request 200 and get 211
    // buckets.
    out->table = key_table_new(std::uint16_t(2 * count), false, key_pair_value);
    if (!out->table) {
        kw_free(out);
        return 0;
    }
    key_table_load(out->index, count, out->table);
    return 1;
}

// Copes with partly built data, and the final reset lets it be called again, as happens when
// kw_build fails and the program then cleans up.
void kw_free(KeywordData* data) {
    if (data->entries) {
        for (int i = 0; i < data->count; ++i) {
            delete data->entries[i].explanation;
            mem_free(data->entries[i].identifier);
        }
        mem_free(data->entries);
    }
    if (data->index) mem_free(data->index);
    key_table_free(data->table);
    *data = {};
}

// `uses` and `files` stay untouched, since they count over the whole run.
void kw_reset_flags(KeywordData* data) {
    for (int i = 0; i < data->count; ++i) {
        data->entries[i].explain_full = 1;
        data->entries[i].used_in_file = 0;
    }
}
