#include <QTimer>

#include "forms/Forms.h"

struct TTimer::Impl {
    QTimer timer;
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), impl_(new Impl) {
    impl_->timer.setTimerType(Qt::PreciseTimer);
    // Qt holds back a timer's next tick until its slot returns. The handler runs from a
    // posted event instead, so that ticks keep coming while it shows a box.
    QObject::connect(&impl_->timer, &QTimer::timeout, &impl_->timer, [this] {
        QMetaObject::invokeMethod(
            &impl_->timer, [this] {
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
    impl_->timer.start(static_cast<int>(Interval));
    if (!impl_->timer.isActive()) throw Exception("タイマーを取得できません");
}
