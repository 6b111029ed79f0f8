#pragma once
// Waits of the Qt tests, on the event loop of the test's thread:
//
//   ASSERT_TRUE(zelto::testing::until([&] { return panel->feed_log().size() == 1; }));
//   zelto::testing::outlast(30);  // every timer of 30 ms started before has fired
//   ASSERT_TRUE(zelto::testing::exposed(&window));  // shown on screen
//
// None of them judges the machine's speed: `until` waits for what must happen (its
// bound only ends a test that would hang), `outlast` for the chance of what
// must not happen, however late the timers fire.
#include <QtCore/qtestsupport_core.h>
#include <QtWidgets/qtestsupport_widgets.h>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "support/eventually.hpp"

namespace zelto::testing {

// Runs the event loop until `done` holds; whether it does within the bound.
template <class Done>
bool until(Done&& done) {
    return QTest::qWaitFor(done, static_cast<int>(kPatience.count()));
}

// Runs the event loop until the window is shown on screen, or is the active
// window; whether it is within the bound (Qt's own default, five seconds, is
// the machine's speed).
inline bool exposed(QWidget* window) {
    return QTest::qWaitForWindowExposed(window, static_cast<int>(kPatience.count()));
}
inline bool active(QWidget* window) { return QTest::qWaitForWindowActive(window, static_cast<int>(kPatience.count())); }

// Runs the event loop until a timer started now, due later than any timer of
// up to `ms` started before it (a coarse timer may fall due 5 % late), has
// fired: Qt fires timers in the order they fall due, so every one of those has
// fired by then too. Whether it did within the bound.
inline bool outlast(int ms) {
    bool fired = false;
    QTimer sentinel;
    sentinel.setSingleShot(true);
    sentinel.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sentinel, &QTimer::timeout, [&fired] { fired = true; });
    sentinel.start(ms + ms / 10 + 1);
    return until([&] { return fired; });
}

}  // namespace zelto::testing
