#pragma once
#include <windows.h>

namespace forms {

// A kernel handle, closed on every way out. Both INVALID_HANDLE_VALUE and null mean none.
class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool ok() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    // False when closing reports an error.
    bool Close() {
        bool closed = true;
        if (ok()) closed = CloseHandle(h_) != 0;
        h_ = nullptr;
        return closed;
    }
    void Reset(HANDLE h) {
        Close();
        h_ = h;
    }

private:
    HANDLE h_;
};

}  // namespace forms
