// mem_get with its failure seam, the kit lists and the message table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/core/error.h"
#include "kit/core/hooks.h"
#include "kit/core/list.h"
#include "kit/core/memory.h"
#include "kit/core/messages.h"

namespace {

// Checks the kit's allocator, message table and ring lists, forcing allocation failures to reach
// the error paths. Reports pass through kit_error_handler into one shared list, which shows how
// often an error was reported and for which operation. The lists draw on the same allocator, so
// mem_fail_after makes kl_new and kl_insert fail too. TW_ERR stays set after a failure until
// something clears it, so the tests set it to 0 themselves.
std::vector<std::string> reports;
void record_report(const char* operation) {
    reports.push_back(operation);
}

class Memory : public ::testing::Test {
  protected:
    void SetUp() override {
        kit_test_reset();
        reports.clear();
    }
    // Resetting here as well keeps record_report from staying installed for tests outside this
    // fixture.
    void TearDown() override { kit_test_reset(); }
};

TEST_F(Memory, MemGetReportsAnUnacknowledgedErrorAgain) {
    kit_error_handler = record_report;
    void* a = mem_get(16);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(TW_ERR, 0);

    // The count starts at the next call and covers one failure: with 2, the first mem_get
    // succeeds, the second fails and the third succeeds again.
    mem_fail_after(2);
    void* b = mem_get(8); // first: succeeds
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(mem_get(8), nullptr); // second: fails
    EXPECT_EQ(TW_ERR, 1);
    EXPECT_EQ(reports, (std::vector<std::string>{"mem_get"}));

    // Succeeds, but TW_ERR is still set: reported again.
    void* c = mem_get(8);
    // A valid block and a new report come together here, so only the return value tells whether
    // this call failed.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(reports, (std::vector<std::string>{"mem_get", "mem_get"}));
    // Without this, the next mem_get would report a third time and the size check below would
    // fail.
    TW_ERR = 0;
    void* d = mem_get(0); // a usable block even for size 0
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(reports.size(), 2u);
    for (void* p : {a, b, c, d})
        mem_free(p);
}

TEST_F(Memory, MemGetIsZeroFilled) {
    for (int round = 0; round < 4; ++round) {
        auto* p = static_cast<unsigned char*>(mem_get(4096));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(p[i], 0) << i;
        // Fresh memory is often zero anyway. Dirtying the block before freeing it gives the next
        // round a chance to receive used memory, where a missing fill would show.
        std::memset(p, 0xAB, 4096);
        mem_free(p);
    }
}

TEST(KitMessages, TableEntriesAndBounds) {
    EXPECT_STREQ(kit_msg(0), "");
    EXPECT_STREQ(kit_msg(1), "Insufficient memory to run the program\n");
    EXPECT_STREQ(kit_msg(11), "=== Top ===");
    EXPECT_STREQ(kit_msg(12), "=== Bottom ===");
    EXPECT_STREQ(kit_msg(17), "Do you want to exit this form [y/n] ?");
    EXPECT_STREQ(kit_msg(19), "Cursor keys scroll, <ENTER> selects and <ESC> exits choice menu");
    EXPECT_STREQ(kit_msg(22), "*MENU HELP");
    EXPECT_STREQ(kit_msg(23), "Unable to access the video screen\n");
    EXPECT_STREQ(kit_msg(24), "");
    EXPECT_STREQ(kit_msg(-1), "");
}

// ---- Lists ----------------------------------------------------------------------------

struct alignas(16) Wide {
    // The 16-byte alignment makes a payload placed behind its node without regard to alignment
    // show up in the address check.
    long double value;
    int tag;
};

std::vector<int> tags(KitNode* head) {
    std::vector<int> out;
    for (KitNode* n = head->next; n != head; n = n->next)
        out.push_back(static_cast<Wide*>(n->data)->tag);
    // The ring must read the same backwards.
    std::vector<int> back;
    // Each tag goes in at the front, so reading 3, 2, 1 backwards builds 1, 2, 3 again; a wrong
    // prev link makes the two differ.
    for (KitNode* n = head->prev; n != head; n = n->prev)
        back.insert(back.begin(), static_cast<Wide*>(n->data)->tag);
    EXPECT_EQ(out, back);
    return out;
}

TEST(KitList, InsertFindRemove) {
    KitNode* head = kl_new();
    ASSERT_NE(head, nullptr);
    // An empty list is a head linked to itself, so walks stop at the head and need no null check.
    EXPECT_EQ(head->next, head);
    EXPECT_EQ(head->prev, head);
    EXPECT_EQ(kl_count(head), 0);
    EXPECT_EQ(kl_nth(head, 0), nullptr);

    for (int t : {1, 2, 3}) {
        KitNode* n = kl_insert(head, sizeof(Wide)); // before the head: at the end
        ASSERT_NE(n, nullptr);
        auto* w = static_cast<Wide*>(n->data);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % alignof(Wide), 0u);
        EXPECT_EQ(reinterpret_cast<unsigned char*>(w) > reinterpret_cast<unsigned char*>(n), true);
        EXPECT_EQ(w->tag, 0); // zero-filled payload
        w->tag = t;
        w->value = t;
    }
    // Index 1 holds tag 2, and insertion goes before the given node, so 9 lands between 1 and 2.
    static_cast<Wide*>(kl_insert(kl_nth(head, 1), sizeof(Wide))->data)->tag = 9;
    EXPECT_EQ(tags(head), (std::vector<int>{1, 9, 2, 3}));
    EXPECT_EQ(kl_count(head), 4);
    EXPECT_EQ(static_cast<Wide*>(kl_nth(head, 3)->data)->tag, 3);
    EXPECT_EQ(kl_nth(head, 4), nullptr);
    EXPECT_EQ(kl_nth(head, -1), nullptr);

    kl_remove(kl_nth(head, 0));
    // Indexes shift after the first removal: the list is now 9, 2, 3, so index 2 is tag 3.
    kl_remove(kl_nth(head, 2));
    EXPECT_EQ(tags(head), (std::vector<int>{9, 2}));
    kl_free(head); // frees the rest (checked by the sanitizer build)
}

TEST(KitList, OutOfMemoryLeavesTheListIntact) {
    KitNode* head = kl_new();
    ASSERT_NE(head, nullptr);
    static_cast<Wide*>(kl_insert(head, sizeof(Wide))->data)->tag = 1;
    mem_fail_after(1);
    EXPECT_EQ(kl_insert(head, sizeof(Wide)), nullptr);
    EXPECT_EQ(TW_ERR, 1);
    // A failed insert must leave the links alone, in both directions.
    EXPECT_EQ(tags(head), (std::vector<int>{1}));
    mem_fail_after(1);
    EXPECT_EQ(kl_new(), nullptr);
    // No fixture resets this test, so the error would otherwise still be set when it ends.
    TW_ERR = 0;
    kl_free(head);
}

} // namespace
