#pragma once
// The game's calls on a live player whose one worker thread owns the synthesizer or the
// device: the calls only leave requests for it and, for Stop and Free, wait until it has
// done them, or for a bounded time. Each platform's player gives the worker.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "smfplayer/SmfPlayer.h"

namespace smfplayer {

// How long Stop and Free wait for the player's thread. Stopping and letting go take a few
// milliseconds, a load in progress gives up at once; a thread that takes longer hangs
// somewhere it cannot be reached (a sound driver that never returns, say), and the game
// must still close. It is then left to itself, holding only what is its own.
constexpr std::chrono::seconds kPatience{2};

// What the game's calls and the player's thread share, for one life of the player (from
// SetDevice to Free). The thread holds it too, so a thread left behind by Free keeps its
// own and touches nothing of the next life.
struct PlayerShared {
    std::mutex mutex;
    std::condition_variable wake;         // the worker waits for requests
    std::condition_variable settled;      // Stop and Free wait for the worker
    std::atomic<bool> cancelLoad{false};  // Free: whatever the worker is loading, it gives up
    std::map<int, std::string> files;
    unsigned listed = 0;  // counts AddList calls, for the worker to prepare what is new
    bool quit = false;
    bool ended = false;  // the worker has let go of everything
    // The one request waiting for the worker, if any, and what the worker is doing.
    enum class Request { None, Start, Stop } request = Request::None;
    enum class Work { Idle, Switching, Sounding } work = Work::Idle;
    std::string startName;
    int startSeek = 0;
    int deviceId = 0;  // the output the game chose, where the platform has several
};

class PlayerCalls {
public:
    using Worker = void (*)(const std::shared_ptr<PlayerShared>& shared);
    explicit PlayerCalls(Worker worker) : worker_(worker) {}
    ~PlayerCalls() { Free(); }
    PlayerCalls(const PlayerCalls&) = delete;
    PlayerCalls& operator=(const PlayerCalls&) = delete;

    int SetDevice(int deviceId) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shared_) return SMFPLAYER_OK;
        shared_ = std::make_shared<PlayerShared>();
        shared_->deviceId = deviceId;
        if (!files_.empty()) Publish(*shared_);
        std::thread(worker_, shared_).detach();  // Free waits for it through `ended`
        return SMFPLAYER_OK;
    }

    int AddList(const char* fileName, int musicId) {
        if (!fileName) return SMFPLAYER_BAD_ARGUMENT;
        std::lock_guard<std::mutex> lock(mutex_);
        files_[musicId] = fileName;
        if (shared_) Publish(*shared_);
        return SMFPLAYER_OK;
    }

    int Play(int musicId, int seek) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!shared_ || files_.count(musicId) == 0) return SMFPLAYER_NOT_PREPARED;
        std::lock_guard<std::mutex> sharedLock(shared_->mutex);
        shared_->request = PlayerShared::Request::Start;
        shared_->startName = files_[musicId];
        shared_->startSeek = seek;
        shared_->wake.notify_all();
        return SMFPLAYER_OK;
    }

    int Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!shared_) return SMFPLAYER_OK;
        PlayerShared& s = *shared_;
        std::unique_lock<std::mutex> sharedLock(s.mutex);
        s.request = PlayerShared::Request::Stop;
        s.wake.notify_all();
        // Only a start in progress or a sounding tune is waited for, never what the worker
        // loads or opens first: a Stop left for a worker that plays nothing only cancels a start.
        s.settled.wait_for(sharedLock, kPatience, [&] { return s.ended || s.work == PlayerShared::Work::Idle; });
        return SMFPLAYER_OK;
    }

    int Free() {
        std::lock_guard<std::mutex> lock(mutex_);
        files_.clear();
        if (!shared_) return SMFPLAYER_OK;
        std::shared_ptr<PlayerShared> shared = std::move(shared_);
        std::unique_lock<std::mutex> sharedLock(shared->mutex);
        shared->quit = true;
        shared->cancelLoad = true;
        shared->wake.notify_all();
        shared->settled.wait_for(sharedLock, kPatience, [&] { return shared->ended; });
        return SMFPLAYER_OK;
    }

private:
    // Hands the listed files to the worker, which prepares what is new.
    void Publish(PlayerShared& s) {
        std::lock_guard<std::mutex> sharedLock(s.mutex);
        s.files = files_;
        ++s.listed;
        s.wake.notify_all();
    }

    Worker worker_;
    std::mutex mutex_;  // one game call at a time
    std::shared_ptr<PlayerShared> shared_;
    std::map<int, std::string> files_;
};

}  // namespace smfplayer
