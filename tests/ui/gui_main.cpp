// The main of the Qt tests: one QApplication on the offscreen platform (unless
// the environment names another), dressed in the program's dark theme, with
// every locale key checked against the table of the language it is shown in.
#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "ui/kit/theme.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef ZELTO_QT_SCALE_FACTOR
    qputenv("QT_SCALE_FACTOR", ZELTO_QT_SCALE_FACTOR);
#endif
    QApplication app(argc, argv);
    zelto::ui::apply_dark(app);
    ::testing::InitGoogleTest(&argc, argv);
    // A key missing from the table of the language it is shown in would hide
    // behind the Turkish fallback on screen; here it fails the test.
    zelto::core::i18n::catalog().set_missing_key_observer([](const std::string& code, const std::string& key) {
        ADD_FAILURE() << "locale key \"" << key << "\" missing from the " << code << " table";
    });
    return RUN_ALL_TESTS();
}
