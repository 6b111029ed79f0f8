// Machine facts on Linux, read from a /proc and a home folder of the test's own.
#include "platform/x11/process.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace zelto::platform::x11 {
namespace {

namespace fs = std::filesystem;

class LinuxFactsTest : public ::testing::Test {
protected:
    LinuxProcess process() {
        return LinuxProcess(
            [this](const char* name) -> const char* {
                auto it = env_.find(name);
                return it == env_.end() ? nullptr : it->second.c_str();
            },
            stderr, dir_ / "proc");
    }

    testing::TempDir dir_;
    std::map<std::string, std::string> env_{{"HOME", (dir_ / "home").string()}};
};

TEST_F(LinuxFactsTest, ProcessorNameFromCpuinfo) {
    dir_.write("proc/cpuinfo",
               "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 158\n"
               "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nprocessor\t: 1\n"
               "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n");
    EXPECT_EQ(process().processor_name(), "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    // Boards that name only their hardware.
    dir_.write("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 108.00\n\nHardware\t: BCM2835\n");
    EXPECT_EQ(process().processor_name(), "BCM2835");
    dir_.write("proc/cpuinfo", "processor\t: 0\nmodel\t\t: 158\n");
    EXPECT_EQ(testing::error_text([&] { process().processor_name(); }),
              "OSError: " + (dir_ / "proc" / "cpuinfo").string() + " islemci adini vermedi");
    EXPECT_GE(process().logical_processors(), 1u);
}

TEST_F(LinuxFactsTest, MemoryFromMeminfoOrAnErrorNeverZero) {
    dir_.write("proc/meminfo",
               "MemTotal:       16777216 kB\nMemFree:         1048576 kB\nMemAvailable:    8388608 kB\n"
               "Buffers:          102400 kB\nCached:          2097152 kB\nSwapCached:            0 kB\n");
    MemoryStatus m = process().memory();
    EXPECT_EQ(m.total_bytes, 17179869184ull);
    EXPECT_EQ(m.available_bytes, 8589934592ull);

    // Kernels before MemAvailable: free plus buffers plus page cache (not SwapCached).
    dir_.write("proc/meminfo",
               "MemTotal:       16777216 kB\nMemFree:         1048576 kB\nBuffers:          102400 kB\n"
               "Cached:          2097152 kB\nSwapCached:       999999 kB\n");
    m = process().memory();
    EXPECT_EQ(m.available_bytes, (1048576ull + 102400ull + 2097152ull) * 1024ull);

    const std::string unreadable = "OSError: " + (dir_ / "proc" / "meminfo").string() + " okunamadi";
    for (const std::string text : {"MemFree: 1 kB\n", "MemTotal: kB\n", "MemTotal: 0 kB\n", ""}) {
        dir_.write("proc/meminfo", text);
        EXPECT_EQ(testing::error_text([&] { process().memory(); }), unreadable) << text;
    }
    fs::remove(dir_ / "proc" / "meminfo");
    EXPECT_EQ(testing::error_text([&] { process().memory(); }), unreadable);
}

TEST_F(LinuxFactsTest, DesktopFolderFromTheUserDirsThenTheEnvironmentThenHome) {
    const fs::path home = dir_ / "home";
    // Nothing named: ~/Desktop, whether or not it exists.
    EXPECT_EQ(process().desktop_folder(), home / "Desktop");
    env_["XDG_DESKTOP_DIR"] = "/srv/masaustu";
    EXPECT_EQ(process().desktop_folder(), fs::path("/srv/masaustu"));
    // The user-dirs file wins, with $HOME expanded and the quotes taken off.
    dir_.write("home/.config/user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
               "XDG_DESKTOP_DIR=\"$HOME/Masa\xc3\xbcst\xc3\xbc\"\n");
    EXPECT_EQ(process().desktop_folder(), home / "Masa\xc3\xbcst\xc3\xbc");
    // XDG_CONFIG_HOME moves the file.
    dir_.write("cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=/data/desk\n");
    env_["XDG_CONFIG_HOME"] = (dir_ / "cfg").string();
    EXPECT_EQ(process().desktop_folder(), fs::path("/data/desk"));
}

TEST_F(LinuxFactsTest, DesktopFolderIsNeverRelative) {
    // A relative value is passed over for the next source.
    dir_.write("home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=Masaustu\n");
    env_["XDG_DESKTOP_DIR"] = "masa";
    EXPECT_EQ(process().desktop_folder(), dir_ / "home" / "Desktop");
    // Without a home, "$HOME/Desktop" would be "/Desktop" and ~/Desktop the
    // working folder's: an absolute value still counts, else an error.
    env_.erase("HOME");
    env_["XDG_DESKTOP_DIR"] = "$HOME/Desktop";
    EXPECT_EQ(testing::error_text([&] { process().desktop_folder(); }),
              "OSError: Masaustu klasoru bulunamadi: HOME tanimli degil");
    env_["XDG_DESKTOP_DIR"] = "/srv/masaustu";
    EXPECT_EQ(process().desktop_folder(), fs::path("/srv/masaustu"));
}

}  // namespace
}  // namespace zelto::platform::x11
