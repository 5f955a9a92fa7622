// The key tables are data: printed as tables, bound into, run with precedence.
#include <vector>

#include "kit/forms/list_keys.h"
#include "kit/forms/menu.h"
#include "kit/forms/region.h"
#include "kit/forms/textfield.h"
#include "tests/forms/forms_fixture.h"

namespace {

using namespace fx;

// Makes one line per entry, the key name padded to 12 columns and then the handler's name, as in
// "F10" plus nine blanks plus "exit (accept)". KEY_DEFAULT and KEY_FREE are markers and not real
// keys, so they get their names here. The walk relies on KEY_END closing the table.
std::string print_table(const KeyEntry* table) {
    std::string out;
    for (const KeyEntry* e = table; e->key != KEY_END; ++e) {
        std::string k = e->key == KEY_DEFAULT ? "default"
                        : e->key == KEY_FREE  ? "(free)"
                                              : plat::key_name(e->key);
        k.resize(12, ' ');
        out += k + key_handler_name(e->handler) + "\n";
    }
    return out;
}

using KeyTables = FormsTest;

TEST_F(KeyTables, DataFormTableAsShipped) {
    // The slot points at the shared table itself and not at a copy, so a key_bind through either
    // name changes both.
    EXPECT_EQ(kit_keytables[KT_DATA], df_keys);
    // Order and free slots are part of the expected text: an entry that is moved, or a third spare
    // slot, fails the test just as a changed handler does.
    EXPECT_EQ(print_table(kit_keytables[KT_DATA]), "Enter       next field\n"
                                                   "Tab         next field\n"
                                                   "F8          next field\n"
                                                   "Shift-Tab   previous field\n"
                                                   "F7          previous field\n"
                                                   "Shift-F8    next form of the chain\n"
                                                   "Shift-F7    previous form of the chain\n"
                                                   "Ctrl-Home   first field\n"
                                                   "Ctrl-End    last field\n"
                                                   "F10         exit (accept)\n"
                                                   "Esc         quit (abandon)\n"
                                                   "Up          previous or nearest field above\n"
                                                   "Down        next or nearest field below\n"
                                                   "Left        previous position or field\n"
                                                   "Right       next position or field\n"
                                                   "Home        first position\n"
                                                   "End         last position\n"
                                                   "Ins         switch insert mode\n"
                                                   "Del         delete at the cursor\n"
                                                   "Backspace   delete before the cursor\n"
                                                   "F6          clear the field\n"
                                                   "Shift-F6    clear to the end\n"
                                                   "Shift-F3    restore from the variable\n"
                                                   "F2          open the choice list\n"
                                                   "Space       switch on/off text, else type\n"
                                                   "default     type the character\n"
                                                   "(free)      -\n"
                                                   "(free)      -\n");
    EXPECT_EQ(print_table(kit_keytables[KT_APP]),
              "(free)      -\n(free)      -\n(free)      -\n(free)      -\n(free)      -\n");
}

// count_key adds 1 and other_key adds 100, so the total shows which handler ran and how often.
int counter = 0;
int count_key(Form*) {
    ++counter;
    return 1;
}
int other_key(Form*) {
    counter += 100;
    return 1;
}

TEST_F(KeyTables, BindReplaceFreeAndFull) {
    // One key, one free slot and the end mark: the smallest table on which replacing, filling,
    // refusing and freeing can all be shown.
    KeyEntry t[] = {{'a', count_key}, {KEY_FREE, nullptr}, {KEY_END, nullptr}};
    counter = 0;
    // A key already present is replaced, and the previous handler returned.
    EXPECT_EQ(key_bind('a', t, other_key), count_key);
    EXPECT_EQ(key_run('a', nullptr, t), 1);
    EXPECT_EQ(counter, 100);
    // A new key takes the free slot; the table is then full and a further key is refused.
    EXPECT_EQ(key_bind('b', t, count_key), nullptr);
    // The result is null here and also for the successful bind just above, because neither had a
    // previous handler. A caller learns that the table was full only by looking the key up, as the
    // next line does.
    EXPECT_EQ(key_bind('c', t, count_key), nullptr);
    EXPECT_EQ(key_find('c', t), nullptr);
    EXPECT_EQ(key_run('c', nullptr, t), -1);
    // A null handler frees the slot, which the next key can take.
    EXPECT_EQ(key_bind('b', t, nullptr), count_key);
    EXPECT_EQ(t[1].key, KEY_FREE);
    key_bind('c', t, count_key);
    EXPECT_EQ(key_run('c', nullptr, t), 1);
    // 100 from other_key at the start and 1 from count_key now.
    EXPECT_EQ(counter, 101);
    // Key code 0 and a missing table give -1; the default entry takes unlisted keys.
    EXPECT_EQ(key_run(0, nullptr, t), -1);
    EXPECT_EQ(key_run('a', nullptr, nullptr), -1);
    KeyEntry d[] = {{KEY_DEFAULT, count_key}, {KEY_END, nullptr}};
    EXPECT_EQ(key_run('z', nullptr, d), 1);
    // Code 0 is turned away before the default entry is considered; without that, "no key" would
    // run the default handler.
    EXPECT_EQ(key_run(0, nullptr, d), -1);
}

// Copies a table as key and handler pairs, so that later changes to the live table cannot reach
// the copy. The end mark is copied as well, which makes a table of another length compare unequal.
std::vector<std::pair<int, KeyHandler>> entries(const KeyEntry* table) {
    std::vector<std::pair<int, KeyHandler>> out;
    for (const KeyEntry* e = table;; ++e) {
        out.emplace_back(e->key, e->handler);
        if (e->key == KEY_END) return out;
    }
}

// Only its address matters: it is the check function for a picture character that the test adds.
int picture_ok(int*) {
    return 1;
}

// What one test binds is gone after the kit's test reset: each kind's table is back as
// shipped and in its slot again, and the picture table's free slots are free.
TEST_F(KeyTables, TheTestResetPutsEveryTableBackAsShipped) {
    const struct {
        int slot;
        KeyEntry* table;
    } tables[] = {{KT_DATA, df_keys},
                  {KT_LIST, list_key_table},
                  {KT_MENU, menu_key_table},
                  {KT_REGION, region_key_table},
                  {KT_EDIT_LINE, tf_keys_line}};
    std::vector<std::vector<std::pair<int, KeyHandler>>> shipped;
    // Static, because the global slots point at it until the reset puts the real tables back.
    static KeyEntry replacement[] = {{KEY_END, nullptr}};
    const int new_key = key::CTRL_F1 - 9; // Ctrl-F10, in no table as shipped
    for (const auto& t : tables) {
        SCOPED_TRACE(t.slot);
        ASSERT_EQ(kit_keytables[t.slot], t.table);
        // Taken before the binds below, which change the table in place.
        shipped.push_back(entries(t.table));
        key_bind(new_key, t.table, count_key); // into a free slot
        // key_bind returns null for a new key whether or not it found room, so the lookup is what
        // proves the key went in.
        ASSERT_NE(key_find(new_key, t.table), nullptr);
        key_bind(t.table[0].key, t.table, other_key); // a shipped entry replaced
        kit_keytables[t.slot] = replacement;          // a table swapped in
    }
    // Copies up to and including the end mark, as entries does, so the comparison after the reset
    // covers the mark too.
    const std::vector<PictureEntry> pictures = [] {
        std::vector<PictureEntry> v;
        for (const PictureEntry* e = fld_pictures;; ++e) {
            v.push_back(*e);
            if (e->ch == KEY_END) return v;
        }
    }();
    PictureEntry* free_slot = fld_pictures;
    // Stops at the end mark as well, so a table with no free slot fails the assertion below and is
    // not read past its end.
    while (free_slot->ch != KEY_FREE && free_slot->ch != KEY_END)
        ++free_slot;
    ASSERT_EQ(free_slot->ch, KEY_FREE);
    *free_slot = {'K', picture_ok};
    ASSERT_NE(fld_picture_entry('K'), nullptr);

    kit_test_reset();
    for (std::size_t i = 0; i < std::size(tables); ++i) {
        SCOPED_TRACE(tables[i].slot);
        EXPECT_EQ(kit_keytables[tables[i].slot], tables[i].table);
        // Reads the original table and not the slot. Restoring the pointer alone would pass the
        // check above while the bound keys were still in the table.
        EXPECT_EQ(entries(tables[i].table), shipped[i]);
    }
    EXPECT_EQ(fld_picture_entry('K'), nullptr);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(fld_pictures[i].ch, pictures[i].ch) << i;
        EXPECT_EQ(fld_pictures[i].check, pictures[i].check) << i;
    }
    kit_test_start(rows_, cols_); // the fixture's tear-down resets a started kit
}

int app_exit_count = 0;
// Sends FM_QUIT, where the data form's own F10 sends the exit command, so the status tells which
// of the two ran.
int app_f10(Form* f) {
    ++app_exit_count;
    fm_cmd(f, FM_QUIT);
    return 1;
}

TEST_F(KeyTables, ApplicationTableWinsOverTheKindsTable) {
    Form* f = data_form();
    char name[9] = "";
    df_def(1, 1, -1, f, name, FT_STRING, "XXXXXXXX", "Name:");
    key_bind(key::F10, kit_keytables[KT_APP], app_f10);
    app_exit_count = 0;
    // Had the kind's table answered F10, the status would be FM_EXIT and name would hold "a". The
    // status, the count and the empty name together rule that out.
    EXPECT_EQ(run(f, {'a', key::F10, 'y'}), FM_QUIT); // y: the quit question
    EXPECT_EQ(app_exit_count, 1);
    EXPECT_STREQ(name, ""); // quit, not the data form's exit: nothing stored
}

} // namespace
