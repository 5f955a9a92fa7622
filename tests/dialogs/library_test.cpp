// Dialog libraries: the shared information node of a path, its attribute table by video
// mode, whole paths, and the handles the closing hook closes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/dialogs/dialogs.h"
#include "kit/display/kit.h"
#include "kit/platform/fault.h"
#include "tests/dialogs/dl_fixture.h"

using namespace dlfix;

namespace {

// Counts the entries of /proc/self/fd, which needs Linux's /proc. The directory being read has a
// descriptor of its own and is counted too, so compare two results and do not take one as an exact
// number.
int open_fds() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
}

std::vector<std::string> reported;
void record_report(const char* op) {
    reported.push_back(op);
}

class DialogLibrary : public ::testing::Test {
  protected:
    // Must stay declared before fixture, which keeps a reference to it: members are built in this
    // order and destroyed in reverse.
    emit::TempDir dir;
    Library fixture{dir};
    void SetUp() override { start(); }
    void TearDown() override { kit_test_reset(); }
    // Kept apart from SetUp so that a test can call kit_test_reset and start the kit again under
    // another environment.
    void start() {
        dialogs_install();
        kit_test_start();
        lb_locking = 0;
        reported.clear();
        kit_error_handler = record_report;
    }
    std::string simple(const std::string& file, Json attributes = Json()) {
        std::vector<Json> r = head("F_One", 0);
        r.push_back(trailer());
        return fixture.build(file, {{"F_One", r}}, attributes);
    }
};

TEST_F(DialogLibrary, OnePathTwiceSharesOneNodeUntilTheSecondClose) {
    const std::string path = simple("ONE.TWD");
    LbHandle* a = dl_open(path.c_str());
    LbHandle* b = dl_open(path.c_str());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    DlNode* node = dl_node_of(path.c_str());
    ASSERT_TRUE(node);
    EXPECT_EQ(2, node->use);
    EXPECT_EQ(1, kl_count(dl_libraries));
    EXPECT_EQ((std::vector<LbHandle*>{a, b}), node->handles);
    EXPECT_EQ(1, dl_close(a));
    // The first close must leave the very same node in place, with its count going from 2 to 1;
    // the second close takes it to 0 and removes the node.
    ASSERT_EQ(node, dl_node_of(path.c_str()));
    EXPECT_EQ(1, node->use);
    EXPECT_EQ(1, dl_close(b));
    EXPECT_EQ(nullptr, dl_node_of(path.c_str()));
    EXPECT_EQ(0, kl_count(dl_libraries));
    EXPECT_TRUE(reported.empty());
}

TEST_F(DialogLibrary, AttributeHalfFollowsTheVideoMode) {
    const std::string path = simple("ATTR.TWD", attrs(0x10, 0x40));
    for (const bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "mono" : "colour");
        // SetUp has already started a kit, so it is reset first. TW_MONO is set around start()
        // alone: the mode is settled there, and dl_open later follows it with the variable gone.
        kit_test_reset();
        if (mono) setenv("TW_MONO", "1", 1);
        start();
        unsetenv("TW_MONO");
        LbHandle* lib = dl_open(path.c_str());
        ASSERT_TRUE(lib);
        const DlNode* node = dl_node_of(path.c_str());
        // attrs() writes base + i as byte i of each 102-byte half, so the mono half runs from 0x10
        // to 0x75 and the colour half from 0x40 to 0xA5. The first and last byte tell which half
        // was copied.
        const int base = mono ? 0x10 : 0x40;
        EXPECT_EQ(base, node->attrs[0]);
        EXPECT_EQ(base + 101, node->attrs[101]);
        EXPECT_EQ(0, node->attrs[102]); // the rest of the map is zero
        dl_close(lib);
    }
}

TEST_F(DialogLibrary, LongPathsAreKeptWhole) {
    // Two paths of 100 characters that differ only after character 80.
    const std::string sub = std::string(60, 'd');
    std::filesystem::create_directory(dir.path / sub);
    // With D the length of the directory's path, the name adds a slash, 94 - D letters and the
    // five characters of A.TWD: D + 1 + 94 - D + 5 = 100. The subtraction is unsigned, so D may be
    // at most 94.
    std::string a = simple(sub + "/" + std::string(100 - dir.file(sub).size() - 6, 'a') + "A.TWD");
    std::string b = a;
    // Index 95 of 100, the A before .TWD. A path cut at 80 characters would make both libraries
    // share one node.
    b[b.size() - 5] = 'B';
    std::filesystem::copy_file(a, b);
    ASSERT_GE(a.size(), 100u);
    LbHandle* la = dl_open(a.c_str());
    LbHandle* lbh = dl_open(b.c_str());
    ASSERT_TRUE(la && lbh);
    EXPECT_EQ(a, la->path);
    EXPECT_EQ(2, kl_count(dl_libraries));
    EXPECT_EQ(a, dl_node_of(a.c_str())->path);
    EXPECT_EQ(1, dl_node_of(b.c_str())->use);
    dl_close(la);
    dl_close(lbh);
}

TEST_F(DialogLibrary, FailedOpensLeaveNoNodeAndReportTheTranslatedStatus) {
    const std::string not_lib = dir.write("NOTLIB.TWD", std::string(200, 'x'));
    const struct {
        std::string path;
        int err;
    } cases[] = {
        {dir.file("MISSING.TWD"), TWE_OPEN},
        {not_lib, LB_E_NOTLIB}, // lb_errmap passes "not a library" through
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        reported.clear();
        TW_ERR = 0;
        EXPECT_EQ(nullptr, dl_open(c.path.c_str()));
        EXPECT_EQ(c.err, TW_ERR);
        EXPECT_EQ(std::vector<std::string>{"dl_open"}, reported);
        EXPECT_EQ(0, kl_count(dl_libraries));
    }
}

TEST_F(DialogLibrary, AFailureAfterTheOpenClosesTheStream) {
    // The attribute block's offset points past the end: lb_attrs fails after lb_open.
    std::vector<Json> r = head("F_One", 0);
    r.push_back(trailer());
    Json doc_attrs = attrs(1, 2);
    const std::string path = fixture.build("BADATTR.TWD", {{"F_One", r}}, doc_attrs);
    std::string bytes = dir.read("BADATTR.TWD");
    bytes[14] = bytes[15] = bytes[16] = 0x7f; // attr_offset far away
    dir.write("BADATTR.TWD", bytes);
    // Taken before dl_open, so that a stream left open by the failing call shows as a higher count
    // afterwards.
    const int before = open_fds();
    EXPECT_EQ(nullptr, dl_open(path.c_str()));
    EXPECT_EQ(before, open_fds());
    EXPECT_EQ(TWE_FORMAT, TW_ERR);
}

TEST_F(DialogLibrary, KitCloseClosesEveryHandleOfAPath) {
    const std::string path = simple("TWO.TWD");
    LbHandle* a = dl_open(path.c_str());
    LbHandle* b = dl_open(path.c_str());
    ASSERT_TRUE(a && a->stream && b && b->stream);
    // Closes the streams but leaves both handles allocated, so dl_close must still accept a handle
    // whose stream is null and return 1 for it.
    kit_close();
    EXPECT_EQ(nullptr, a->stream);
    EXPECT_EQ(nullptr, b->stream);
    // The handles are still the opener's to free.
    EXPECT_EQ(1, dl_close(a));
    EXPECT_EQ(1, dl_close(b));
}

TEST_F(DialogLibrary, CloseFailureKeepsTheUntranslatedStatus) {
    const std::string path = simple("CLOSE.TWD");
    LbHandle* lib = dl_open(path.c_str());
    ASSERT_TRUE(lib);
    plat::fault_set(plat::FileOp::close, 1, EACCES);
    EXPECT_EQ(0, dl_close(lib));
    plat::fault_clear();
    EXPECT_EQ(LB_E_CLOSE, TW_ERR);
    EXPECT_EQ(std::vector<std::string>{"dl_close"}, reported);
    // The node goes even though closing the stream failed, so a later open of the same path starts
    // from a new node.
    EXPECT_EQ(nullptr, dl_node_of(path.c_str()));
}

} // namespace
