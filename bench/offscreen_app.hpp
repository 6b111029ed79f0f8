#pragma once
// The benchmarks' Qt application, dark as the panel and on the offscreen
// platform unless QT_QPA_PLATFORM names another. It is made once and never
// destroyed: at exit Qt's own globals go first, and a static application's
// destructor after them crashes the program.
#include <QApplication>

#include "ui/kit/theme.hpp"

namespace zelto::bench {

inline QApplication& offscreen_app() {
    static QApplication* app = [] {
        static int argc = 1;
        static char name[] = "zelto_bench";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        ui::apply_dark(*a);
        return a;
    }();
    return *app;
}

}  // namespace zelto::bench
