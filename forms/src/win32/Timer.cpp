#include <windows.h>

#include <map>

#include "Win32.h"
#include "forms/Forms.h"

namespace {

// The timers by the id their current run was given: a new id each time one is switched
// on, so that a tick of an earlier run that is still queued finds no timer.
std::map<UINT_PTR, TTimer*>& Running() {
    static std::map<UINT_PTR, TTimer*> running;
    return running;
}

}  // namespace

struct TTimer::Impl {
    UINT_PTR id = 0;
};

namespace forms {

void TimerTick(UINT_PTR id) {
    auto found = Running().find(id);
    if (found == Running().end()) return;
    TTimer* timer = found->second;
    // The system's timer keeps ticking while the handler shows a box; the box's own message
    // loop delivers those ticks.
    if (timer->Enabled() && timer->OnTimer) Dispatch([timer] { timer->OnTimer(timer); });
}

}  // namespace forms

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), impl_(new Impl) {}

TTimer::~TTimer() {
    if (impl_->id) {
        KillTimer(forms::ThreadWindow(), impl_->id);
        Running().erase(impl_->id);
    }
}

void TTimer::SetEnabled(bool value) {
    if (value == enabled_ && value == (impl_->id != 0)) return;
    enabled_ = value;
    HWND window = forms::ThreadWindow();
    if (impl_->id) {
        KillTimer(window, impl_->id);
        Running().erase(impl_->id);
        impl_->id = 0;
    }
    if (!value) return;
    static UINT_PTR next = 0;
    const UINT_PTR id = ++next;
    if (!window || !SetTimer(window, id, Interval, nullptr)) throw Exception("タイマーを取得できません");
    impl_->id = id;
    Running()[id] = this;
}
