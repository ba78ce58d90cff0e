#include <QTimer>

#include "forms/Forms.h"

struct TTimer::Impl {
    QTimer timer;
    // Counts the switchings on: a tick posted under an earlier one is stale.
    unsigned run = 0;
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), impl_(new Impl) {
    impl_->timer.setTimerType(Qt::PreciseTimer);
    // Qt holds back a timer's next tick until its slot returns. The handler runs from a
    // posted event instead, so that ticks keep coming while it shows a box. A tick posted
    // before the timer was switched off, or off and on again, is dropped when it arrives.
    QObject::connect(&impl_->timer, &QTimer::timeout, &impl_->timer, [this] {
        const unsigned run = impl_->run;
        QMetaObject::invokeMethod(
            &impl_->timer,
            [this, run] {
                if (!enabled_ || run != impl_->run) return;
                if (OnTimer) Dispatch([this] { OnTimer(this); });
            },
            Qt::QueuedConnection);
    });
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool value) {
    if (value == enabled_ && value == impl_->timer.isActive()) return;
    enabled_ = value;
    if (!value) {
        impl_->timer.stop();
        return;
    }
    ++impl_->run;
    impl_->timer.start(static_cast<int>(Interval));
    if (!impl_->timer.isActive()) throw Exception("タイマーを取得できません");
}
