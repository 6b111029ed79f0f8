// The demo panel as "zeltopro.exe --demo --lang tr" opens it, on the Windows
// desktop itself (Wine on a 1920x1080 Xvfb screen, Qt's "windows" platform and
// the DLLs of the package folder): START through its confirmation, the
// scripted run until the desktop shows it, the window grabbed from the screen
// to <build>/screenshots/demo_panel_wine.png (the confirmation beside it),
// then closed the way the user closes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMessageLogContext>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QTimer>

#include "core/config.hpp"
#include "core/display.hpp"
#include "core/i18n.hpp"
#include "core/values.hpp"
#include "platform/platform.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/test_config.hpp"
#include "ui/area/minimap.hpp"
#include "ui/kit/fixedwin.hpp"
#include "ui/kit/theme.hpp"
#include "ui/panel/panel.hpp"
#include "ui/panel/panel_app.hpp"
#include "ui/panel/panel_size.hpp"
#include "ui/panel/panel_text.hpp"
#include "ui/sources/demo.hpp"

namespace zelto::ui {
namespace {

namespace fs = std::filesystem;

const fs::path kBuild(ZELTO_BINARY_DIR);

// Ends a run that hangs (a dialog that never came, a window that never
// closed): longer than the waits it holds, the run's showing among them.
constexpr int kWatchdogMs = 90000;
// How often the desktop is looked at for the running demo.
constexpr int kLookMs = 100;
// The pill of a running demo, and the palette colours its picture shows: the
// backgrounds, the cards, the text and the running pill's fill.
const std::string kRunningPill = "●  ÇALIŞIYOR";
const char* const kRunColours[] = {"BG", "SURFACE", "TEXT", "GREEN_BG"};

// Every picture of this program goes next to the Linux build's ones, under the build folder.
fs::path save_png(const QPixmap& picture, const std::string& name) {
    const fs::path dir = kBuild / "screenshots";
    fs::create_directories(dir);
    const fs::path file = dir / (name + ".png");
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
    return file;
}

// What a picture shows of the palette: the palette names whose colour covers
// at least one pixel, and how many colours it has in all.
struct ColourUse {
    std::set<std::string> palette;
    std::size_t distinct = 0;
};

ColourUse colour_use(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, std::string> names;
    for (const auto& [name, hex] : PALETTE) names.emplace(qcolor(hex).rgb(), std::string(name));
    std::set<QRgb> seen;
    ColourUse use;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            if (!seen.insert(pixel).second) continue;
            if (const auto it = names.find(pixel); it != names.end()) use.palette.insert(it->second);
        }
    use.distinct = seen.size();
    return use;
}

// Whether a picture shows the running demo: every colour of it, among the
// shades of drawn text.
bool shows_the_run(const ColourUse& use) {
    return use.distinct >= 50 && std::all_of(std::begin(kRunColours), std::end(kRunColours),
                                             [&](const char* c) { return use.palette.count(c); });
}

// Qt's own warnings while it lives (a plugin, font or window problem under Wine).
class QtWarnings {
public:
    QtWarnings() { previous_ = qInstallMessageHandler(&QtWarnings::handle); }
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    static std::vector<std::string>& messages() {
        static std::vector<std::string> seen;
        return seen;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg) return;
        // Wine's known limit: no per-monitor-v2 DPI mode, so Qt cannot ask for
        // it nor for the frame's DPI scaling that comes with it.
        for (const char* wine_limit : {"SetProcessDpiAwarenessContext(", "EnableNonClientDpiScaling("})
            if (text.startsWith(QLatin1String(wine_limit))) return;
        messages().push_back(text.toStdString());
    }

    QtMessageHandler previous_ = nullptr;
};

// What the run saw, checked once the window closed.
struct Seen {
    std::string pill_before;
    std::string confirm_title;
    std::string pill_running;
    bool mapped = false;  // the minimap showed the run's map
    std::string title;
    std::string native_title;
    Box native_client;
    QImage picture;
    bool timed_out = false;
};

TEST(DemoPanelOnWindows, StartsRunsIsGrabbedAndCloses) {
    // Qt's plugins (platforms/qwindows.dll) come from the package folder, as
    // beside the shipped program; the test's environment finds its DLLs there.
    const fs::path package = kBuild / "package";
    ASSERT_TRUE(fs::exists(package / "platforms" / "qwindows.dll")) << "no package folder: " << package;
    QCoreApplication::addLibraryPath(QString::fromStdString(package.string()));

    testing::LogCapture log;
    QtWarnings qt_warnings;
    platform::Platform& os = platform::native();
    const core::Config cfg = testing::test_config();
    core::i18n::load(cfg);
    core::i18n::set_language("tr");

    DemoSource* demo = nullptr;
    const app::PanelStart start{true, false, std::string("tr")};
    std::unique_ptr<app::App> app =
        open_panel(cfg, start, os, "zeltopro", [&demo](const core::Config&, const app::PanelStart& how) {
            // As the program makes it, with a fixed seed so the picture repeats.
            auto source = std::make_unique<DemoSource>(7, !how.video);
            demo = source.get();
            return source;
        });
    ASSERT_NE(demo, nullptr);
    ASSERT_EQ(QGuiApplication::platformName(), "windows");

    QPointer<Panel> panel;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Panel*>(top)) panel = found;
    ASSERT_NE(panel, nullptr);

    Seen seen;
    // START's confirmation is answered as the user would: its picture, then OK.
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog == panel.data()) return;
        auto* ok = dialog->findChild<QPushButton*>("ok");
        if (ok == nullptr) return;
        answer.stop();
        seen.confirm_title = dialog->windowTitle().toStdString();
        save_png(dialog->grab(), "demo_panel_confirm_wine");
        ok->click();
    });

    // START once the first refresh has drawn the pill (a loaded machine can
    // take longer than any fixed wait to show the window).
    QTimer first_render;
    first_render.setInterval(50);
    QTimer running;
    running.setInterval(kLookMs);
    QElapsedTimer since_start;
    QObject::connect(&first_render, &QTimer::timeout, panel, [&] {
        if (panel->widgets().pill->text().isEmpty()) return;
        first_render.stop();
        seen.pill_before = panel->widgets().pill->text().toStdString();
        answer.start();
        // Runs the dialog in its own event loop; back here once it closed.
        panel->widgets().btn_start->click();
        since_start.start();
        running.start();
    });
    // The run shows once its first steps have drawn the minimap, the panel's
    // refresh has drawn them and the desktop has the new pixels, each as soon
    // as the machine gets to it: looked at until all are there, within the
    // shared bound.
    QObject::connect(&running, &QTimer::timeout, panel, [&] {
        seen.pill_running = panel->widgets().pill->text().toStdString();
        seen.mapped = panel->widgets().minimap->last().has_value();
        // What the desktop shows, not what Qt would paint.
        const QPixmap shot = panel->screen()->grabWindow(panel->winId());
        seen.picture = shot.toImage();
        const bool shown = seen.pill_running == kRunningPill && seen.mapped && shows_the_run(colour_use(seen.picture));
        if (!shown && since_start.elapsed() < zelto::testing::kPatience.count()) return;
        running.stop();
        seen.title = panel->windowTitle().toStdString();
        seen.native_title = os.windows().title(panel->winId());
        seen.native_client = os.windows().client_rect(panel->winId());
        save_png(shot, "demo_panel_wine");
        // The title bar's close button takes this path too.
        panel->close();
    });
    first_render.start();
    QTimer::singleShot(kWatchdogMs, [&] {
        seen.timed_out = true;
        answer.stop();
        first_render.stop();
        running.stop();
        if (QWidget* dialog = QApplication::activeModalWidget(); dialog != nullptr && dialog != panel.data())
            dialog->close();
        if (panel) panel->close();
        QApplication::quit();
    });
    app->mainloop();

    ASSERT_FALSE(seen.timed_out) << log.dump();
    EXPECT_EQ(seen.pill_before, "●  DURDU");
    EXPECT_FALSE(seen.confirm_title.empty());
    EXPECT_EQ(seen.pill_running, kRunningPill);
    EXPECT_TRUE(seen.mapped);

    const core::Section names(cfg, "panel");
    const std::string title = window_title(names.text("app_name"), names.text("version"), true);
    EXPECT_EQ(seen.title, title);
    EXPECT_EQ(seen.native_title, title);

    // The size group of this desktop's monitors, at its DPI.
    const std::vector<core::Monitor> monitors = core::list_monitors(os);
    const SizeGroup group = choose_size(SizeRules::from_config(cfg), monitors);
    const Size client = client_size(Size{group.w, group.h}, start_dpi(start_monitor(monitors)));
    EXPECT_EQ((Size{seen.native_client.width(), seen.native_client.height()}), client);
    EXPECT_EQ((Size{seen.picture.width(), seen.picture.height()}), client);

    // Not blank: the backgrounds, the cards, the text and the running pill's
    // fill, among the shades of drawn text.
    const ColourUse use = colour_use(seen.picture);
    for (const char* name : kRunColours) EXPECT_TRUE(use.palette.count(name)) << name << " missing from the picture";
    EXPECT_GE(use.distinct, 50u);

    // Closing ended the run through the source.
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(demo->snapshot().running);
    for (const testing::CapturedRecord& record : log.records()) {
        EXPECT_TRUE(record.trace.empty()) << record.message << "\n" << record.trace;
        EXPECT_LT(record.level, core::Level::Error) << record.message;
    }
    EXPECT_EQ(QtWarnings::messages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zelto::ui
