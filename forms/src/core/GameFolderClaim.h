#pragma once
// The claim on the game folder together with the second start's handshake, the same for
// every window backend; TApplication::ClaimGameFolder is no more than this:
//
//     auto claim = std::make_unique<forms::GameFolderClaim>(".", [this] { <post "bring the
//                                                           main window forward" to the UI> });
//     switch (claim->outcome()) {
//         case forms::GameFolderClaim::Unclaimed: return true;   // run, as without a claim
//         case forms::GameFolderClaim::Forwarded: return false;  // the holder came forward
//         case forms::GameFolderClaim::Unreachable: ShowErrorBox(forms::kAlreadyRunningMessage);
//                                                   return false;
//         case forms::GameFolderClaim::Held: impl_->claim = std::move(claim); return true;
//     }
//
// Held: this copy holds the folder and listens, on a thread of the claim's own, for the next
// copies started there; each one that asks makes the claim call comeForward on that thread.
// comeForward must only hand the request to the UI thread (Qt: a queued call; Win32:
// PostMessage) and return at once: the asking copy is answered as soon as it returns.
// Destroying the claim stops the listener (comeForward is not called after that) and frees
// the folder; the system frees it too when the process ends in any way.
//
// Taken by another copy: the constructor asks that copy to come forward and waits a few
// seconds for its answer. The answer is trusted only from a copy of the same user, and the
// holder answers only its own user. Forwarded: it answered; Unreachable: it did not (another
// user's copy, one that is stuck, one that does not listen). Either way nothing in the folder
// is touched, and comeForward is never called.
//
// Unclaimed: the folder could not be opened or locked; the game runs without a claim.
//
// posix: a flock on the folder, a listening AF_UNIX socket in the abstract namespace whose
// peers are checked with SO_PEERCRED. Win32: a named mutex after the folder's file id, a
// named pipe after the user's SID and the folder's file id.
#include <functional>
#include <memory>
#include <string>

namespace forms {

class FolderClaim;

// "このフォルダーでは ぬも がもう動いています", shown by the second copy when the holder does not answer.
extern const char kAlreadyRunningMessage[];

class GameFolderClaim {
public:
    enum Outcome { Held, Forwarded, Unreachable, Unclaimed };

    // folder: as the system names it ("." for the folder the game runs in).
    GameFolderClaim(const std::string& folder, std::function<void()> comeForward);
    ~GameFolderClaim();
    GameFolderClaim(const GameFolderClaim&) = delete;
    GameFolderClaim& operator=(const GameFolderClaim&) = delete;

    Outcome outcome() const { return outcome_; }

private:
    struct Listener;
    Outcome outcome_ = Unclaimed;
    std::unique_ptr<FolderClaim> claim_;
    std::unique_ptr<Listener> listener_;
};

}  // namespace forms
