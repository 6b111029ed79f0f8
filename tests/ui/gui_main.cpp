// The main of the Qt tests: one QApplication on the offscreen platform (unless
// the environment names another), dressed in the program's dark theme.
#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include "ui/theme.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef ZELTO_QT_SCALE_FACTOR
    qputenv("QT_SCALE_FACTOR", ZELTO_QT_SCALE_FACTOR);
#endif
    QApplication app(argc, argv);
    zelto::ui::apply_dark(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
