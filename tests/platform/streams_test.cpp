// File streams: modes, positioning, and failures planted through fault injection with the
// critical-error hook.
#include "host_fixture.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <thread>

using host_test::g_hook;
using host_test::HostTest;
using host_test::scripted_hook;
using namespace plat;

namespace {

using StreamTest = HostTest;

TEST_F(StreamTest, ModesReadWriteAndPosition) {
    enter();
    DosFile* f = nullptr;
    ASSERT_EQ(dos_open("Out.Bin", OpenMode::write, &f), 0);
    EXPECT_EQ(dos_file_path(f), "Out.Bin");
    ASSERT_EQ(dos_write(f, "hello\r\n\x1a", 8), 0); // bytes pass untranslated
    ASSERT_EQ(dos_putc(f, 0xFF), 0);
    std::int64_t n = 0;
    ASSERT_EQ(dos_size(f, &n), 0); // buffered bytes count
    EXPECT_EQ(n, 9);
    ASSERT_EQ(dos_close(f), 0);
    EXPECT_EQ(read_file("Out.Bin"), std::string("hello\r\n\x1a\xff", 9));

    ASSERT_EQ(dos_open("OUT.BIN", OpenMode::update, &f), 0);
    EXPECT_EQ(dos_getc(f), 'h');
    ASSERT_EQ(dos_write(f, "E", 1), 0); // read then write without an explicit seek
    EXPECT_EQ(dos_getc(f), 'l');        // and back
    ASSERT_EQ(dos_seek(f, -1, SEEK_END), 0);
    EXPECT_EQ(dos_getc(f), 0xFF);
    EXPECT_EQ(dos_getc(f), -1);
    ASSERT_EQ(dos_tell(f, &n), 0);
    EXPECT_EQ(n, 9);
    ASSERT_EQ(dos_seek(f, 2, SEEK_SET), 0);
    char buf[16];
    std::size_t got = 0;
    ASSERT_EQ(dos_read(f, buf, sizeof buf, &got), 0);
    EXPECT_EQ(std::string(buf, got), std::string("llo\r\n\x1a\xff", 7));
    ASSERT_EQ(dos_read(f, buf, sizeof buf, &got), 0);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(dos_sync(f), 0);
    ASSERT_EQ(dos_close(f), 0);
    EXPECT_EQ(read_file("Out.Bin"), std::string("hEllo\r\n\x1a\xff", 9));

    ASSERT_EQ(dos_open("out.bin", OpenMode::append, &f), 0);
    ASSERT_EQ(dos_write(f, "!", 1), 0);
    ASSERT_EQ(dos_close(f), 0);
    EXPECT_EQ(read_file("Out.Bin"), std::string("hEllo\r\n\x1a\xff!", 10));

    ASSERT_EQ(dos_open("out.bin", OpenMode::read, &f), 0);
    EXPECT_EQ(dos_write(f, "x", 1), DOS_EACCESS);
    EXPECT_EQ(dos_putc(f, 'x'), DOS_EACCESS);
    EXPECT_EQ(dos_file_error(f), DOS_EACCESS);
    ASSERT_EQ(dos_close(f), 0);
    EXPECT_EQ(dos_close(nullptr), 0);
}

// Random reads, writes and seeks over a file several buffers long, against a plain copy of
// what the file must hold: every read sees the bytes written before it, wherever they lie,
// and the file holds them after the close. Once on an exclusive stream (buffers kept across
// seeks), once on a plain one.
TEST_F(StreamTest, ReadsSeeWhatWasWrittenWhereverItLies) {
    enter();
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "plain");
        std::string model(150000, '\0');
        for (std::size_t i = 0; i < model.size(); ++i)
            model[i] = static_cast<char>('a' + i % 23);
        make_file("f.bin", model);
        DosFile* f = nullptr;
        ASSERT_EQ(dos_open("f.bin", OpenMode::update, &f), 0);
        if (exclusive) dos_set_exclusive(f);
        std::mt19937 rng(exclusive ? 7 : 11);
        std::int64_t pos = 0;
        std::string buf;
        for (int step = 0; step < 3000; ++step) {
            const int what = static_cast<int>(rng() % 10);
            // Mostly short runs near a few hot spots, some long ones and some past the end.
            const std::size_t len = rng() % 8 == 0 ? rng() % 70000 : rng() % 60;
            if (what < 3) {
                static constexpr std::int64_t spots[] = {0, 32700, 65536, 120000, 149990};
                pos = spots[rng() % 5] + static_cast<std::int64_t>(rng() % 200);
                ASSERT_EQ(dos_seek(f, pos, SEEK_SET), 0);
            } else if (what < 6) {
                buf.assign(len, '\0');
                for (char& c : buf)
                    c = static_cast<char>(rng());
                ASSERT_EQ(dos_write(f, buf.data(), len), 0);
                if (model.size() < pos + len) model.resize(pos + len, '\0');
                model.replace(static_cast<std::size_t>(pos), len, buf);
                pos += static_cast<std::int64_t>(len);
            } else if (what < 9) {
                buf.assign(len, '\0');
                std::size_t got = 0;
                ASSERT_EQ(dos_read(f, buf.data(), len, &got), 0);
                const std::size_t want =
                    pos >= static_cast<std::int64_t>(model.size())
                        ? 0
                        : std::min(len, model.size() - static_cast<std::size_t>(pos));
                ASSERT_EQ(got, want) << "step " << step << " at " << pos;
                ASSERT_TRUE(got == 0 ||
                            buf.compare(0, got, model, static_cast<std::size_t>(pos), got) == 0)
                    << "step " << step << " at " << pos;
                pos += static_cast<std::int64_t>(got);
            } else if (rng() % 2) {
                ASSERT_EQ(dos_flush(f), 0);
            } else {
                std::int64_t n = 0;
                ASSERT_EQ(dos_size(f, &n), 0);
                EXPECT_EQ(n, static_cast<std::int64_t>(model.size()));
                ASSERT_EQ(dos_seek(f, -3, SEEK_END), 0);
                pos = n - 3;
            }
            std::int64_t told = -1;
            ASSERT_EQ(dos_tell(f, &told), 0);
            ASSERT_EQ(told, pos) << "step " << step;
        }
        ASSERT_EQ(dos_close(f), 0);
        EXPECT_TRUE(read_file("f.bin") == model);
    }
}

TEST_F(StreamTest, AWindowGrowingUpToAnotherNeverOverlapsIt) {
    enter();
    DosFile* f = nullptr;
    ASSERT_EQ(dos_open("f.bin", OpenMode::write, &f), 0);
    dos_set_exclusive(f);
    ASSERT_EQ(dos_write(f, std::string(10, 'B').data(), 10), 0); // a window at 0
    ASSERT_EQ(dos_seek(f, 1000, SEEK_SET), 0);
    ASSERT_EQ(dos_write(f, "AAAAAAAAAA", 10), 0); // another at 1000
    ASSERT_EQ(dos_seek(f, 10, SEEK_SET), 0);
    ASSERT_EQ(dos_write(f, std::string(990, 'B').data(), 990), 0); // the first reaches 1000
    ASSERT_EQ(dos_write(f, std::string(20, 'C').data(), 20), 0);   // and the bytes go on
    ASSERT_EQ(dos_close(f), 0);
    EXPECT_EQ(read_file("f.bin"), std::string(1000, 'B') + std::string(20, 'C'));
}

// A plain stream reads what another handle wrote once it seeks; an exclusive one need not.
// Position queries and seeks are counted for fault injection whether or not they reach the
// host, and a write the host refuses later is reported by the call that hands it over.
TEST_F(StreamTest, SeeksAndPositionQueriesKeepTheirFaultsAndErrors) {
    make_file("shared", "old text");
    enter();
    DosFile* reader = nullptr;
    DosFile* writer = nullptr;
    ASSERT_EQ(dos_open("shared", OpenMode::read, &reader), 0);
    ASSERT_EQ(dos_getc(reader), 'o');
    ASSERT_EQ(dos_open("shared", OpenMode::update, &writer), 0);
    ASSERT_EQ(dos_write(writer, "new", 3), 0);
    ASSERT_EQ(dos_flush(writer), 0);
    ASSERT_EQ(dos_seek(reader, 0, SEEK_SET), 0);
    EXPECT_EQ(dos_getc(reader), 'n');
    ASSERT_EQ(dos_close(writer), 0);

    FaultScope faults;
    fault_set(FileOp::tell, 1, EIO);
    std::int64_t pos = 0;
    EXPECT_EQ(dos_tell(reader, &pos), DOS_EREAD_FAULT);
    fault_set(FileOp::seek, 2, EIO);
    EXPECT_EQ(dos_seek(reader, 1, SEEK_SET), 0);
    EXPECT_EQ(dos_seek(reader, 1, SEEK_SET), DOS_EREAD_FAULT);
    EXPECT_EQ(fault_calls(FileOp::tell), 1);
    EXPECT_EQ(fault_calls(FileOp::seek), 2);
    ASSERT_EQ(dos_close(reader), 0);

    struct stat st {};
    if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
    DosFile* full = nullptr;
    ASSERT_EQ(dos_open("/dev/full", OpenMode::write, &full), 0);
    dos_set_exclusive(full);
    // Writes far apart fill the buffers; one of them must hand bytes over and fail.
    int failed_at = -1;
    for (int i = 0; i < 64 && failed_at < 0; ++i) {
        ASSERT_EQ(dos_seek(full, 100000 * i, SEEK_SET), 0);
        const int rc = dos_write(full, "bytes", 5);
        if (rc != 0) {
            EXPECT_EQ(rc, DOS_EDISK_FULL);
            failed_at = i;
        }
    }
    EXPECT_GT(failed_at, 0);
    EXPECT_EQ(dos_close(full), DOS_EDISK_FULL);
}

// Bytes written past the end of the file leave a gap that reads as zeros, before and after
// they are handed over.
TEST_F(StreamTest, AGapBeforeBufferedBytesReadsAsZeros) {
    enter();
    for (const bool flushed : {false, true}) {
        SCOPED_TRACE(flushed ? "flushed" : "buffered");
        DosFile* f = nullptr;
        ASSERT_EQ(dos_open("gap", OpenMode::write, &f), 0);
        ASSERT_EQ(dos_close(f), 0);
        ASSERT_EQ(dos_open("gap", OpenMode::update, &f), 0);
        dos_set_exclusive(f);
        ASSERT_EQ(dos_write(f, "abc", 3), 0);
        ASSERT_EQ(dos_seek(f, 40000, SEEK_SET), 0);
        ASSERT_EQ(dos_write(f, "xyz", 3), 0);
        if (flushed) {
            ASSERT_EQ(dos_flush(f), 0);
        }
        char buf[8] = {};
        std::size_t got = 0;
        ASSERT_EQ(dos_seek(f, 20000, SEEK_SET), 0);
        ASSERT_EQ(dos_read(f, buf, 5, &got), 0);
        EXPECT_EQ(std::string(buf, got), std::string(5, '\0'));
        ASSERT_EQ(dos_seek(f, 39998, SEEK_SET), 0);
        ASSERT_EQ(dos_read(f, buf, 8, &got), 0);
        EXPECT_EQ(std::string(buf, got), std::string("\0\0xyz", 5));
        ASSERT_EQ(dos_close(f), 0);
        EXPECT_EQ(read_file("gap"), "abc" + std::string(39997, '\0') + "xyz");
    }
}

// A pipe takes the bytes in the order written, more of them than the buffers hold, in small
// writes and in one larger than a buffer.
TEST_F(StreamTest, APipeGetsTheBytesInOrder) {
    enter();
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    std::string sent(200000, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7 / 3);
    std::string received;
    std::thread reader([&] { received = read_file("pipe"); });
    DosFile* f = nullptr;
    ASSERT_EQ(dos_open("pipe", OpenMode::write, &f), 0);
    for (std::size_t at = 0; at < 100000; at += 1000)
        ASSERT_EQ(dos_write(f, sent.data() + at, 1000), 0);
    ASSERT_EQ(dos_write(f, sent.data() + 100000, 100000), 0); // more than a buffer at once
    std::int64_t pos = 0;
    EXPECT_NE(dos_tell(f, &pos), 0); // a pipe has no position
    EXPECT_EQ(dos_close(f), 0);
    reader.join();
    EXPECT_TRUE(received == sent);
}

TEST_F(StreamTest, OpenFailures) {
    make_dir("dir");
    make_file("exists");
    ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
    enter();
    struct Case {
        const char* name;
        OpenMode mode;
        int dos;
    } cases[] = {
        {"missing", OpenMode::read, DOS_EFILE_NOT_FOUND},
        {"nodir/missing", OpenMode::write, DOS_EPATH_NOT_FOUND},
        {"exists/inside", OpenMode::read, DOS_EPATH_NOT_FOUND},
        {"dir", OpenMode::read, DOS_EACCESS},
        {"EXISTS", OpenMode::create_new, DOS_EACCESS},
        {"link", OpenMode::create_new, DOS_EACCESS}, // never through a link
    };
    for (const auto& c : cases) {
        DosFile* f = reinterpret_cast<DosFile*>(1);
        EXPECT_EQ(dos_open(c.name, c.mode, &f), c.dos) << c.name;
        EXPECT_EQ(f, nullptr) << c.name;
    }
    EXPECT_FALSE(host_exists("target"));
}

TEST_F(StreamTest, NthWriteFailsAsAFullDisk) {
    enter();
    FaultScope faults;
    DosFile* f = nullptr;
    ASSERT_EQ(dos_open("out", OpenMode::write, &f), 0);
    fault_set(FileOp::write, 3, ENOSPC);
    EXPECT_EQ(dos_write(f, "ab", 2), 0);
    EXPECT_EQ(dos_putc(f, 'c'), 0);
    EXPECT_EQ(dos_write(f, "de", 2), DOS_EDISK_FULL);
    EXPECT_EQ(dos_file_error(f), DOS_EDISK_FULL);
    EXPECT_EQ(dos_putc(f, 'f'), 0); // a one-shot fault: the next write goes through

    fault_set(FileOp::write, 1, ENOSPC, true); // the disk stays full
    EXPECT_EQ(dos_putc(f, 'g'), DOS_EDISK_FULL);
    EXPECT_EQ(dos_write(f, "h", 1), DOS_EDISK_FULL);
    EXPECT_EQ(fault_calls(FileOp::write), 6);
    fault_clear();

    fault_set(FileOp::flush, 1, ENOSPC);
    EXPECT_EQ(dos_flush(f), DOS_EDISK_FULL);
    EXPECT_EQ(dos_close(f), 0);
    EXPECT_EQ(read_file("out"), "abcf");
    EXPECT_TRUE(g_hook.seen.empty()); // a full disk is no critical error
}

TEST_F(StreamTest, RealFullDeviceFailsFlushAndClose) {
    struct stat st {};
    if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
    DosFile* f = nullptr;
    ASSERT_EQ(dos_open("/dev/full", OpenMode::write, &f), 0);
    ASSERT_EQ(dos_write(f, "buffered", 8), 0); // still in the buffer
    EXPECT_EQ(dos_flush(f), DOS_EDISK_FULL);
    ASSERT_EQ(dos_write(f, "again", 5), 0);
    EXPECT_EQ(dos_close(f), DOS_EDISK_FULL); // a lost tail is never reported as success
}

TEST_F(StreamTest, CriticalErrorsWithoutHookFailWith19PlusCode) {
    make_file("in", "data");
    enter();
    FaultScope faults;
    DosFile* f = nullptr;
    fault_set(FileOp::open, 1, EROFS);
    EXPECT_EQ(dos_open("new", OpenMode::write, &f), DOS_EWRITE_PROTECT);
    EXPECT_FALSE(host_exists("new"));
    ASSERT_EQ(dos_open("in", OpenMode::read, &f), 0);
    fault_set(FileOp::read, 1, EIO);
    EXPECT_EQ(dos_getc(f), -2);
    EXPECT_EQ(dos_file_error(f), DOS_EREAD_FAULT);
    fault_set(FileOp::seek, 1, ENOMEDIUM);
    EXPECT_EQ(dos_seek(f, 0, SEEK_SET), DOS_ENOT_READY);
    fault_set(FileOp::close, 1, EIO);
    EXPECT_EQ(dos_close(f), DOS_EREAD_FAULT); // a read-only stream: a read fault
}

TEST_F(StreamTest, HookIsConsultedAndRetryRepeatsTheCall) {
    make_file("in", "data");
    enter();
    FaultScope faults;
    crit_set_hook(scripted_hook);
    DosFile* f = nullptr;
    ASSERT_EQ(dos_open("in", OpenMode::read, &f), 0);

    // "fail": the call reports the read fault; the hook saw what happened.
    g_hook.answers = {CritAction::fail};
    fault_set(FileOp::read, 1, EIO);
    char buf[8];
    std::size_t got = 9;
    EXPECT_EQ(dos_read(f, buf, sizeof buf, &got), DOS_EREAD_FAULT);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(g_hook.seen.size(), 1u);
    EXPECT_EQ(g_hook.seen[0].code, 11);
    EXPECT_FALSE(g_hook.seen[0].writing);
    EXPECT_EQ(g_hook.seen[0].drive, 2);
    EXPECT_EQ(g_hook.seen[0].area, 3);
    EXPECT_TRUE(g_hook.seen[0].retry_allowed);

    // "retry" repeats the fault check and the host call; the second attempt succeeds.
    g_hook = {};
    g_hook.answers = {CritAction::retry};
    fault_set(FileOp::read, 1, EIO);
    int calls_before = fault_calls(FileOp::read);
    EXPECT_EQ(dos_getc(f), 'd');
    EXPECT_EQ(g_hook.seen.size(), 1u);
    EXPECT_EQ(fault_calls(FileOp::read) - calls_before, 2);
    ASSERT_EQ(dos_read(f, buf, 3, &got), 0);
    EXPECT_EQ(std::string(buf, got), "ata");
    EXPECT_EQ(dos_close(f), 0);

    // A write-protected disk asks while writing, and retry opens the file after all.
    g_hook = {};
    g_hook.answers = {CritAction::retry};
    crit_set_hook(scripted_hook);
    fault_set(FileOp::open, 1, EROFS);
    ASSERT_EQ(dos_open("out", OpenMode::write, &f), 0);
    ASSERT_EQ(g_hook.seen.size(), 1u);
    EXPECT_EQ(g_hook.seen[0].code, 0);
    EXPECT_TRUE(g_hook.seen[0].writing);
    EXPECT_EQ(g_hook.seen[0].area, 2);

    // A write fault on the data.
    g_hook = {};
    g_hook.answers = {CritAction::fail};
    fault_set(FileOp::write, 1, EIO);
    EXPECT_EQ(dos_putc(f, 'x'), DOS_EWRITE_FAULT);
    ASSERT_EQ(g_hook.seen.size(), 1u);
    EXPECT_EQ(g_hook.seen[0].code, 10);
    EXPECT_TRUE(g_hook.seen[0].writing);
    g_hook = {};
    g_hook.answers = {CritAction::retry};
    fault_set(FileOp::write, 1, EIO);
    EXPECT_EQ(dos_write(f, "ok", 2), 0);
    EXPECT_EQ(g_hook.seen.size(), 1u);
    EXPECT_EQ(dos_close(f), 0);
    EXPECT_EQ(read_file("out"), "ok"); // written once
}

CritAction answer_abort(const CritError&) {
    return CritAction::abort;
}

TEST_F(StreamTest, AbortEndsTheProgram) {
    make_file("in", "data");
    EXPECT_EXIT(
        {
            crit_set_hook(answer_abort);
            fault_set(FileOp::open, 1, ENXIO);
            DosFile* f = nullptr;
            dos_open(path("in").c_str(), OpenMode::read, &f);
            std::fputs("returned", stderr);
        },
        ::testing::ExitedWithCode(1), "^$");
}

} // namespace
