// The form library's timers: when they tick, and that no tick outlives a switch-off.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>

#include "forms/Forms.h"

namespace {

TEST(Timer, TickOnlyOnceSwitchedOnAndStopWhenSwitchedOff) {
    TApplication app;
    TTimer timer(nullptr);
    timer.SetEnabledAtDesign(false);
    timer.Interval = 20;
    int ticks = 0;
    timer.OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, &timer);
        ++ticks;
    };
    QTest::qWait(60);
    EXPECT_EQ(ticks, 0);
    timer.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 2000));
    timer.SetEnabled(false);
    int stoppedAt = ticks;
    QTest::qWait(60);
    EXPECT_EQ(ticks, stoppedAt);
}

// A tick that fell due just before the timer was switched off must not arrive after it,
// nor after the timer was switched straight back on: the next one is an interval away.
TEST(Timer, NoTickFromBeforeASwitchOffArrivesLater) {
    TApplication app;
    TTimer timer(nullptr);
    timer.SetEnabledAtDesign(false);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) { ++ticks; };
    for (bool backOn : {false, true}) {
        int late = 0;
        for (int round = 0; round < 100; ++round) {
            timer.Interval = 1;
            timer.SetEnabled(true);
            QTest::qSleep(3);  // due
            QCoreApplication::processEvents();
            timer.SetEnabled(false);
            if (backOn) {
                timer.Interval = 1000;
                timer.SetEnabled(true);
            }
            int at = ticks;
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            late += ticks != at;
            timer.SetEnabled(false);
        }
        EXPECT_EQ(late, 0) << (backOn ? "switched off and on again" : "switched off");
    }
}

}  // namespace
