#pragma once
// One game per game folder. Two copies in one folder would each load the same records
// and the one that saves last would undo the other's play, so the copy that runs there
// holds a lock on the folder itself: no file is made for it, and the system frees it
// when the copy ends in whatever way, so a crash or a kill never leaves the folder taken.
#include <cstdint>
#include <string>

namespace forms {

class FolderClaim {
public:
    enum State {
        Held,     // this process holds the folder until the claim is destroyed
        Taken,    // another process holds it
        Unknown,  // the folder could not be opened or locked (a file system without locks)
    };

    // Tries to claim folder (as the system names it, UTF-8) at once; never waits for
    // another holder.
    explicit FolderClaim(const std::string& folder);
    ~FolderClaim();
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

    State state() const { return state_; }
    // The name under which the holder of the folder can be reached: the same for every
    // path to one folder, another for each folder and each user. Empty when Unknown.
    const std::string& Name() const { return name_; }

private:
    // The folder opened and locked (a file descriptor), or the named object that says it
    // is held (a HANDLE); -1 for none.
    std::intptr_t held_ = -1;
    State state_ = Unknown;
    std::string name_;
};

}  // namespace forms
