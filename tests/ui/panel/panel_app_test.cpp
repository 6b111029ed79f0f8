// The entry's view of the panel: no display is a clear error, not Qt's abort.
#include <cstdlib>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "ui/panel/panel_app.hpp"

namespace zelto::ui {
namespace {

class SavedEnv {
public:
    explicit SavedEnv(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) value_ = v;
        unsetenv(name);
    }
    ~SavedEnv() {
        if (value_) setenv(name_, value_->c_str(), 1);
    }
    SavedEnv(const SavedEnv&) = delete;
    SavedEnv& operator=(const SavedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> value_;
};

TEST(PanelAppTest, WithoutAnyDisplayVariableTheX11PanelRefusesClearly) {
    SavedEnv display("DISPLAY");
    SavedEnv wayland("WAYLAND_DISPLAY");
    SavedEnv qpa("QT_QPA_PLATFORM");
    try {
        require_display("x11");
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("xvfb-run -a"), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(require_display("win32"));
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_NO_THROW(require_display("x11"));
    unsetenv("QT_QPA_PLATFORM");
    setenv("DISPLAY", ":99", 1);
    EXPECT_NO_THROW(require_display("x11"));
    unsetenv("DISPLAY");
}

}  // namespace
}  // namespace zelto::ui
