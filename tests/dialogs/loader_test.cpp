// Loading forms and menus from dialog libraries: the items of every kind, the optional
// records, the routine and record binding, sub-menus and on-demand forms, and the failures
// that must free what they built and change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "kit/dialogs/dl_build.h"
#include "kit/forms/region.h"
#include "tests/dialogs/loader_fixture.h"

using namespace dlfix;

namespace {

// Stands in the table under the name FORMCALL just to show that it is passed over: the menu item
// with that call must get fm_formcall instead.
int app_formcall(Form*) {
    return 7;
}
int app_before(Form*) {
    return 1;
}
int app_open(Form*) {
    return 0;
}

// Its parameters differ from those of the other routines, yet it goes into the same table through
// dl_routine. It is bound as the third routine of a field, the validation routine.
int app_valid(const char*, const char*, Form*) {
    return 1;
}

// Names are looked up here while a form or menu is loaded, and the entry with a null name ends the
// table. A new routine has to go above that entry.
const DlRoutine app_routines[] = {
    dl_routine("FORMCALL", app_formcall),
    dl_routine("_bfname", app_before),
    dl_routine("do_open", app_open),
    dl_routine("is_valid", app_valid),
    {nullptr, nullptr},
};

using Loader = LoaderTest;

TEST_F(Loader, AnObjectWithoutItemsIsAnEmptyForm) {
    for (const bool docs : {false, true}) {
        SCOPED_TRACE(docs ? "with documentation records" : "plain");
        Obj o = object("F_Empty", 0, {});
        // Position 4 is just after the opening, geometry, form and message records that head()
        // makes, and so before the trailer. The loader must step over these records and still find
        // an object without items.
        if (docs)
            o.records.insert(o.records.begin() + 4,
                             {rec(-7, {{"f1", "doc"}}), rec(-17, {{"f1", "more"}})});
        LbHandle* lib = open(docs ? "DOCS.TWD" : "EMPTY.TWD", {o});
        Form* f = dl_fmget("F_Empty", nullptr, 0, nullptr, nullptr, lib);
        ASSERT_TRUE(f);
        EXPECT_EQ(FM_KIND_DATA, f->kind);
        EXPECT_STREQ("F_Empty", f->name);
        EXPECT_TRUE(items(f).empty());
        EXPECT_TRUE(f->flags & FM_FROM_LIBRARY);
        EXPECT_EQ(2, dl_node_of(lib->path)->use); // the handle and the form
        fm_free(f);
        // Freeing the form gives back its own use of the node; the one left belongs to the handle,
        // which TearDown closes.
        EXPECT_EQ(1, dl_node_of(lib->path)->use);
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(Loader, FieldsFollowedDirectlyByTheNextHeaderOrTheTrailer) {
    // Neither item has an optional record after its value record. The loader therefore has to end
    // the first item on meeting the next header and the second on meeting the trailer, without
    // swallowing either.
    LbHandle* lib = open("FIELDS.TWD", {object("F_Two", 2,
                                               {field_item(1, 2, 2, "first", "XXXX"),
                                                field_item(2, 2, 5, "second", "999")})});
    Form* f = dl_fmget("F_Two", nullptr, 0, nullptr, nullptr, lib);
    ASSERT_TRUE(f);
    const auto it = items(f);
    ASSERT_EQ(2u, it.size());
    auto* a = static_cast<DataField*>(it[0]);
    auto* b = static_cast<DataField*>(it[1]);
    EXPECT_STREQ("first", a->head.name);
    // field_item derives the right column from the picture: column 2 plus 4 characters less 1 is
    // 5, and columns 2 to 5 are 4 wide.
    EXPECT_EQ(4, a->head.width);
    EXPECT_EQ(nullptr, a->head.choice);
    EXPECT_EQ(nullptr, a->range);
    EXPECT_STREQ("second", b->head.name);
    EXPECT_EQ(FT_INT16, b->head.type);
}

TEST_F(Loader, OneTextAndARegionOfThreeFields) {
    // A child_count of 3 makes the next three items children of the region. They still count in
    // the object's total, which is why F_Region declares 5 items: a text, the region and three
    // fields.
    std::vector<Json> region = {item(5, 3, 1, 7, 30, {{"child_count", 3}, {"style_index", 1}}),
                                rec(-8, {{"row", 4},
                                         {"col", 2},
                                         {"height", 3},
                                         {"width", 26},
                                         {"f1", 10},
                                         {"region_name", "rows"},
                                         {"region_flags", 0x40}})};
    Obj o = object("F_Region", 5,
                   {text_item(0, -1, "Title"), region, field_item(4, 2, 0, "on", "X"),
                    field_item(4, 5, 5, "count", "999"), field_item(4, 10, 2, "note", "XXXXX")});
    LbHandle* lib = open("REGION.TWD", {o});
    Form* f = dl_fmget("F_Region", nullptr, 0, nullptr, nullptr, lib);
    ASSERT_TRUE(f);
    const auto bg = background(f);
    ASSERT_FALSE(bg.empty());
    auto* t = static_cast<TextItem*>(bg[0]);
    EXPECT_STREQ("Title", t->text);
    // The title's stored column -1 asks for centring, so the expected column comes from the
    // window's inner width. For a width of 40, a 5-letter title gives 35 / 2 = 17, rounded down.
    const int inner = f->window->right - f->window->left + 1;
    EXPECT_EQ((inner - 5) / 2, t->col); // centred
    EXPECT_EQ(-1, t->ident);            // no identifier without flag 0x10
    const auto it = items(f);
    // The form's own list holds just the region; the three fields hang in the region's list, which
    // is read further down.
    ASSERT_EQ(1u, it.size());
    ASSERT_TRUE(fm_tag_is(it[0], "FR"));
    auto* r = static_cast<Form*>(it[0]);
    EXPECT_EQ(FM_KIND_REGION, r->kind);
    EXPECT_STREQ("rows", r->name);
    EXPECT_EQ(10, r->data_rows);
    const auto fields = items(r);
    ASSERT_EQ(3u, fields.size());
    // Row size: 1 (type 0), rounded to 2, + 2 (type 5), + 5 + 1 (text): 10.
    EXPECT_EQ(10, r->row_size);
    EXPECT_TRUE(r->region_flags & DL_SR_VALUES2);
    EXPECT_TRUE(r->region_flags & DL_SR_FLAG6);
    // The field is stored at column 2 of the form and the region's own record starts at column 2
    // as well, so 2 - 2 = 0.
    EXPECT_EQ(0, static_cast<DataField*>(fields[0])->head.col); // relative to the region
}

TEST_F(Loader, TheDefaultLayoutPlacesFieldsByTypeAndNeverWritesPastTheRecord) {
    // The scroll region dialog's record: 81, 17 and 18 bytes of text, then a 16-bit answer.
    Obj o = object("F_SrgnData", 4,
                   {field_item(1, 1, 2, "lib", std::string(80, 'X')),
                    field_item(2, 1, 2, "obj", std::string(16, 'X')),
                    field_item(3, 1, 2, "region", std::string(17, 'X')),
                    field_item(4, 1, 5, "answer", "99999")});
    // Replaces the geometry record of head(), whose window is 40 columns wide, with one over the
    // screen's 80 columns, since the first field alone has an 80-character picture.
    o.records[1] = geometry(2, 0, 9, 79);
    LbHandle* lib = open("SRGN.TWD", {o});
    unsigned char record[118];
    Form* f = dl_fmget("F_SrgnData", record, sizeof record, nullptr, nullptr, lib);
    ASSERT_TRUE(f);
    EXPECT_EQ(118u, dl_record_size(f));
    const auto it = items(f);
    // Running sums of the sizes: 80 + 1 = 81, then 81 + 17 = 98, then 98 + 18 = 116. The answer's
    // two bytes end at 118, the size of the record. Each text has one byte more than its picture
    // for the closing zero.
    const std::size_t places[] = {0, 81, 98, 116};
    for (int i = 0; i < 4; ++i) {
        auto* h = &static_cast<DataField*>(it[i])->head;
        EXPECT_EQ(record + places[i], h->variable) << h->name;
        EXPECT_TRUE(h->readiness & IT_RD_BOUND);
    }
    fm_free(f);
    // One byte short: the answer stays unbound and fm_up refuses the form.
    f = dl_fmget("F_SrgnData", record, 117, nullptr, nullptr, lib);
    ASSERT_TRUE(f);
    // The answer would take bytes 116 and 117, but a record of 117 bytes ends with byte 116. The
    // load itself still succeeds; the refusal comes when the form is shown.
    auto* answer = &static_cast<DataField*>(items(f)[3])->head;
    EXPECT_EQ(nullptr, answer->variable);
    EXPECT_FALSE(answer->readiness & IT_RD_BOUND);
    EXPECT_EQ(0, fm_up(f));
    EXPECT_EQ(TWE_UNBOUND_VARS, TW_ERR);
}

TEST_F(Loader, NamedPlacesAndVariables) {
    LbHandle* lib = open("NAMED.TWD", {object("dF_Library", 2,
                                              {field_item(1, 1, 2, "lib_name", "XXXXXXXX"),
                                               field_item(2, 1, 0, "save_file", "X")})});
    // Eight characters of the picture and the closing zero.
    char name[9];
    unsigned char keep = 0;
    // A null name ends the list. The last value of an entry is true for save_file alone, which is
    // then expected to carry DF_FLAG_VAR.
    const DlVar vars[] = {{"lib_name", name, sizeof name, false},
                          {"save_file", &keep, 1, true},
                          {nullptr, nullptr, 0, false}};
    const DlBinding binding{nullptr, vars};
    // With no record and a size of 0, the variables can come from the binding alone. The binding
    // and its list live on this test's stack and are needed for the call.
    Form* f = dl_fmget("dF_Library", nullptr, 0, nullptr, nullptr, lib, &binding);
    ASSERT_TRUE(f);
    const auto it = items(f);
    EXPECT_EQ(name, static_cast<DataField*>(it[0])->head.variable);
    EXPECT_EQ(&keep, static_cast<DataField*>(it[1])->head.variable);
    EXPECT_TRUE(static_cast<DataField*>(it[1])->head.options & DF_FLAG_VAR);
    EXPECT_TRUE(f->check & FM_CK_VARS);
    fm_free(f);
    // A place by name within the record; a place past its end stays unbound.
    unsigned char record[20];
    // Each entry gives a name, an offset and a size. The first covers bytes 10 to 18 of the 20.
    // The second would end at 19 + 2 = 21, past the record, and so must stay unbound although its
    // first byte would still fit.
    const DlPlace places[] = {{"lib_name", 10, 9}, {"save_file", 19, 2}, {nullptr, 0, 0}};
    const DlBinding by_place{places, nullptr};
    f = dl_fmget("dF_Library", record, sizeof record, nullptr, nullptr, lib, &by_place);
    ASSERT_TRUE(f);
    EXPECT_EQ(record + 10, static_cast<DataField*>(items(f)[0])->head.variable);
    EXPECT_EQ(nullptr, static_cast<DataField*>(items(f)[1])->head.variable);
}

TEST_F(Loader, RoutinesBindByNameAndKeywordsWin) {
    Obj menu =
        object("M_Main", 3,
               {menu_item(0, 1, "Open", "do_open", ""), menu_item(0, 8, "Form", "FORMCALL", ""),
                menu_item(0, 15, "Other", "nothere", "")},
               {{"routine_1", "nothere"}, {"routine_2", "_bfname"}});
    LbHandle* lib = open("MENU.TWD", {menu});
    // The menu's own routine_1 goes to scroll_hook and its routine_2 to before. The items' call
    // names go to their action, where a keyword such as FORMCALL is tried ahead of the table.
    Form* m = dl_mnget(DL_THIS_MENU, lib, nullptr, app_routines, "M_Main");
    ASSERT_TRUE(m);
    EXPECT_EQ(FM_KIND_MENU, m->kind);
    const auto it = items(m);
    ASSERT_EQ(3u, it.size());
    EXPECT_EQ(app_open, static_cast<MenuItem*>(it[0])->action);
    EXPECT_EQ(fm_formcall, static_cast<MenuItem*>(it[1])->action); // not the table's FORMCALL
    EXPECT_EQ(nullptr, static_cast<MenuItem*>(it[2])->action);     // unknown: slot empty
    EXPECT_EQ(nullptr, m->scroll_hook);
    EXPECT_EQ(app_before, m->before);
    // The menu counts as bound although two of its names are not in the table. An unknown name
    // leaves its slot null and is not an error, so nothing is reported either.
    EXPECT_TRUE(m->check & FM_CK_BOUND);
    EXPECT_EQ(FM_CK_VARS | FM_CK_CHOICES, m->check & (FM_CK_VARS | FM_CK_CHOICES));
    EXPECT_FALSE(m->check & FM_CK_TREE);
    EXPECT_TRUE(reports.empty());
}

// A menu bar naming two sub-menus, one of which names a third.
std::vector<Obj> menu_tree(const std::string& missing = "") {
    // Passing "M_Edit" stores the last menu as M_Other. The bar's second item then names a menu
    // that the library does not hold, while M_File and M_Recent are still there to be loaded.
    return {object("M_Bar", 2,
                   {menu_item(0, 1, "File", "MENUCALL", "M_File"),
                    menu_item(0, 8, "Edit", "MENUCALL", "M_Edit")}),
            object("M_File", 1, {menu_item(0, 0, "Recent", "MENUCALL", "M_Recent")}),
            object("M_Recent", 1, {menu_item(0, 0, "One", "do_open", "")}),
            object(missing == "M_Edit" ? "M_Other" : "M_Edit", 1,
                   {menu_item(0, 0, "Copy", "do_open", "")})};
}

TEST_F(Loader, LoadModesAndSubMenus) {
    LbHandle* lib = open("TREE.TWD", menu_tree());
    // This mode loads the named menu alone: its items keep the names of their sub-menus, but sub
    // stays null.
    Form* bar = dl_mnget(DL_THIS_MENU, lib, nullptr, nullptr, "M_Bar");
    ASSERT_TRUE(bar);
    for (void* it : items(bar))
        EXPECT_EQ(nullptr, static_cast<MenuItem*>(it)->sub);
    fm_free(bar);

    bar = dl_mnget(DL_TREE, lib, nullptr, nullptr, "M_Bar");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->check & FM_CK_TREE);
    const auto it = items(bar);
    auto* file = static_cast<MenuItem*>(it[0]);
    ASSERT_TRUE(file->sub);
    EXPECT_STREQ("M_File", file->sub->name);
    EXPECT_TRUE(file->sub->check & FM_CK_ON_DEMAND);
    // Both bits are compared together, because an EXPECT_TRUE on the masked value would pass with
    // just one of them set.
    EXPECT_EQ(IT_RD_OBJECT | IT_RD_LOADED, file->head.readiness & (IT_RD_OBJECT | IT_RD_LOADED));
    // Goes one level further down, to show that the walk also covers the sub-menus of a sub-menu
    // and not just the items of the bar.
    auto* recent = static_cast<MenuItem*>(items(file->sub)[0]);
    ASSERT_TRUE(recent->sub);
    EXPECT_STREQ("M_Recent", recent->sub->name);
    EXPECT_STREQ("M_Edit", static_cast<MenuItem*>(it[1])->sub->name);
    EXPECT_TRUE(reports.empty());
    // The tree comes up without a form table: the item check runs when the menu is shown,
    // after the walk attached the sub-menus, not while the menu was loaded.
    EXPECT_EQ(1, mn_up(bar)) << TW_ERR;
    fm_dn(bar);
}

TEST_F(Loader, TheWalkStopsAtTheFirstSubMenuThatCannotBeLoaded) {
    LbHandle* lib = open("BROKEN.TWD", menu_tree("M_Edit"));
    EXPECT_EQ(nullptr, dl_mnget(DL_TREE, lib, nullptr, nullptr, "M_Bar"));
    EXPECT_EQ(TWE_FORMAT, TW_ERR);
    // Just the last report is checked, as the inner calls may have reported the failure before
    // dl_mnget does.
    EXPECT_EQ("dl_mnget", reports.back());
    EXPECT_EQ(nullptr, fm_list); // nothing of the tree is left
    // One use is the open handle's. A higher count would mean that a menu built before the failure
    // had not given its use back.
    EXPECT_EQ(1, dl_node_of(lib->path)->use);
}

TEST_F(Loader, AMenuNamingItselfOrAnAncestorFails) {
    LbHandle* lib =
        open("CYCLE.TWD", {object("M_Self", 1, {menu_item(0, 0, "Again", "MENUCALL", "M_Self")}),
                           object("M_A", 1, {menu_item(0, 0, "B", "MENUCALL", "M_B")}),
                           object("M_B", 1, {menu_item(0, 0, "A", "MENUCALL", "M_A")})});
    // M_Self is a cycle of one step; M_A leads to M_B and back to M_A, which a check against the
    // direct parent's name alone would also catch only if it looked past M_B. Without an end to
    // the walk these loads would go on for ever.
    for (const char* name : {"M_Self", "M_A"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(nullptr, dl_mnget(DL_TREE, lib, nullptr, nullptr, name));
        EXPECT_EQ(TWE_FORMAT, TW_ERR);
        EXPECT_EQ(nullptr, fm_list);
    }
    // Mode 2 loads no sub-menus, so it has no cycle.
    EXPECT_TRUE(dl_mnget(DL_THIS_MENU, lib, nullptr, nullptr, "M_Self"));
}

TEST_F(Loader, FormsOnDemandAreSharedAndFreedOnce) {
    // The true argument stores 2 in further_flags, which marks the target as a form and not a
    // menu. Both items name the same form on purpose.
    Obj menu = object("M_Forms", 2,
                      {menu_item(0, 1, "One", "FORMCALL", "F_Shared", true),
                       menu_item(0, 8, "Two", "FORMCALL", "F_Shared", true)});
    Obj form = object("F_Shared", 1, {text_item(0, 0, "shared")});
    LbHandle* lib = open("SHARED.TWD", {menu, form});
    // Gives the loader the forms it may load for menu items: here by name alone, with no record,
    // routines or binding of their own. The entry with the null name ends the table.
    const DlFormEntry forms[] = {{"F_Shared", nullptr, 0, nullptr, nullptr},
                                 {nullptr, nullptr, 0, nullptr, nullptr}};
    Form* m = dl_mnget(DL_TREE, lib, forms, nullptr, "M_Forms");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->check & FM_CK_LINKED);
    const auto it = items(m);
    Form* shared = static_cast<MenuItem*>(it[0])->sub;
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared, static_cast<MenuItem*>(it[1])->sub);
    EXPECT_TRUE(shared->check & FM_CK_ON_DEMAND);
    for (void* item : it)
        EXPECT_EQ(IT_RD_OBJECT | IT_RD_LOADED,
                  static_cast<MenuItem*>(item)->head.readiness & (IT_RD_OBJECT | IT_RD_LOADED));
    // The handle, the menu and one shared form. Two copies of the form, one for each item, would
    // make it 4.
    EXPECT_EQ(3, dl_node_of(lib->path)->use);
    fm_free(m);
    // LeakSanitizer and AddressSanitizer watch the rest: freed once, nothing left.
    EXPECT_EQ(nullptr, fm_find("M_Forms"));
    EXPECT_EQ(nullptr, fm_find("F_Shared"));
    EXPECT_EQ(1, dl_node_of(lib->path)->use);

    // Two menu trees naming one form: it lives until the second tree is freed, whichever
    // goes first.
    for (const bool first_loaded_goes_first : {true, false}) {
        SCOPED_TRACE(first_loaded_goes_first);
        Form* a = dl_mnget(DL_TREE, lib, forms, nullptr, "M_Forms");
        Form* b = dl_mnget(DL_TREE, lib, forms, nullptr, "M_Forms");
        ASSERT_TRUE(a && b);
        auto* held = static_cast<MenuItem*>(items(b)[0]);
        // The second tree must find the form that the first one loaded and point at it, not build
        // another.
        EXPECT_EQ(static_cast<MenuItem*>(items(a)[0])->sub, held->sub);
        EXPECT_TRUE(held->head.readiness & IT_RD_LOADED);
        fm_free(first_loaded_goes_first ? a : b);
        Form* keeper = first_loaded_goes_first ? b : a;
        // Fetched again from the menu that survives: the earlier pointer is an item of b, which is
        // already freed in the pass where b goes first.
        held = static_cast<MenuItem*>(items(keeper)[1]);
        ASSERT_TRUE(fm_find("F_Shared"));
        EXPECT_EQ(fm_find("F_Shared"), held->sub);
        EXPECT_STREQ("F_Shared", held->sub->name);
        fm_free(keeper);
        EXPECT_EQ(nullptr, fm_find("F_Shared"));
        EXPECT_EQ(1, dl_node_of(lib->path)->use);
    }

    // Freed directly, the form leaves no menu item pointing at it.
    m = dl_mnget(DL_TREE, lib, forms, nullptr, "M_Forms");
    ASSERT_TRUE(m);
    // Frees the form while two menu items still point at it. Both must lose the pointer and their
    // two readiness bits, or freeing the menu afterwards would reach the form a second time.
    fm_free(fm_find("F_Shared"));
    for (void* item : items(m)) {
        EXPECT_EQ(nullptr, static_cast<MenuItem*>(item)->sub);
        EXPECT_EQ(0, static_cast<MenuItem*>(item)->head.readiness & (IT_RD_OBJECT | IT_RD_LOADED));
    }
    fm_free(m);
    EXPECT_EQ(1, dl_node_of(lib->path)->use);
}

TEST_F(Loader, AFormFreedAsAnotherFormsLinkedFormLeavesNoItemPointingAtIt) {
    Obj a = object("F_A", 0, {}, {{"linked_form_1", "F_B"}});
    Obj b = object("F_B", 0, {});
    Obj one = object("M_One", 1, {menu_item(0, 1, "A", "FORMCALL", "F_A", true)});
    Obj two = object("M_Two", 1, {menu_item(0, 1, "B", "FORMCALL", "F_B", true)});
    LbHandle* lib = open("LINKFREE.TWD", {one, two, a, b});
    const DlFormEntry forms[] = {{"F_A", nullptr, 0, nullptr, nullptr},
                                 {"F_B", nullptr, 0, nullptr, nullptr},
                                 {nullptr, nullptr, 0, nullptr, nullptr}};
    Form* m1 = dl_mnget(DL_THIS_MENU, lib, forms, nullptr, "M_One"); // loads F_A and F_B
    Form* m2 = dl_mnget(DL_THIS_MENU, lib, forms, nullptr, "M_Two"); // finds F_B
    ASSERT_TRUE(m1 && m2);
    // This item belongs to m2, which lives until the end of the test, so the pointer can still be
    // read after m1 is freed.
    auto* held = static_cast<MenuItem*>(items(m2)[0]);
    EXPECT_EQ(fm_find("F_B"), held->sub);
    fm_free(m1); // F_A goes, and F_B with it as F_A's linked form
    EXPECT_EQ(nullptr, fm_find("F_B"));
    EXPECT_EQ(nullptr, held->sub);
    EXPECT_EQ(0, held->head.readiness & (IT_RD_OBJECT | IT_RD_LOADED));
    fm_free(m2);
    EXPECT_EQ(1, dl_node_of(lib->path)->use);
}

// Loading F_A asks for F_B, which asks for F_A again. The second request has to find the form
// already known, or the two would load each other without end.
TEST_F(Loader, LinkedFormsNamingEachOtherLoadOnce) {
    Obj a = object("F_A", 0, {}, {{"linked_form_1", "F_B"}});
    Obj b = object("F_B", 0, {}, {{"linked_form_1", "F_A"}});
    LbHandle* lib = open("LINKED.TWD", {a, b});
    const DlFormEntry forms[] = {{"F_A", nullptr, 0, nullptr, nullptr},
                                 {"F_B", nullptr, 0, nullptr, nullptr},
                                 {nullptr, nullptr, 0, nullptr, nullptr}};
    Form* f = _findfm("F_A", forms, lib);
    ASSERT_TRUE(f);
    EXPECT_TRUE(fm_find("F_B"));
    // A repeated request returns the same form. The next one names a form found neither in the
    // table nor in the library, and fails with a status and report of its own.
    EXPECT_EQ(f, _findfm("F_A", forms, lib)); // already loaded
    EXPECT_EQ(nullptr, _findfm("F_None", forms, lib));
    EXPECT_EQ(TWE_FORM_NOT_FOUND, TW_ERR);
    EXPECT_EQ("_findfm", reports.back());
}

TEST_F(Loader, ATruncatedObjectFailsFreesEverythingAndChangesNothing) {
    Obj o = object("F_Cut", 2, {text_item(0, 0, "label"), field_item(1, 1, 2, "name", "XXXX")});
    const std::string path = fixture.build("CUT.TWD", {o});
    std::string bytes = dir.read("CUT.TWD");
    bytes.resize(bytes.size() - 13 - 40); // the trailer and part of the value record go
    // The cut is at the end of the file, so the library still opens. The failure comes when the
    // object's records are read.
    dir.write("CUT.TWD", bytes);
    LbHandle* lib = dl_open(path.c_str());
    ASSERT_TRUE(lib);
    // This library was opened without the fixture's open(), so it is added by hand for TearDown to
    // close.
    open_.push_back(lib);
    reports.clear();
    EXPECT_EQ(nullptr, dl_fmget("F_Cut", nullptr, 0, nullptr, nullptr, lib));
    EXPECT_EQ(TWE_FORMAT, TW_ERR);
    // The routine that reads the items reports first and its caller second. The order matters in
    // this comparison, which is also why the reports were cleared just before the load.
    EXPECT_EQ((std::vector<std::string>{"_lobjget", "_lfmget"}), reports);
    EXPECT_EQ(nullptr, fm_list);
    EXPECT_EQ(1, dl_node_of(path.c_str())->use);
    // A failed load must not write to the library: the file still equals the shortened bytes.
    EXPECT_EQ(bytes, dir.read("CUT.TWD"));
}

TEST_F(Loader, PoolsTooSmallForTheirTextsFail) {
    // Each case starves one pool and leaves the other roomy. A text pool of 3 or 0 cannot take the
    // field's texts, and a name pool of 4 or 0 cannot take the seven letters of _bfname.
    const struct { int text_pool, name_pool; } cases[] = {{3, 100}, {0, 100}, {200, 4}, {200, 0}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text_pool << " " << c.name_pool);
        Obj o =
            object("F_Pool", 1, {field_item(1, 1, 2, "field", "XXXX", {{"routine_1", "_bfname"}})},
                   {{"text_pool_size", c.text_pool}, {"routine_pool_size", c.name_pool}});
        LbHandle* lib = open("POOL" + std::to_string(n++) + ".TWD", {o});
        reports.clear();
        EXPECT_EQ(nullptr, dl_fmget("F_Pool", nullptr, 0, nullptr, nullptr, lib));
        EXPECT_EQ(TWE_FORMAT, TW_ERR);
        EXPECT_EQ("_lfmget", reports.back());
        EXPECT_EQ(nullptr, fm_list);
    }
}

TEST_F(Loader, ValuesThatCannotBeBuiltAreRefusedBeforeAnyAllocation) {
    // Each entry is one item whose stored numbers cannot be true. For a memory-file field the
    // number of lines is g4 + 1, so -1 means no lines, and 9999 with a width of 200 would mean
    // 10000 x 200 = 2,000,000 characters.
    const struct {
        const char* what;
        std::vector<Json> item;
    } cases[] = {
        {"box bottom above top", {item(4, 5, 1, 2, 10)}},
        {"line right left of left", {item(3, 1, 9, 1, 2)}},
        {"memory-file field of no rows",
         {item(7, 1, 1, 3, 20), field(10, "memo", {{"g4", -1}, {"g5", 20}})}},
        {"memory-file field too large",
         {item(7, 1, 1, 3, 20), field(10, "memo", {{"g4", 9999}, {"g5", 200}})}},
        {"children of a text", {item(2, 0, 0, 0, 0, {{"child_count", 1}}), text("t")}},
        {"a range bound longer than the types' longest text",
         {item(1, 1, 1, 1, 6), field(5, "n"), value("999999"),
          rec(-15, {{"lower_bound", "1"}, {"upper_bound", std::string(80, '9')}})}},
        {"a toggle of a negative length",
         {item(1, 1, 1, 1, 1), field(0, "t"), value("X"),
          rec(-14, {{"f1", -9}, {"f2", 3}, {"text_1", "On"}, {"text_2", "Off"}})}},
        {"more children than items",
         {item(5, 1, 1, 3, 20, {{"child_count", 30000}}), rec(-8, {{"height", 1}, {"width", 1}})}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LbHandle* lib = open("BAD" + std::to_string(n++) + ".TWD", {object("F_Bad", 1, {c.item})});
        reports.clear();
        EXPECT_EQ(nullptr, dl_fmget("F_Bad", nullptr, 0, nullptr, nullptr, lib));
        EXPECT_EQ(TWE_FORMAT, TW_ERR);
        // Faults inside an item are met by _lobjget and passed up to _lfmget, hence two reports.
        // The faults in the second table concern the object's own records and give the one report
        // of _lfmget.
        EXPECT_EQ((std::vector<std::string>{"_lobjget", "_lfmget"}), reports);
        EXPECT_EQ(nullptr, fm_list);
    }
    // The object's own rectangles and sizes.
    const struct {
        const char* what;
        // The option bits matter here: without 0x0200 the stored virtual size is not used, and
        // 0x2000 asks for a message window of the form's own. Without them the bad numbers would
        // go unnoticed. The virtual size given is 26975 x 25710, some 693 million cells.
        Json geometry, form_more, message;
    } heads[] = {
        {"bottom above top", geometry(9, 5, 2, 40), Json::object(), message()},
        {"a window wider than any screen", geometry(0, 0, 9, 30000), Json::object(), message()},
        {"a virtual screen beyond 64 KiB",
         geometry(0, 0, 9, 40, {{"virtual_rows", 26975}, {"virtual_cols", 25710}}),
         {{"object_options", 0x0200}},
         message()},
        {"a message window of no rows",
         geometry(0, 0, 9, 40),
         {{"object_options", 0x2000}},
         message({{"height", 0}, {"width", 20}})},
        {"a huge message window",
         geometry(0, 0, 9, 40),
         {{"object_options", 0x2000}},
         message({{"height", 26367}, {"width", 12647}})},
    };
    for (const auto& h : heads) {
        SCOPED_TRACE(h.what);
        Obj o = object("F_Head", 0, {}, h.form_more);
        // head() fixes the places: 0 is the opening, 1 the geometry, 2 the form record and 3 the
        // message. Just the two varied ones are replaced.
        o.records[1] = h.geometry;
        o.records[3] = h.message;
        LbHandle* lib = open("HEAD" + std::to_string(n++) + ".TWD", {o});
        reports.clear();
        EXPECT_EQ(nullptr, dl_fmget("F_Head", nullptr, 0, nullptr, nullptr, lib));
        EXPECT_EQ(TWE_FORMAT, TW_ERR);
        EXPECT_EQ(std::vector<std::string>{"_lfmget"}, reports);
        EXPECT_EQ(nullptr, fm_list);
    }
}

TEST_F(Loader, APendingErrorDoesNotFailAGoodLoad) {
    LbHandle* lib = open("PENDING.TWD", menu_tree());
    // An error left over from earlier work. The loader has to judge success by what its own calls
    // return, since a look at TW_ERR would take this old value for a failure of the load.
    TW_ERR = TWE_READ;
    Form* bar = dl_mnget(DL_TREE, lib, nullptr, nullptr, "M_Bar");
    EXPECT_TRUE(bar);
    EXPECT_EQ(TWE_READ, TW_ERR); // left as it was: the kit never clears it
}

TEST_F(Loader, AStaleLockDirectoryFailsWithLockingOn) {
    LbHandle* lib = open("LOCKED.TWD", menu_tree());
    // The lock is a directory beside the library, with its name and the extension tw$. It is made
    // after the library was built and opened with locking off, so that the loads alone run into
    // it.
    const std::filesystem::path lock = dir.path / "LOCKED.tw$";
    std::filesystem::create_directory(lock);
    lb_locking = 1;
    // One try without a wait, so that the failing loads return at once.
    lb_lock_tries = 1;
    lb_lock_wait = 0;
    EXPECT_EQ(nullptr, dl_mnget(DL_THIS_MENU, lib, nullptr, nullptr, "M_Bar"));
    EXPECT_EQ(lb_errmap(LB_E_LOCKED), TW_ERR);
    EXPECT_EQ(nullptr, dl_fmget("M_Bar", nullptr, 0, nullptr, nullptr, lib));
    EXPECT_EQ(lb_errmap(LB_E_LOCKED), TW_ERR);
    EXPECT_TRUE(std::filesystem::exists(lock)); // another's lock is left alone
    std::filesystem::remove(lock);
    // Put back here because TearDown restores lb_locking alone; the values would otherwise carry
    // over into later tests. The load that follows runs with them.
    lb_lock_tries = 5;
    lb_lock_wait = 100;
    // Without the stale lock the load takes and gives back its own.
    EXPECT_TRUE(dl_mnget(DL_THIS_MENU, lib, nullptr, nullptr, "M_Bar"));
    EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST_F(Loader, OptionalRecordsOfAField) {
    // Flag 0x10 gives the item an identifier, here 4. The text "Count:" has the same identifier,
    // and this is what makes it the field's label although it comes later in the object.
    std::vector<Json> f =
        field_item(1, 1, 5, "count", "999", Json::object(), {{"item_flags", 0x10}, {"item_id", 4}});
    f.push_back(rec(-16, {{"row", 3},
                          {"col", 3},
                          {"height", 4},
                          {"width", 12},
                          {"section_keyword", "NUMBERS"},
                          {"title", "Pick"}}));
    f.push_back(rec(-15, {{"lower_bound", "10"}, {"upper_bound", "500"}}));
    f.push_back(rec(-13, {{"f1", "help text"}}));
    Obj o =
        object("F_Opt", 2, {f, text_item(1, 20, "Count:", {{"item_flags", 0x10}, {"item_id", 4}})});
    LbHandle* lib = open("OPT.TWD", {o});
    Form* form = dl_fmget("F_Opt", nullptr, 0, nullptr, nullptr, lib);
    ASSERT_TRUE(form);
    auto* df = static_cast<DataField*>(items(form)[0]);
    ASSERT_TRUE(df->head.choice);
    // The stored keyword NUMBERS gets a star in front when it is loaded, as the help keyword of a
    // form does.
    EXPECT_STREQ("*NUMBERS", df->head.choice->section);
    ASSERT_TRUE(df->range);
    // The record holds the bounds as text, "10" and "500"; for this integer field they are loaded
    // as numbers.
    EXPECT_EQ(10, df->range->min_value);
    EXPECT_EQ(500, df->range->max_value);
    ASSERT_TRUE(df->label);
    EXPECT_STREQ("Count:", df->label->text);
    EXPECT_EQ(4, df->label->ident);
    fm_free(form);

    // A choice list makes fm_up refuse the form until a memory file is attached.
    unsigned char record[2];
    form = dl_fmget("F_Opt", record, sizeof record, nullptr, nullptr, lib);
    ASSERT_TRUE(form);
    EXPECT_EQ(0, fm_up(form));
    EXPECT_EQ(TWE_NO_CHOICE_FILE, TW_ERR);
}

TEST_F(Loader, ABoundFormComesUp) {
    Obj o = object("F_Up", 2,
                   {text_item(0, 1, "Name:"),
                    field_item(0, 8, 2, "name", "XXXXXX", {{"routine_1", "_bfname"}})},
                   {{"window_title", "Edit"}});
    LbHandle* lib = open("UP.TWD", {o});
    // Six characters for the picture and the closing zero, so the field is bound and just the
    // routine can hold the form back.
    char record[7] = "";
    Form* f = dl_fmget("F_Up", record, sizeof record, nullptr, nullptr, lib);
    ASSERT_TRUE(f);
    // The field names _bfname but no routine table was passed, so loading succeeds and fm_up
    // refuses. The second load passes the table and comes up.
    EXPECT_EQ(0, fm_up(f)); // routine names not bound yet
    EXPECT_EQ(TWE_UNBOUND_ROUTINES, TW_ERR);
    fm_free(f);
    TW_ERR = 0;
    f = dl_fmget("F_Up", record, sizeof record, app_routines, nullptr, lib);
    ASSERT_TRUE(f);
    EXPECT_EQ(app_before, static_cast<DataField*>(items(f)[0])->head.entry);
    EXPECT_EQ(1, fm_up(f)) << TW_ERR;
    // The window points at the node's attribute table itself and has no copy. The node must
    // therefore outlive the form, which is why a loaded form counts as one of its uses.
    EXPECT_EQ(dl_node_of(lib->path)->attrs, f->window->attr_map);
}

} // namespace

namespace {

// Found by fuzzing: values a file may hold that the engine must not take as its own state.
TEST_F(Loader, StoredStateBitsAndOddMenuItemsAreHarmless) {
    // A stored "prepared" bit: the routine names must still be released (LeakSanitizer).
    Obj prepared = object("F_Prep", 1, {field_item(1, 1, 2, "f", "XX", {{"routine_1", "_bfname"}})},
                          {{"object_flags", 0x4000 | 0x8000}});
    // A menu item that is not a call item, with two routine names, bound through a table.
    Obj menu = object(
        "M_Odd", 1,
        {field_item(0, 0, 2, "odd", "Odd", {{"routine_1", "_bfname"}, {"routine_2", "do_open"}})});
    LbHandle* lib = open("ODD.TWD", {prepared, menu});
    Form* f = dl_fmget("F_Prep", nullptr, 0, nullptr, nullptr, lib);
    ASSERT_TRUE(f);
    // The bit describes what the running kit has done to a form, so a value from the file must be
    // dropped on loading.
    EXPECT_FALSE(f->flags & FM_PREPARED);
    fm_free(f);
    Form* m = dl_mnget(DL_THIS_MENU, lib, nullptr, app_routines, "M_Odd");
    ASSERT_TRUE(m);
    // The item has field type 2, not the type 11 of a call item. Its two names are therefore bound
    // as an ordinary field's entry and exit routines, and no action is set.
    auto* it = static_cast<MenuItem*>(items(m)[0]);
    EXPECT_EQ(app_before, it->head.entry);
    EXPECT_EQ(app_open, it->head.exit);
    EXPECT_EQ(nullptr, it->action);
}

} // namespace

namespace {

TEST_F(Loader, FormOptionsAndFlags) {
    // Bit 0x0200 turns on the virtual screen and 0x2000 the form's own message window. Their sizes
    // stand in the geometry and message records, which are replaced below; head() would leave them
    // out.
    Obj o = object("F_Opts", 0, {},
                   {{"object_options", 0x0200 | 0x0001 | 0x0800 | 0x2000},
                    {"object_flags", FM_WRAP | FM_LEAVE_AT_END | FM_AUTOSKIP},
                    {"object_text", "HELP"},
                    {"f10", 3},
                    {"f11", 7}});
    o.records[1] = geometry(2, 5, 11, 44, {{"virtual_rows", 30}, {"virtual_cols", 100}});
    o.records[3] =
        message({{"row", -2}, {"col", 5}, {"height", 1}, {"width", 40}, {"title", "Msg"}});
    LbHandle* lib = open("OPTS.TWD", {o});
    Form* f = dl_fmget("F_Opts", nullptr, 0, nullptr, nullptr, lib);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->window->vscreen);
    EXPECT_EQ(30, f->window->vscreen->rows);
    EXPECT_EQ(100, f->window->vscreen->cols);
    EXPECT_TRUE(f->window->flags & WN_HBAR);
    EXPECT_FALSE(f->window->flags & WN_VBAR);
    EXPECT_EQ(3, f->hscroll); // the form's scroll modes, not the window's steps
    EXPECT_EQ(7, f->vscroll);
    EXPECT_STREQ("*HELP", f->help); // marked: a keyword section of the help file
    // All three flags are stored, but FM_LEAVE_AT_END must not come through. The mask covers it
    // too, so the comparison fails if it does.
    EXPECT_EQ(FM_WRAP | FM_AUTOSKIP, f->flags & (FM_WRAP | FM_AUTOSKIP | FM_LEAVE_AT_END));
    ASSERT_NE(&wn_message, f->message);
    // The stored row is -2 and the screen has 25 rows: 25 - 2 = 23.
    EXPECT_EQ(23, f->message->top); // counted from the last row
    EXPECT_STREQ("Msg", f->message->title);
    EXPECT_EQ(f->window->attr_map, f->message->attr_map);
    fm_free(f); // the message window goes with it (LeakSanitizer)

    // Without 0x0200 the stored virtual size is not used.
    o.records[2] = form("F_Opts", 0);
    // The geometry and message records still hold the virtual size and the window's data; just the
    // form record is new. With the option bits gone, the loader has to fall back on no virtual
    // screen and the shared wn_message.
    lib = open("PLAIN.TWD", {o});
    f = dl_fmget("F_Opts", nullptr, 0, nullptr, nullptr, lib);
    ASSERT_TRUE(f);
    EXPECT_EQ(nullptr, f->window->vscreen);
    EXPECT_EQ(&wn_message, f->message);
    // The new form record has no f10 or f11 either, and without them both scroll modes are
    // FM_STAY.
    EXPECT_EQ(FM_STAY, f->hscroll);
    EXPECT_EQ(FM_STAY, f->vscroll);
}

// Each field kind gets its three routines from the names it keeps; the third is the field's
// validation routine for data fields and memory-file text fields alike.
TEST_F(Loader, FieldsOfBothKindsGetTheirValidationRoutine) {
    const Json names = {
        {"routine_1", "_bfname"}, {"routine_2", "do_open"}, {"routine_3", "is_valid"}};
    // The same three names are merged into the memory-file field, so that both kinds of field are
    // tested with identical input.
    Json memo_field = {{"g4", 2}, {"g5", 20}};
    memo_field.update(names);
    std::vector<Json> memo = {item(7, 3, 2, 4, 21), field(10, "notes", memo_field),
                              rec(-13, {{"f1", "doc"}})};
    LbHandle* lib = open(
        "CHECKS.TWD", {object("F_Checks", 2, {field_item(1, 2, 2, "name", "XXXX", names), memo})});
    Form* f = dl_fmget("F_Checks", nullptr, 0, app_routines, nullptr, lib);
    ASSERT_TRUE(f);
    const auto it = items(f);
    ASSERT_EQ(2u, it.size());
    auto* df = static_cast<DataField*>(it[0]);
    ASSERT_TRUE(fm_tag_is(df, "DF"));
    TextField* tf = tf_of(it[1]);
    ASSERT_TRUE(tf);
    // Both kinds share the item head, but a text field keeps it inside its ed member, so the two
    // heads are gathered by address and checked alike.
    for (ItemHead* h : {&df->head, &tf->ed.head}) {
        EXPECT_EQ(&app_before, h->entry) << h->name;
        EXPECT_EQ(&app_open, h->exit) << h->name;
    }
    EXPECT_EQ(&app_valid, df->check);
    EXPECT_EQ(&app_valid, tf->check);
}

TEST_F(Loader, ItemKindsAndTheirDetails) {
    std::vector<Json> memo = {
        item(7, 3, 2, 5, 31),
        field(10, "notes", {{"g4", 9}, {"g5", 40}, {"field_flags", 0x02000000 | 0x0101}}),
        rec(-13, {{"f1", "doc"}})};
    std::vector<Json> toggle = field_item(8, 2, 0, "flag", "X");
    toggle.push_back(rec(-14, {{"f1", 2}, {"f2", 3}, {"text_1", "Yes"}, {"text_2", "No"}}));
    // No item has a kind of 9. The loader must pass over the header yet still load its one child,
    // and so stay in step with the records that follow.
    std::vector<Json> unknown = {item(9, 0, 0, 0, 0, {{"child_count", 1}})};
    add(&unknown, text_item(9, 1, "inner"));
    // Six items are declared for five entries because the child inside the unknown item counts as
    // well: two texts, a line, a memory-file field, a toggle and the unknown item.
    Obj o = object("F_Kinds", 6,
                   {text_item(0, -2, "right"),
                    {item(3, 1, 4, 6, 4, {{"item_flags", 0x01 | 0x40}})},
                    memo,
                    toggle,
                    unknown});
    LbHandle* lib = open("KINDS.TWD", {o});
    Form* f = dl_fmget("F_Kinds", nullptr, 0, nullptr, nullptr, lib);
    ASSERT_TRUE(f);
    const auto bg = background(f);
    ASSERT_EQ(3u, bg.size());
    auto* right = static_cast<TextItem*>(bg[0]);
    // A stored column of -2 places the text at the right edge: the inner width less the five
    // letters of "right".
    EXPECT_EQ(f->window->right - f->window->left + 1 - 5, right->col);
    auto* line = static_cast<LineItem*>(bg[1]);
    ASSERT_TRUE(fm_tag_is(line, "LI"));
    // The line runs from row 1 to row 6 in column 4, both ends included, so it is 6 long.
    EXPECT_EQ(6, line->length);
    EXPECT_EQ(wn_double, line->border); // style 6 + 8
    EXPECT_TRUE(line->line_flags & WN_LINE_VERT);
    EXPECT_STREQ("inner", static_cast<TextItem*>(bg[2])->text); // the unknown kind's child
    const auto it = items(f);
    ASSERT_EQ(2u, it.size());
    TextField* tf = tf_of(it[0]);
    ASSERT_TRUE(tf);
    // The stored g4 is one less than the number of lines, so 9 gives 10. The height of 3 is
    // separate: it is the visible part, rows 3 to 5 of the item's rectangle.
    EXPECT_EQ(10, tf->lines);
    EXPECT_EQ(40, tf->line_width);
    EXPECT_EQ(3, tf->height);
    EXPECT_TRUE(tf->ed.head.readiness & IT_RD_BOUND); // field flag 0x02000000
    EXPECT_EQ(0x02000000u | 0x0101u, tf->ed.head.options & (0x02000000u | 0x0101u));
    auto* flag = static_cast<DataField*>(it[1]);
    ASSERT_TRUE(flag->toggle);
    EXPECT_STREQ("Yes", flag->toggle->on);
    EXPECT_STREQ("No", flag->toggle->off);
    EXPECT_EQ(2 + 3 + 1, flag->head.width); // the record's two words, not the longer text
}

} // namespace

namespace {

TEST_F(Loader, AnObjectKeepsTheWholeLibraryPath) {
    const std::string sub = std::string(70, 'p');
    std::filesystem::create_directory(dir.path / sub);
    // 70 + 1 + 40 + 4 = 115 characters even before the temporary directory's own path, so the
    // check for more than 100 below holds wherever that directory lies.
    const std::string file = sub + "/" + std::string(40, 'q') + ".TWD";
    LbHandle* lib = open(file, {object("F_Path", 0, {})});
    ASSERT_GT(std::strlen(lib->path), 100u);
    Form* f = dl_fmget("F_Path", nullptr, 0, nullptr, nullptr, lib);
    ASSERT_TRUE(f);
    // Compares the contents of the paths, while the next check compares addresses: the form must
    // refer to the one node that its handle uses.
    EXPECT_STREQ(lib->path, f->lib_path);
    EXPECT_EQ(dl_node_of(lib->path), f->library);
}

} // namespace

namespace {

// Every allocation of a load fails in turn: the load fails with TW_ERR 1 and leaves nothing
// (LeakSanitizer, AddressSanitizer), until the load gets all it needs.
TEST_F(Loader, OutOfMemoryAtAnyStepFreesWhatWasBuilt) {
    // This object gathers the parts that need memory of their own: a region with two fields, a
    // range, a choice list, a toggle, a label, a memory-file field, a box and a message window. A
    // new kind of allocation in the loader should be given a place here.
    std::vector<Json> region = {
        item(5, 2, 1, 6, 40, {{"child_count", 2}, {"style_index", 1}}),
        rec(-8,
            {{"row", 3}, {"col", 2}, {"height", 3}, {"width", 36}, {"f1", 5}, {"routine_1", "a"}})};
    std::vector<Json> n = field_item(3, 2, 5, "n", "99999");
    n.push_back(rec(-15, {{"lower_bound", "1"}, {"upper_bound", "99"}}));
    std::vector<Json> s = field_item(3, 10, 2, "s", "XXXX", {{"routine_3", "v"}});
    s.push_back(
        rec(-16, {{"row", 5}, {"col", 5}, {"height", 4}, {"width", 10}, {"section_keyword", "K"}}));
    std::vector<Json> memo = {item(7, 8, 1, 10, 30), field(10, "memo", {{"g4", 4}, {"g5", 40}})};
    std::vector<Json> check =
        field_item(12, 1, 0, "c", "X", Json::object(), {{"item_flags", 0x10}, {"item_id", 3}});
    check.push_back(rec(-14, {{"f1", 1}, {"f2", 2}, {"text_1", "On"}, {"text_2", "Off"}}));
    // Seven items: the label, the region, its two children n and s, the memory-file field, the
    // toggle and the box. The routine names are never bound, so the kept names are part of what
    // must be freed.
    Obj o = object("F_All", 7,
                   {text_item(0, -1, "Label", {{"item_flags", 0x10}, {"item_id", 3}}),
                    region,
                    n,
                    s,
                    memo,
                    check,
                    {item(4, 14, 1, 16, 20, {{"style_index", 2}})}},
                   {{"object_options", 0x2000}, {"routine_1", "r1"}});
    o.records[1] = geometry(1, 1, 20, 70);
    o.records[3] = message({{"row", -2}, {"height", 1}, {"width", 60}});
    LbHandle* lib = open("OOM.TWD", {o});
    bool loaded = false;
    // Moves the failing allocation one step further on each pass, and ends with the first load
    // that succeeds. The limit of 400 stops the loop if none does, and the last check then fails;
    // raise it if a load comes to need that many allocations.
    for (int nth = 1; nth < 400 && !loaded; ++nth) {
        SCOPED_TRACE(nth);
        TW_ERR = 0;
        mem_fail_after(nth);
        Form* f = dl_fmget("F_All", nullptr, 0, nullptr, nullptr, lib);
        // Switched off directly after the load, so that the checks and fm_free below run with
        // allocations working normally.
        mem_fail_after(0);
        if (f) {
            loaded = true;
            EXPECT_STREQ("F_All", f->name);
            EXPECT_NE(&wn_message, f->message);
            fm_free(f);
        } else {
            EXPECT_EQ(TWE_NOMEM, TW_ERR);
        }
        // Holds on both paths: a failed load must have released its parts by itself, and a good
        // one was freed just above. What remains is the handle's single use of the node.
        EXPECT_EQ(nullptr, fm_list);
        EXPECT_EQ(1, dl_node_of(lib->path)->use);
    }
    EXPECT_TRUE(loaded);
}

} // namespace
