// Process facts and settings of the Windows backend, and the resources that a
// Windows build of the program carries.
#include <gtest/gtest.h>

#include <objidl.h>
#include <shlobj.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/process.hpp"
#include "platform/win32/util.hpp"
#include "platform/win32/windows.hpp"
#include "test_window.hpp"

namespace zelto::platform::win32 {
namespace {

using testing::eventually;

// Whether this system knows the per-monitor-v2 awareness context (Windows 10
// 1703 on). Wine 8 does not: it refuses the context and runs every process
// per-monitor aware, which reads "per-monitor".
bool knows_per_monitor_v2() {
    const auto awareness = system_fn<int(WINAPI*)(void*)>(L"user32.dll", "GetAwarenessFromDpiAwarenessContext");
    return awareness && awareness(reinterpret_cast<void*>(static_cast<std::intptr_t>(-4))) != -1;
}

// Runs first in this program, before any window exists, as start-up does.
TEST(DpiAwarenessTest, AsksForPerMonitorV2AndReadsBackWhatTheSystemGranted) {
    Win32Process process;
    process.set_dpi_awareness();
    const std::string granted = knows_per_monitor_v2() ? "per-monitor-v2" : "per-monitor";
    EXPECT_EQ(process.dpi_awareness(), granted);
    // The mode can be set once: a second ask fails quietly and the mode stays.
    process.set_dpi_awareness();
    EXPECT_EQ(process.dpi_awareness(), granted);
    std::string on_other_thread;
    std::thread([&] { on_other_thread = process.dpi_awareness(); }).join();
    EXPECT_EQ(on_other_thread, granted);
}

TEST(ProcessTest, TheNativeDesktopOfAWindowsBuildIsThisBackend) {
    Platform& os = native();
    EXPECT_EQ(os.name(), "win32");
    EXPECT_EQ(&os, &native());
    EXPECT_EQ(os.capture().backend_name(CaptureKind::first), "dxgi");
    EXPECT_EQ(os.process().process_id(), static_cast<std::int64_t>(GetCurrentProcessId()));
}

TEST(ProcessTest, AnswersTheRightsLanguageAndIdentityQuestions) {
    Win32Process process;
    // Wine runs programs with administrator rights.
    EXPECT_TRUE(process.is_admin());
    const auto language = process.ui_language();
    ASSERT_TRUE(language.has_value());
    EXPECT_GT(*language, 0);
    EXPECT_TRUE(process.set_app_id("plumvaret.ZeltoPro"));
    EXPECT_EQ(process.process_id(), static_cast<std::int64_t>(GetCurrentProcessId()));
    process.error_beep();
}

TEST(ProcessTest, ReadsTheSystemFacts) {
    Win32Process process;
    EXPECT_FALSE(process.processor_name().empty());
    EXPECT_GE(process.logical_processors(), 1u);
    const MemoryStatus memory = process.memory();
    EXPECT_GT(memory.total_bytes, 0u);
    EXPECT_GT(memory.available_bytes, 0u);
    EXPECT_LE(memory.available_bytes, memory.total_bytes);

    const OsVersion os = process.os_version();
    EXPECT_EQ(os.description.rfind("Windows ", 0), 0u) << os.description;
    // major.minor.build, and the build is in the description too.
    const auto first = os.version.find('.');
    const auto second = os.version.find('.', first + 1);
    ASSERT_NE(second, std::string::npos) << os.version;
    const std::string build = os.version.substr(second + 1);
    EXPECT_FALSE(build.empty());
    EXPECT_NE(os.description.find("build " + build), std::string::npos) << os.description;
}

// Counts the COM task allocations that are still live, to see that every
// string the shell hands out is freed. COM interfaces have no virtual
// destructor by design; the counter is never deleted through one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TaskAllocationCounter final : public IMallocSpy {
public:
    TaskAllocationCounter() { registered_ = SUCCEEDED(CoRegisterMallocSpy(this)); }
    ~TaskAllocationCounter() {
        if (registered_) CoRevokeMallocSpy();
    }
    bool registered() const { return registered_; }
    long live() const { return live_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
            *out = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* p) override {
        if (p) ++live_;
        return p;
    }
    void* STDMETHODCALLTYPE PreFree(void* p, BOOL spied) override {
        if (p && spied) --live_;
        return p;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* p, SIZE_T size, void** out, BOOL) override {
        *out = p;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* p, BOOL) override { return p; }
    void* STDMETHODCALLTYPE PreGetSize(void* p, BOOL) override { return p; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* p, BOOL) override { return p; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

private:
    bool registered_ = false;
    long live_ = 0;
};
#pragma GCC diagnostic pop

TEST(ProcessTest, TheDesktopIsTheShellsKnownFolderAndItsStringIsFreed) {
    Win32Process process;
    const auto known = known_folder(FOLDERID_Desktop);
    ASSERT_TRUE(known.has_value());
    EXPECT_EQ(process.desktop_folder(), *known);
    EXPECT_TRUE(known->is_absolute()) << known->string();
    EXPECT_EQ(known->filename(), "Desktop") << known->string();

    // An id the shell does not know gives nothing, so the home folder's
    // "Desktop" is used; both paths free what the shell allocated.
    const GUID unknown = {0x6d1c7f5e, 0x1b0a, 0x4a57, {0x9b, 0x2e, 0x51, 0x0c, 0x7a, 0x33, 0x84, 0x19}};
    TaskAllocationCounter counter;
    ASSERT_TRUE(counter.registered());
    EXPECT_EQ(known_folder(FOLDERID_Desktop), known);
    EXPECT_EQ(known_folder(unknown), std::nullopt);
    (void)process.desktop_folder();
    EXPECT_EQ(counter.live(), 0);
}

TEST(ProcessTest, TheHomeFolderComesFromTheProfileThenTheHomeDriveAndPath) {
    struct Saved {
        const wchar_t* name;
        std::wstring value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const wchar_t* name : {L"USERPROFILE", L"HOMEDRIVE", L"HOMEPATH"}) {
        wchar_t buffer[1024];
        const DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
        saved.push_back({name, std::wstring(buffer, n), n > 0});
    }
    SetEnvironmentVariableW(L"USERPROFILE", L"C:\\users\\profil");
    SetEnvironmentVariableW(L"HOMEDRIVE", L"D:");
    SetEnvironmentVariableW(L"HOMEPATH", L"\\ev");
    EXPECT_EQ(home_folder(), std::filesystem::path(L"C:\\users\\profil"));
    SetEnvironmentVariableW(L"USERPROFILE", nullptr);
    EXPECT_EQ(home_folder(), std::filesystem::path(L"D:\\ev"));
    SetEnvironmentVariableW(L"HOMEPATH", nullptr);
    EXPECT_THROW(home_folder(), OsError);
    for (const auto& s : saved) SetEnvironmentVariableW(s.name, s.set ? s.value.c_str() : nullptr);
}

// Finds the message box of this process by its caption and presses its button.
void press_ok_of(const std::wstring& caption, std::atomic<bool>& pressed) {
    eventually([&] {
        HWND box = FindWindowW(L"#32770", caption.c_str());
        if (!box) return false;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        pressed = true;
        return true;
    });
}

TEST(ProcessTest, ShowsAMessageBoxWithUnicodeTextUntilItIsAnswered) {
    Win32Process process;
    std::atomic<bool> pressed{false};
    const std::string caption = "Zelto Pro oz-test: TAMAM \xC3\x9C";  // "Ü" in UTF-8
    std::thread answer([&] { press_ok_of(to_wide(caption), pressed); });
    process.message_box("TAMAM  Monitorler: Ekran 1", caption, MessageIcon::information);
    answer.join();
    EXPECT_TRUE(pressed);
}

// The resources of a Windows build of the program, read from a program that
// carries them without running it.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryExW(testing::wine_path(ZELTO_RESOURCE_PROBE).c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << error_text(GetLastError());
    }
    void TearDown() override {
        if (module) FreeLibrary(module);
    }
    std::string resource(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = FindResourceW(module, name, type);
        if (!found) return {};
        HGLOBAL loaded = LoadResource(module, found);
        const auto* data = static_cast<const char*>(LockResource(loaded));
        return std::string(data, SizeofResource(module, found));
    }

    HMODULE module = nullptr;
};

TEST_F(ResourcesTest, TheManifestAsksForAdministratorLongPathsAndCommonControls6WithoutDpiAwareness) {
    const std::string manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("level=\"requireAdministrator\" uiAccess=\"false\""), std::string::npos);
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"),
              std::string::npos);
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    for (const char* os : {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                           "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
                           "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
        EXPECT_NE(manifest.find(os), std::string::npos) << os;
    // The process switches itself to per-monitor-v2 at run time.
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
}

TEST_F(ResourcesTest, TheIconHoldsTheUsualSizes) {
    HICON small = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, 0));
    HICON large = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 256, 256, 0));
    EXPECT_NE(small, nullptr);
    EXPECT_NE(large, nullptr);
    for (HICON icon : {small, large}) {
        if (!icon) continue;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        GetObjectW(info.hbmColor, sizeof bm, &bm);
        EXPECT_TRUE(bm.bmWidth == 16 || bm.bmWidth == 256) << bm.bmWidth;
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

}  // namespace
}  // namespace zelto::platform::win32
