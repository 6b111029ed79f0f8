// The POSIX file services: a durable replacement never leaves half a file, a
// stray temporary file or a write through a link; exclusive creation refuses
// what exists; files are read whole or from their end;
// the file lock keeps other processes out until it is released; a file kept by
// appending grows and is rewritten in place under a lock on itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace zelto::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The names in a folder, links included.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    // The iterator gives the entries in no fixed order and does not go into subfolders, so the
    // sorted set can be compared directly with the expected top-level names.
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// ---------------------------------------------------------------- durable_replace

TEST(DurableReplace, WritesANewFileAndReplacesAnOldOneLeavingNoTemporary) {
    TempDir dir;
    const fs::path target = dir / "settings.json";
    durable_replace(target, "first");
    EXPECT_EQ(TempDir::read(target), "first");
    // The length must be given, or the string would end at the zero byte: 6 letters, the zero and
    // 11 more characters make 18.
    durable_replace(target, std::string("second\0with a zero", 18));
    EXPECT_EQ(TempDir::read(target), std::string("second\0with a zero", 18));
    // Here the caller chooses the temporary name; the folder listing below covers both this name
    // and the default one.
    durable_replace(target, "third", dir / "own.tmp");
    EXPECT_EQ(TempDir::read(target), "third");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"settings.json"}));
}

// Each row builds a scene in a fresh folder, makes the same call and then checks the error code,
// the message, the names left and the old contents.
TEST(DurableReplace, AFailureLeavesTheTargetAsItWasAndNoTemporary) {
    struct Case {
        const char* name;
        // Sets the scene in the folder; returns the target.
        std::function<fs::path(const TempDir&)> scene;
        std::set<std::string> left;  // the folder's names afterwards
        int error;
        // It tells which of the two paths failed: ".tmp" when it was the temporary file, empty
        // when it was the target itself.
        const char* named;  // what the message names after the target's name
    };
    const Case cases[] = {
        {"the target's folder is missing",
         [](const TempDir& d) { return d / "missing" / "settings.json"; },
         {},
         ENOENT,
         ".tmp"},
        {"the temporary name is a folder in use",
         [](const TempDir& d) {
             // The folder is not empty, so it cannot be dropped like a stale temporary file;
             // "keep" must still be there afterwards.
             d.write("settings.json.tmp/keep", "kept");
             return d.write("settings.json", "old");
         },
         {"settings.json", "settings.json.tmp"},
         EEXIST,
         ".tmp"},
        // The rename fails after the temporary file was written.
        {"the target is a folder",
         [](const TempDir& d) {
             d.write("settings.json/inside", "old");
             return d / "settings.json";
         },
         {"settings.json"},
         EISDIR,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path target = c.scene(dir);
        // A missing target or a folder gives an empty string. Should a regular file turn up there
        // after all, its "new" would differ from that and fail the check below.
        const std::string before = fs::is_regular_file(target) ? TempDir::read(target) : "";
        try {
            durable_replace(target, "new");
            // This records the failure without leaving the test, so the checks of the folder and
            // the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const OsError& e) {
            EXPECT_EQ(e.code(), c.error);
            // In the first case the path in quotes ends in missing/settings.json.tmp, in the third
            // just in settings.json.
            EXPECT_EQ(std::string(e.what()),
                      std::string(std::strerror(c.error)) + ": '" + target.string() + c.named + "'");
        }
        // For the missing folder the expected set is empty, which also shows that the call did not
        // create the folder.
        EXPECT_EQ(names_in(dir.path()), c.left);
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(TempDir::read(target), before);
        } else if (fs::is_directory(target)) {
            EXPECT_EQ(TempDir::read(target / "inside"), "old");
        }
        if (fs::is_directory(dir / "settings.json.tmp")) {
            EXPECT_EQ(TempDir::read(dir / "settings.json.tmp/keep"), "kept");
        }
    }
}

// Each scene puts something else at the default temporary name; in all three the replacement must
// succeed and the name must be gone afterwards.
TEST(DurableReplace, ALeftOverTemporaryOrALinkInItsPlaceIsRemovedNotWrittenThrough) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> scene;
    };
    const Case cases[] = {
        {"a stale temporary file", [](const TempDir& d) { d.write("settings.json.tmp", "half a file"); }},
        {"a link to another file",
         [](const TempDir& d) { fs::create_symlink(d.write("other/victim", "victim"), d / "settings.json.tmp"); }},
        {"a link to nothing",
         [](const TempDir& d) {
             // The folder has to exist, or a write through the link would fail by itself and the
             // check for "planted" would prove nothing.
             fs::create_directories(d / "other");
             fs::create_symlink(d / "other" / "planted", d / "settings.json.tmp");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path target = dir.write("settings.json", "old");
        c.scene(dir);
        durable_replace(target, "new");
        EXPECT_EQ(TempDir::read(target), "new");
        // symlink_status looks at the link itself. A plain exists(path) follows it and would also
        // be false for a dangling link left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "settings.json.tmp")));
        EXPECT_FALSE(fs::exists(dir / "other" / "planted"));
        if (fs::exists(dir / "other" / "victim")) {
            EXPECT_EQ(TempDir::read(dir / "other" / "victim"), "victim");
        }
    }
}

// ---------------------------------------------------------------- create_exclusive

TEST(CreateExclusive, CreatesOnlyWhatDoesNotExist) {
    TempDir dir;
    FileHandle file = create_exclusive(dir / "new.zip");
    // This has to be fatal, because the next line writes through the handle.
    ASSERT_TRUE(file);
    EXPECT_GE(std::fputs("made", file.get()), 0);
    // Until the stream is closed the text may still sit in its buffer, so the handle is given up
    // before the file is read back.
    file.reset();
    EXPECT_EQ(TempDir::read(dir / "new.zip"), "made");

    // A name in use gives an empty handle, not an exception; other failures, such as the missing
    // folder below, throw OsError.
    EXPECT_FALSE(create_exclusive(dir / "new.zip"));
    EXPECT_EQ(TempDir::read(dir / "new.zip"), "made");
    // A link left in the name's place is not followed.
    fs::create_symlink(dir / "planted", dir / "link.zip");
    EXPECT_FALSE(create_exclusive(dir / "link.zip"));
    EXPECT_FALSE(fs::exists(dir / "planted"));

    try {
        create_exclusive(dir / "missing" / "new.zip");
        ADD_FAILURE() << "no error";
    } catch (const OsError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_EQ(std::string(e.what()),
                  std::string(std::strerror(ENOENT)) + ": '" + (dir / "missing" / "new.zip").string() + "'");
    }
}

// ---------------------------------------------------------------- locks

// Runs `child` in a forked process; its result is the process's exit status.
bool in_other_process(const std::function<bool()>& child) {
    // The child starts with a copy of the parent's memory and descriptors. It leaves through _exit
    // so that it neither runs the parent's exit handlers nor flushes its copied stdio buffers. A
    // failed expectation inside the child would not reach the parent; only the returned bool does.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(child() ? 0 : 1);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    // A child ended by a signal has no exit status and counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the lock on `path` is free right now, asked without waiting.
bool lock_is_free(const fs::path& path) {
    // The file must be opened anew: flock belongs to the open file description, and a descriptor
    // inherited through fork shares the parent's, so locking that one would succeed although the
    // parent holds the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) return false;
    // LOCK_NB makes flock fail at once where it would otherwise wait. If the lock was obtained,
    // the close that follows gives it back.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// ---------------------------------------------------------------- AppendFile

TEST(AppendFileTest, GrowsAndIsRewrittenInPlaceWithNothingBesideIt) {
    TempDir dir;
    const fs::path path = dir / "gecmis.jsonl";
    {
        AppendFile file(path);  // made when missing
        EXPECT_TRUE(file.locked());
        EXPECT_EQ(file.read(), "");
        file.append("bir\n");
        file.append("iki\n");
        EXPECT_EQ(file.read(), "bir\niki\n");
    }
    // The inode identifies the file across both openings. It has to stay the same because a flock
    // is tied to the file, not to its name: a process waiting on a replaced file would hold a lock
    // nobody else sees.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        AppendFile file(path);
        file.append("uc\n");
        // The file holds 11 bytes by now and the new text has 7; without the cut the last 4 bytes
        // would remain behind it.
        file.rewrite("iki\nuc\n");  // shorter: the rest is cut off
        file.append("dort\n");      // and appending lands at the end again
        EXPECT_EQ(file.read(), "iki\nuc\ndort\n");
    }
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, never a replacement
    EXPECT_EQ(TempDir::read(path), "iki\nuc\ndort\n");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"gecmis.jsonl"});
}

// The lock is held on the data file, so the final listing must show no separate lock file. It is
// advisory, which is why a reader that does not ask for it gets through.
TEST(AppendFileTest, KeepsAnotherProcessWaitingOnTheFileItself) {
    TempDir dir;
    const fs::path path = dir / "gecmis.jsonl";
    {
        AppendFile held(path);
        EXPECT_FALSE(in_other_process([&] { return lock_is_free(path); }));
        // Readers are never held up.
        EXPECT_TRUE(in_other_process([&] { return read_file(path).empty(); }));
    }
    // The end of the block destroyed the AppendFile, and that alone must release the lock.
    EXPECT_TRUE(in_other_process([&] { return lock_is_free(path); }));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"gecmis.jsonl"});
}

TEST(AppendFileTest, WhatCannotBeOpenedIsAnOsErrorNamingIt) {
    TempDir dir;
    struct Case {
        fs::path path;
        int code;
    };
    fs::create_directories(dir / "klasor");
    // A folder exists but cannot be opened for writing, which the system reports as EISDIR.
    for (const Case& c : {Case{dir / "yok" / "gecmis.jsonl", ENOENT}, Case{dir / "klasor", EISDIR}}) {
        try {
            AppendFile file(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const OsError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(std::string(e.what()), std::string(std::strerror(c.code)) + ": '" + c.path.string() + "'");
        }
    }
}

// ---------------------------------------------------------------- the rest

TEST(LocalTime, AgreesWithTheCLibraryAcrossZonesAndSummerTime) {
    const char* old = std::getenv("TZ");
    // The value is copied because setenv below may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    // POSIX zone strings count westwards, so "<+03>-3" is three hours ahead of UTC. The second
    // zone starts summer time on the second Sunday of March: 1710054000 is 07:00 UTC on 10 March
    // 2024, when its clocks go from 02:00 to 03:00.
    for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "<+03>-3", "<+0545>-5:45"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        // Winter, summer, the epoch, a leap day, the hour summer time begins.
        for (const std::time_t t : {std::time_t{1700000000}, std::time_t{1720000000}, std::time_t{0},
                                    std::time_t{1709164800}, std::time_t{1710054000}}) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(t));
            const std::tm got = local_time(std::chrono::system_clock::from_time_t(t));
            // localtime returns a pointer to shared static storage, so the result is copied at
            // once.
            const std::tm want = *std::localtime(&t);
            EXPECT_EQ(got.tm_year, want.tm_year);
            EXPECT_EQ(got.tm_mon, want.tm_mon);
            EXPECT_EQ(got.tm_mday, want.tm_mday);
            EXPECT_EQ(got.tm_hour, want.tm_hour);
            EXPECT_EQ(got.tm_min, want.tm_min);
            EXPECT_EQ(got.tm_sec, want.tm_sec);
            EXPECT_EQ(got.tm_wday, want.tm_wday);
            EXPECT_EQ(got.tm_yday, want.tm_yday);
            EXPECT_EQ(got.tm_isdst, want.tm_isdst);
        }
    }
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // Fixed numbers check the result without the C library on the other side. tm_year counts from
    // 1900 and tm_mon from 0, hence the additions.
    const std::tm utc = local_time(std::chrono::system_clock::from_time_t(1700000000));
    EXPECT_EQ((std::array{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec}),
              (std::array{2023, 11, 14, 22, 13, 20}));
    // The zone belongs to the whole process, so later tests would inherit it; a variable that was
    // not set before is removed, not left empty.
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(StandardError, IsThereUntilItsStreamIsClosed) {
    EXPECT_TRUE(has_standard_error());
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ::close(STDERR_FILENO);
    // The answer is only stored here and judged once the stream is back, so no check reports while
    // standard error is closed.
    const bool without = has_standard_error();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_FALSE(without);
    EXPECT_TRUE(has_standard_error());
}

TEST(ReadFile, AWholeFileOrOnlyItsEndAndTheSystemsWordForWhatCannotBeRead) {
    TempDir dir;
    // The 13 bytes include 0xFF, which is never valid in UTF-8, and a zero, so any text conversion
    // or stop at a zero would show.
    const std::string bytes("bir\niki\n\xff\0son", 13);
    const fs::path file = dir.write("bot.log", bytes);
    EXPECT_EQ(read_file(file), bytes);
    // The last 5 of 13 bytes start at offset 8, right after the second line end. The size reported
    // is that of the whole file, not of the tail.
    const FileTail tail = read_file_tail(file, 5);
    EXPECT_EQ(tail.bytes, bytes.substr(8));
    EXPECT_EQ(tail.size, 13u);
    // A limit of 0 gives nothing, and one beyond the file's size gives the whole file.
    EXPECT_EQ(read_file_tail(file, 0).bytes, "");
    EXPECT_EQ(read_file_tail(file, 100).bytes, bytes);
    EXPECT_EQ(read_file(dir.write("bos", "")), "");

    struct Case {
        fs::path path;
        int err;
    };
    // On Linux a folder can be opened for reading and only the read fails, so the two rows can
    // fail at different steps.
    for (const Case& c : {Case{dir / "yok", ENOENT}, Case{dir.path(), EISDIR}}) {
        try {
            (void)read_file_tail(c.path, 4);
            ADD_FAILURE() << c.path;
        } catch (const OsError& e) {
            EXPECT_EQ(e.code(), c.err);
            EXPECT_EQ(std::string(e.what()), file_error_text(c.err, c.path));
        }
        EXPECT_THROW(read_file(c.path), OsError);
    }
    EXPECT_EQ(text_line_end(), "\n");
}

TEST(PathCase, LinuxFileNamesKeepTheirCase) { EXPECT_FALSE(paths_ignore_case()); }

}  // namespace
}  // namespace zelto::platform
