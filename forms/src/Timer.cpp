#include <QTimer>

#include "forms/Forms.h"

struct TTimer::Impl {
    QTimer timer;
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), impl_(new Impl) {
    impl_->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&impl_->timer, &QTimer::timeout, [this] {
        if (OnTimer) Dispatch([this] { OnTimer(this); });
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
