#include "ui/panel/panel_app.hpp"

#include <cstdlib>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QSocketNotifier>

#include "base/errors.hpp"
#include "platform/os_error.hpp"
#include "platform/stop_signals.hpp"
#include "ui/kit/guard.hpp"
#include "ui/kit/loggers.hpp"
#include "ui/kit/theme.hpp"
#include "ui/panel/panel.hpp"

namespace zelto::ui {

namespace {

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// When the system ends the program (a stop signal, the end of the user's
// session) or the event loop ends with the window still open, the panel is
// closed as by its close button: the source ends the session, which is
// recorded in the history, and the event loop returns.
class PanelApp final : public app::App, private QAbstractNativeEventFilter {
public:
    PanelApp(const core::Config& cfg, const app::PanelStart& start, platform::Platform& os, const std::string& program,
             const SourceFactory& make_source)
        : name_(program.begin(), program.end()) {
        name_.push_back('\0');
        argv_[0] = name_.data();
        argv_[1] = nullptr;
        qt_ = std::make_unique<QApplication>(argc_, argv_);
        apply_dark(*qt_);
        watch_the_system();
        source_ = make_source(cfg, start);
        panel_ = std::make_unique<Panel>(cfg, *source_, os, Panel::Options{start.demo, start.lang, !start.video});
    }

    ~PanelApp() override {
        qt_->removeNativeEventFilter(this);
        notifier_.reset();
        panel_.reset();
        source_.reset();
    }

    void mainloop() override {
        panel_->show();
        QApplication::exec();
    }

private:
    void watch_the_system() {
        try {
            signals_ = std::make_unique<platform::StopSignals>();
        } catch (const platform::OsError& e) {
            // The program still runs; only a signal then ends it at once.
            panel_log().warning(std::string("Kapatma sinyalleri dinlenemiyor: ") + e.what());
        }
        if (signals_) {
            if (const std::optional<int> fd = signals_->wake_fd()) {
                notifier_ = std::make_unique<QSocketNotifier>(*fd, QSocketNotifier::Read);
                QObject::connect(notifier_.get(), &QSocketNotifier::activated, qt_.get(),
                                 guarded("stop signal", [this] { stop_signal(); }));
            }
        }
        qt_->installNativeEventFilter(this);
        QObject::connect(qt_.get(), &QCoreApplication::aboutToQuit, qt_.get(), guarded("quit", [this] {
                             close_panel("Uygulama kapaniyor (panel acik): panel kapatiliyor");
                         }));
    }

    void stop_signal() {
        std::string names;
        for (const std::string& name : signals_->take()) names += (names.empty() ? "" : ", ") + name;
        if (names.empty()) return;
        close_panel("Kapatma sinyali alindi (" + names + "): panel kapatiliyor");
    }

    // Windows ends the process soon after WM_ENDSESSION returns: the session
    // is closed and recorded before it does. The message then goes on to Qt.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "windows_generic_MSG" && platform::session_ending(message))
            run_guarded("session end", [this] { close_panel("Windows oturumu kapaniyor: panel kapatiliyor"); });
        return false;
    }

    void close_panel(const std::string& line) {
        if (!panel_ || !panel_->isVisible()) return;
        panel_log().warning(line);
        // A question the panel waits on is cancelled, so that the command that
        // asked it returns without acting.
        for (int i = 0; i < 8; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == panel_.get() || !modal->close()) break;
        }
        panel_->close();
    }

    // Qt keeps a reference to the count and the arguments for its lifetime.
    int argc_ = 1;
    std::vector<char> name_;
    char* argv_[2]{};
    std::unique_ptr<QApplication> qt_;
    std::unique_ptr<platform::StopSignals> signals_;
    std::unique_ptr<QSocketNotifier> notifier_;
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
