// The Windows file services: a durable replacement over an existing file, also
// when the rename is refused; reading a file whole or its end; exclusive creation; the file lock against a
// second holder; a file kept by appending, locked on itself; the standard error stream of a console program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "platform/files.hpp"
#include "platform/win32/util.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace zelto::platform {
namespace {

namespace fs = std::filesystem;
using zelto::testing::TempDir;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// A second handle on the file, opened the way another program would.
HANDLE open_again(const fs::path& path, DWORD share) {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

TEST(DurableReplaceWin32, ReplacesAnExistingFileAndALeftOverTemporary) {
    TempDir dir;
    const fs::path target = dir.write("settings.json", "old");
    dir.write("settings.json.tmp", "half a file");
    durable_replace(target, std::string("new\r\nbytes\0kept", 15));
    EXPECT_EQ(TempDir::read(target), std::string("new\r\nbytes\0kept", 15)) << "written as binary";
    durable_replace(target, "again", dir / "own.tmp");
    EXPECT_EQ(TempDir::read(target), "again");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"settings.json"}));
}

TEST(DurableReplaceWin32, ARefusedReplacementLeavesTheTargetAndNoTemporary) {
    TempDir dir;
    const fs::path target = dir.write("settings.json", "old");
    // Another program holds the file open without letting it be replaced.
    HANDLE other = open_again(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    try {
        durable_replace(target, "new");
        ADD_FAILURE() << "no error";
    } catch (const OsError& e) {
        // A sharing violation on Windows, access denied under Wine: the system's word, naming the target.
        EXPECT_NE(e.code(), 0);
        EXPECT_EQ(std::string(e.what()),
                  win32::error_text(static_cast<DWORD>(e.code())) + ": '" + target.string() + "'");
    }
    CloseHandle(other);
    EXPECT_EQ(TempDir::read(target), "old");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"settings.json"}));

    EXPECT_THROW(durable_replace(dir / "missing" / "settings.json", "new"), OsError);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"settings.json"}));
}

TEST(ReadFileWin32, ReadsAWholeFileOrItsEndUnderANameThatIsNotAscii) {
    TempDir dir;
    // "günlük" in the name; the bytes come back as they are, CR LF included.
    const fs::path file = dir / fs::path(L"g\u00fcnl\u00fck.log");
    durable_replace(file, std::string("bir\r\niki\r\n\xff\0son", 15));
    EXPECT_EQ(read_file(file), std::string("bir\r\niki\r\n\xff\0son", 15));
    const FileTail tail = read_file_tail(file, 6);
    EXPECT_EQ(tail.bytes, std::string("\xff\0son", 5).insert(0, "\n"));
    EXPECT_EQ(tail.size, 15u);
    EXPECT_EQ(read_file_tail(file, 100).bytes, read_file(file));
    EXPECT_THROW(read_file(dir / "yok.log"), OsError);
    EXPECT_THROW(read_file(dir.path()), OsError);
    EXPECT_EQ(text_line_end(), "\r\n");
}

TEST(CreateExclusiveWin32, CreatesOnlyWhatDoesNotExist) {
    TempDir dir;
    FileHandle file = create_exclusive(dir / "new.zip");
    ASSERT_TRUE(file);
    EXPECT_GE(std::fputs("made\n", file.get()), 0);
    file.reset();
    EXPECT_EQ(TempDir::read(dir / "new.zip"), "made\n") << "binary: no carriage return added";
    EXPECT_FALSE(create_exclusive(dir / "new.zip"));
    EXPECT_EQ(TempDir::read(dir / "new.zip"), "made\n");
    try {
        create_exclusive(dir / "missing" / "new.zip");
        ADD_FAILURE() << "no error";
    } catch (const OsError& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }
}

TEST(AppendFileWin32, GrowsIsRewrittenInPlaceAndKeepsOnlyWritersWaiting) {
    TempDir dir;
    const fs::path path = dir / "gecmis.jsonl";
    std::atomic<bool> second_asks = false;
    std::atomic<bool> second_has_it = false;
    std::thread second;
    {
        AppendFile file(path);  // made when missing
        EXPECT_TRUE(file.locked());
        file.append("bir\r\n");
        file.append("iki\r\n");
        file.append("uc\r\n");
        file.rewrite("iki\r\nuc\r\n");  // shorter: the rest is cut off
        file.append("dort\r\n");        // and appending lands at the end again
        EXPECT_EQ(file.read(), "iki\r\nuc\r\ndort\r\n");
        // A reader gets the whole file while it is held; a second holder waits.
        EXPECT_EQ(read_file(path), "iki\r\nuc\r\ndort\r\n");
        second = std::thread([&] {
            second_asks = true;
            AppendFile other(path);
            second_has_it = true;
            other.append("bes\r\n");
        });
        EXPECT_TRUE(zelto::testing::eventually([&] { return second_asks.load(); }));
        // Real time: the second holder waits inside the system's lock, which nothing here can ask.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(second_has_it);
    }
    second.join();
    EXPECT_TRUE(second_has_it);
    EXPECT_EQ(read_file(path), "iki\r\nuc\r\ndort\r\nbes\r\n");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"gecmis.jsonl"});
    EXPECT_THROW(AppendFile(dir / "missing" / "gecmis.jsonl"), OsError);
}

TEST(StandardErrorWin32, IsThereInAConsoleProgramUntilItsStreamIsClosed) {
    EXPECT_TRUE(has_standard_error());
    const int saved = _dup(_fileno(stderr));
    ASSERT_GE(saved, 0);
    _close(_fileno(stderr));
    const bool without = has_standard_error();
    _dup2(saved, _fileno(stderr));
    _close(saved);
    EXPECT_FALSE(without);
    EXPECT_TRUE(has_standard_error());
    EXPECT_TRUE(paths_ignore_case());
}

}  // namespace
}  // namespace zelto::platform
