// Keyword database of the upgrade tools: the entries of amendo.dat and the chained hash
// table through which identifiers and delimiter characters are looked up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct MemFile;

// Explanation text of an entry, rendered once from its section in amendo.txt.
struct ExplanationCache {
    int state = 0;     // 0 not looked up yet, 1 found
    std::string title; // the section's first line without its first character
    std::string plus;  // the leading '+' lines, each without '+' and followed by "\n* "
    std::string full;  // every further line ('+' dropped) followed by "\n* "
};

struct KeywordEntry {
    char* identifier;              // field 1
    char* section;                 // field 2, with its leading '*'
    char* replacement;             // field 3, or null
    std::int16_t explain_full;     // 1 until the full explanation was written in this file
    ExplanationCache* explanation; // filled on first use by the scanner
    std::int32_t uses;             // occurrences handled in this run
    std::int32_t files;            // files of this run in which it occurred
    std::int16_t used_in_file;     // 1 once it occurred in the current file
};

struct KeyPair {
    const char* key;
    void* value;
};

struct KeyTable;
using KeyValueFn = void* (*)(const KeyPair* pairs, KeyTable* table);

struct KeyNode {
    const char* key;
    void* value; // null marks an empty bucket head
    KeyNode* next;
};

struct KeyTable {
    KeyNode* buckets; // bucket_count heads, in the same allocation as the header
    std::uint16_t bucket_count;
    std::uint16_t load_cursor; // index of the pair being inserted
    bool set;                  // true: every key maps to 1 (membership only)
    KeyValueFn value_fn;
};

std::uint16_t next_prime(std::uint16_t request);
std::uint16_t key_hash(const char* key, std::uint16_t length, std::uint16_t buckets);
KeyTable* key_table_new(std::uint16_t request, bool set, KeyValueFn value_fn);
int key_table_load(const KeyPair* pairs, int count, KeyTable* table);
void* key_table_find(const char* key, const KeyTable* table);
// Same lookup for a key given by its bytes (no NUL needed).
void* key_table_find_n(const char* key, std::size_t length, const KeyTable* table);
void key_table_free(KeyTable* table);

// The value callback of the keyword table: the pair's own value.
void* key_pair_value(const KeyPair* pairs, KeyTable* table);

// The delimiter set: 31 one-character keys in a 37-bucket set.
KeyTable* delimiter_set_new();

// Every entry of amendo.dat, its index pairs and the keyword table.
struct KeywordData {
    KeywordEntry* entries;
    KeyPair* index;
    int count;
    KeyTable* table;
};

// Splits one line of amendo.dat into its three fields.
void kw_fields(const char* line, std::string* identifier, std::string* section,
               std::string* replacement);
// Builds the entries from the rows of `dat` (whole file) and loads the keyword table.
// Returns 1, or 0 when memory ran out (what was built is released).
int kw_build(MemFile* dat, KeywordData* out);
void kw_free(KeywordData* data);
// Sets the explain-in-full flag of every entry and clears its use in the file (a new
// source file starts).
void kw_reset_flags(KeywordData* data);
