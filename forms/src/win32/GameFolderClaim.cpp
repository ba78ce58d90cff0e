#include "GameFolderClaim.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include "Handle.h"
#include "UserSid.h"
#include "forms/FolderClaim.h"

namespace forms {

const char kAlreadyRunningMessage[] = "このフォルダーでは ぬも がもう動いています";

namespace {

// The answer a running copy gives once it has taken the request to come forward.
constexpr char kComingForward = '1';

std::wstring PipeName(const std::string& name) { return L"\\\\.\\pipe\\" + std::wstring(name.begin(), name.end()); }

// Waits for an overlapped operation on h up to ms; false when it failed or did not end.
bool Finish(HANDLE h, OVERLAPPED& o, DWORD ms, DWORD& bytes) {
    if (WaitForSingleObject(o.hEvent, ms) != WAIT_OBJECT_0) {
        CancelIo(h);
        GetOverlappedResult(h, &o, &bytes, TRUE);
        return false;
    }
    return GetOverlappedResult(h, &o, &bytes, FALSE) != 0;
}

// Asks the copy that holds the folder to come to the front; false when it cannot be
// reached, is another user's, or does not answer in time (it is stuck).
bool AskToComeForward(const std::string& name) {
    using Clock = std::chrono::steady_clock;
    const std::wstring pipe = PipeName(name);
    // The holder begins to listen a moment after it has claimed the folder.
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    Handle holder;
    for (;;) {
        // Identification only: the holder may learn who asks, never act as this user.
        holder.Reset(CreateFileW(pipe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (holder.ok()) break;
        if (Clock::now() >= giveUp) return false;
        if (GetLastError() == ERROR_PIPE_BUSY)
            WaitNamedPipeW(pipe.c_str(), 200);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(holder.get(), &pid) || !IsThisUsersProcess(pid)) return false;
    // Only the program in front may hand the front on: this one, just started, may.
    AllowSetForegroundWindow(pid);
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.ok()) return false;
    OVERLAPPED o{};
    o.hEvent = event.get();
    char answer = 0;
    DWORD got = 0;
    if (!ReadFile(holder.get(), &answer, 1, &got, &o)) {
        if (GetLastError() != ERROR_IO_PENDING || !Finish(holder.get(), o, 5000, got)) return false;
    }
    return got == 1 && answer == kComingForward;
}

}  // namespace

struct GameFolderClaim::Listener {
    std::wstring pipe;
    Handle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    Handle server;
    std::function<void()> comeForward;
    std::thread thread;

    ~Listener() {
        if (thread.joinable()) {
            SetEvent(stop.get());
            thread.join();
        }
    }

    // One instance, this user's alone, and only for this machine. Made before the thread
    // starts, so that it exists as soon as the claim is held.
    bool Open() {
        OwnerOnly security;
        server.Reset(CreateNamedPipeW(pipe.c_str(),
                                      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                      16, 16, 0, security.get()));
        return stop.ok() && server.ok();
    }

    // Waits for o or for the stop; false on the stop or a failure.
    bool Wait(OVERLAPPED& o, DWORD ms) {
        HANDLE both[2] = {o.hEvent, stop.get()};
        const DWORD woke = WaitForMultipleObjects(2, both, FALSE, ms);
        if (woke == WAIT_OBJECT_0) return true;
        DWORD ignored;
        CancelIo(server.get());
        GetOverlappedResult(server.get(), &o, &ignored, TRUE);
        return false;
    }

    void Serve() {
        Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event.ok()) return;
        for (;;) {
            if (WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0) return;
            OVERLAPPED o{};
            o.hEvent = event.get();
            ResetEvent(event.get());
            if (!ConnectNamedPipe(server.get(), &o)) {
                const DWORD error = GetLastError();
                if (error == ERROR_IO_PENDING) {
                    if (!Wait(o, INFINITE)) return;
                } else if (error != ERROR_PIPE_CONNECTED) {
                    return;
                }
            }
            ULONG pid = 0;
            // Another user is not answered: it can neither raise this game nor learn it runs.
            if (GetNamedPipeClientProcessId(server.get(), &pid) && IsThisUsersProcess(pid)) {
                comeForward();
                OVERLAPPED w{};
                w.hEvent = event.get();
                ResetEvent(event.get());
                DWORD wrote = 0;
                if (WriteFile(server.get(), &kComingForward, 1, &wrote, &w) || GetLastError() == ERROR_IO_PENDING) {
                    // Disconnecting throws away what the asker has not read yet: wait until it
                    // has hung up (its read ends ours), a little while at most.
                    if (Wait(w, 2000)) {
                        char none;
                        OVERLAPPED r{};
                        r.hEvent = event.get();
                        ResetEvent(event.get());
                        DWORD got = 0;
                        if (!ReadFile(server.get(), &none, 1, &got, &r) && GetLastError() == ERROR_IO_PENDING)
                            Wait(r, 2000);
                    }
                }
            }
            DisconnectNamedPipe(server.get());
        }
    }
};

GameFolderClaim::GameFolderClaim(const std::string& folder, std::function<void()> comeForward)
    : claim_(std::make_unique<FolderClaim>(folder)) {
    switch (claim_->state()) {
        case FolderClaim::Unknown: outcome_ = Unclaimed; break;
        case FolderClaim::Taken:
            outcome_ = AskToComeForward(claim_->Name()) ? Forwarded : Unreachable;
            claim_.reset();
            break;
        case FolderClaim::Held: {
            outcome_ = Held;
            auto listener = std::make_unique<Listener>();
            listener->pipe = PipeName(claim_->Name());
            listener->comeForward = std::move(comeForward);
            // Without the pipe a second copy says in a box that this one runs; the game
            // itself runs all the same.
            if (listener->Open()) {
                Listener* l = listener.get();
                listener->thread = std::thread([l] { l->Serve(); });
                listener_ = std::move(listener);
            }
            break;
        }
    }
}

GameFolderClaim::~GameFolderClaim() {
    listener_.reset();
    claim_.reset();
}

}  // namespace forms
