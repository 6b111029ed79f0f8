#include "ui/panel/panel_app.hpp"

#include <cstdlib>
#include <vector>

#include <QApplication>

#include "base/errors.hpp"
#include "ui/kit/theme.hpp"
#include "ui/panel/panel.hpp"

namespace zelto::ui {

namespace {

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

class PanelApp final : public app::App {
public:
    PanelApp(const core::Config& cfg, const app::PanelStart& start, platform::Platform& os, const std::string& program,
             const SourceFactory& make_source)
        : name_(program.begin(), program.end()) {
        name_.push_back('\0');
        argv_[0] = name_.data();
        argv_[1] = nullptr;
        qt_ = std::make_unique<QApplication>(argc_, argv_);
        apply_dark(*qt_);
        source_ = make_source(cfg, start);
        panel_ = std::make_unique<Panel>(cfg, *source_, os, Panel::Options{start.demo, start.lang, !start.video});
    }

    ~PanelApp() override {
        panel_.reset();
        source_.reset();
    }

    void mainloop() override {
        panel_->show();
        QApplication::exec();
    }

private:
    // Qt keeps a reference to the count and the arguments for its lifetime.
    int argc_ = 1;
    std::vector<char> name_;
    char* argv_[2]{};
    std::unique_ptr<QApplication> qt_;
    std::unique_ptr<Source> source_;
    std::unique_ptr<Panel> panel_;
};

}  // namespace

void require_display(std::string_view platform_name) {
    if (platform_name != "x11") return;
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM")) return;
    throw RuntimeError("Ekran bulunamadi: DISPLAY ayarli degil. Masaustu olmadan 'xvfb-run -a' ile calistirin.");
}

std::unique_ptr<app::App> open_panel(const core::Config& cfg, const app::PanelStart& start, platform::Platform& os,
                                     const std::string& program, const SourceFactory& make_source) {
    require_display(os.name());
    return std::make_unique<PanelApp>(cfg, start, os, program, make_source);
}

}  // namespace zelto::ui
