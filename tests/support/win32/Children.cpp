/*
 * Runs one program in two roles. In the parent, Child puts a job into the environment, starts a
 * copy of the running executable and takes the job out again. In the copy, the initializer of
 * kIsChild finds the job, does it and never reaches main. A copy that holds something signals an
 * event named after its process id, which the constructor waits for; one that only asks reports
 * through its exit code.
 */
#include "Children.h"

#include <cstdlib>
#include <string>

#include "GameFolderClaim.h"

namespace test_children {
namespace {

// The first call measures and the second converts. Empty or unconvertible input gives an empty
// string.
std::wstring Wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Variable(const char* name) {
    wchar_t buffer[4096];
    const DWORD n = GetEnvironmentVariableW(Wide(name).c_str(), buffer, 4096);
    // Unset, empty and too long (4096 or more) all read as empty, which means no such job.
    if (n == 0 || n >= 4096) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// The name of the event by which a copy says it holds what it was asked to.
std::wstring ReadyEvent(DWORD pid) { return L"Local\\numo-test-ready-" + std::to_wstring(pid); }

[[noreturn]] void HoldUntilKilled() {
    if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, ReadyEvent(GetCurrentProcessId()).c_str()))
        SetEvent(ready);
    for (;;) Sleep(INFINITE);
}

// Runs before main, in a copy that was given a job.
const bool kIsChild = [] {
    if (std::string path = Variable(kHoldFile); !path.empty()) {
        // Share mode 0 makes other opens fail while this handle lives. It is never closed here:
        // the end of the process releases it.
        HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) ExitProcess(kFailed);
        HoldUntilKilled();
    }
    if (std::string folder = Variable(kAskHolder); !folder.empty()) {
        forms::GameFolderClaim claim(folder, [] {});
        switch (claim.outcome()) {
            case forms::GameFolderClaim::Held: ExitProcess(kHeld);
            case forms::GameFolderClaim::Forwarded: ExitProcess(kForwarded);
            case forms::GameFolderClaim::Unreachable: ExitProcess(kUnreachable);
            case forms::GameFolderClaim::Unclaimed: ExitProcess(kUnclaimed);
        }
        ExitProcess(kFailed);
    }
    if (std::string folder = Variable(kClaimFolder); !folder.empty()) {
        static forms::GameFolderClaim claim(folder, [] {});
        // Exiting without the signal makes started() false in the parent.
        if (claim.outcome() != forms::GameFolderClaim::Held) ExitProcess(kFailed);
        HoldUntilKilled();
    }
    return false;
}();

}  // namespace

Child::Child(const char* job, const std::string& value) {
    wchar_t program[MAX_PATH];
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return;
    const std::wstring name = Wide(job);
    // The copy inherits this process's environment, so the job is set here just for the call.
    SetEnvironmentVariableW(name.c_str(), Wide(value).c_str());
    // The quotes keep a path with spaces in one piece. CreateProcessW may write into the command
    // line, so it gets a modifiable buffer.
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const bool created = CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &startup, &process_) != 0;
    // Cleared even when the start failed, or later copies would inherit this job as well.
    SetEnvironmentVariableW(name.c_str(), nullptr);
    if (!created) return;
    // The event exists before the copy runs, so that its signal cannot come too early.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ReadyEvent(process_.dwProcessId).c_str());
    ResumeThread(process_.hThread);
    // Without the event the copy runs on, but started() stays false; the destructor still ends it.
    if (!ready) return;
    HANDLE both[2] = {ready, process_.hProcess};
    // Only the event, at index 0, counts as started. A copy that ends first or 60 seconds without
    // a signal leave it false, as does a kAskHolder copy, which never signals.
    started_ = WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
    CloseHandle(ready);
}

Child::~Child() {
    // Must come first, as closing the handles would not end the copy.
    Kill();
    if (process_.hThread) CloseHandle(process_.hThread);
    if (process_.hProcess) CloseHandle(process_.hProcess);
    process_ = {};
}

DWORD Child::Wait() {
    if (!process_.hProcess || WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0) return kFailed;
    DWORD code = kFailed;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

void Child::Kill() {
    if (!process_.hProcess) return;
    DWORD code = 0;
    // A copy that has already ended keeps its own exit code.
    if (GetExitCodeProcess(process_.hProcess, &code) && code == STILL_ACTIVE) {
        TerminateProcess(process_.hProcess, kFailed);
        // TerminateProcess returns before the process is gone; the wait lets its files be released
        // before the test goes on.
        WaitForSingleObject(process_.hProcess, 60000);
    }
}

}  // namespace test_children
