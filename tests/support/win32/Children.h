#pragma once
// Second processes for the Windows tests: a copy of the test program started with a job
// in its environment does that job before any test runs, and ends.
#include <windows.h>

#include <string>

namespace test_children {

// A copy that opens path without sharing, says so, and holds it until it is ended.
constexpr const char* kHoldFile = "NUMO_TEST_HOLD_FILE";
// A copy that claims the folder as a second start does; its exit code is the outcome.
constexpr const char* kAskHolder = "NUMO_TEST_ASK_HOLDER";
// A copy that claims the folder and listens, and holds it until it is ended.
constexpr const char* kClaimFolder = "NUMO_TEST_CLAIM_FOLDER";

// Exit codes of the copies.
enum Code : DWORD { kReady = 0, kHeld = 20, kForwarded = 21, kUnreachable = 22, kUnclaimed = 23, kFailed = 29 };

class Child {
public:
    // Starts a copy of this program with job=value (UTF-8) in its environment. A copy that
    // holds something is ready once started() says so (it waits up to 60 s).
    Child(const char* job, const std::string& value);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return started_; }
    // The copy's exit code once it ends by itself (waiting up to 60 s); kFailed if it did not.
    DWORD Wait();
    // Ends the copy at once, as a crash or the task manager would, and waits until it is gone.
    void Kill();

private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

}  // namespace test_children
