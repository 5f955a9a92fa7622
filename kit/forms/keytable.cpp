// Key tables: binding and running keys, and handler names for printing tables.
#include "kit/forms/keytable.h"

#include <vector>

// Binds keys to handlers in fixed arrays and runs them for a form. KEY_END closes a table and
// KEY_FREE marks a reusable slot, so binding never makes a table grow. A separate registry gives
// handlers names for printing.
KeyEntry* kit_keytables[KT_COUNT] = {};
KeyEntry kit_app_keys[6] = {{KEY_FREE, nullptr}, {KEY_FREE, nullptr}, {KEY_FREE, nullptr},
                            {KEY_FREE, nullptr}, {KEY_FREE, nullptr}, {KEY_END, nullptr}};

void key_app_reset() {
    for (int i = 0; i < 5; ++i)
        kit_app_keys[i] = {KEY_FREE, nullptr};
    // The end entry is restored too, because the scans have no other bound.
    kit_app_keys[5] = {KEY_END, nullptr};
}

namespace {

struct HandlerName {
    KeyHandler handler;
    const char* name;
};

std::vector<HandlerName>& handler_names() {
    static std::vector<HandlerName> names;
    return names;
}

} // namespace

KeyEntry* key_find(int key, KeyEntry* table) {
    if (!table || key == KEY_FREE) return nullptr;
    for (KeyEntry* e = table; e->key != KEY_END; ++e)
        if (e->key == key) return e;
    return nullptr;
}

int key_table_size(const KeyEntry* table) {
    int n = 0;
    if (table)
        while (table[n].key != KEY_END)
            ++n;
    return n;
}

KeyHandler key_bind(int key, KeyEntry* table, KeyHandler handler) {
    // Storing KEY_END as a key would cut the table short at that slot.
    if (!table || key == KEY_FREE || key == KEY_END) return nullptr;
    if (KeyEntry* e = key_find(key, table)) {
        const KeyHandler previous = e->handler;
        e->handler = handler;
        // A null handler unbinds the key and frees its slot for a later binding.
        if (!handler) e->key = KEY_FREE;
        return previous;
    }
    if (!handler) return nullptr;
    for (KeyEntry* e = table; e->key != KEY_END; ++e)
        if (e->key == KEY_FREE) {
            e->key = static_cast<std::int16_t>(key);
            e->handler = handler;
            // Null also comes back for a full table, so callers needing certainty can check with
            // key_find.
            return nullptr;
        }
    return nullptr; // no free slot: the table stays as it is
}

int key_run(int key, Form* form, KeyEntry* table) {
    if (!table || key == KEY_FREE) return -1;
    KeyHandler fallback = nullptr;
    for (KeyEntry* e = table; e->key != KEY_END; ++e) {
        // An entry with a null handler does not end the search; a later entry or the default may
        // still run.
        if (e->key == key && e->handler) return e->handler(form);
        if (e->key == KEY_DEFAULT && !fallback) fallback = e->handler;
    }
    return fallback ? fallback(form) : -1;
}

void key_name_handler(KeyHandler handler, const char* name) {
    for (auto& n : handler_names())
        if (n.handler == handler) {
            // The name pointer is stored without a copy, so the string must stay valid.
            n.name = name;
            return;
        }
    handler_names().push_back({handler, name});
}

const char* key_handler_name(KeyHandler handler) {
    if (!handler) return "-";
    for (const auto& n : handler_names())
        if (n.handler == handler) return n.name;
    return "?";
}
