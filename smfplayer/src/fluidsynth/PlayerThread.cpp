#include "PlayerThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine.h"
#include "SoundFontLoader.h"
#include "TuneFile.h"
#include "smfplayer/SmfPlayer.h"

namespace smfplayer {
namespace {

// The live player. All FluidSynth objects belong to one worker thread; the game's calls
// only leave requests for it and, for Stop and Free, wait until it has done them, or for
// a bounded time.

// Long enough for the game's first window to be up on a desktop machine, short enough
// that nobody answers a question before the music could have started.
constexpr std::chrono::milliseconds kLoadDelay{120};

// How long Stop and Free wait for the player's thread. Stopping and unloading take a few
// milliseconds, a load in progress gives up at once; a thread that takes longer hangs
// somewhere it cannot be reached (a sound driver that never returns, say), and the game
// must still close. It is then left to itself, holding only what is its own.
constexpr std::chrono::seconds kPatience{2};

// What the game's calls and the player's thread share, for one life of the player (from
// SetDevice to Free). The thread holds it too, so a thread left behind by Free keeps
// its own and touches nothing of the next life.
struct Shared {
    std::mutex mutex;
    std::condition_variable wake;     // the worker waits for requests
    std::condition_variable settled;  // Stop and Free wait for the worker
    std::atomic<bool> cancelLoad{false};
    std::map<int, std::string> files;
    unsigned listed = 0;  // counts AddList calls, for the worker to prepare what is new
    bool quit = false;
    bool ended = false;  // the worker has let go of everything
    // The one request waiting for the worker, if any, and what the worker is doing.
    enum class Request { None, Start, Stop } request = Request::None;
    enum class Work { Idle, Switching, Sounding } work = Work::Idle;
    std::string startName;
    int startSeek = 0;
};

void RunWorker(const std::shared_ptr<Shared>& shared);

class Player {
public:
    ~Player() { Free(); }

    int SetDevice() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shared_) return SMFPLAYER_OK;
        shared_ = std::make_shared<Shared>();
        if (!files_.empty()) Publish(*shared_);
        std::thread(RunWorker, shared_).detach();  // Free waits for it through `ended`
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
        shared_->request = Shared::Request::Start;
        shared_->startName = files_[musicId];
        shared_->startSeek = seek;
        shared_->wake.notify_all();
        return SMFPLAYER_OK;
    }

    int Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!shared_) return SMFPLAYER_OK;
        Shared& s = *shared_;
        std::unique_lock<std::mutex> sharedLock(s.mutex);
        s.request = Shared::Request::Stop;
        s.wake.notify_all();
        // Only a start in progress or a sounding tune is waited for, never the SoundFont:
        // a Stop left for a worker that is not playing anything only cancels a start.
        s.settled.wait_for(sharedLock, kPatience, [&] { return s.ended || s.work == Shared::Work::Idle; });
        return SMFPLAYER_OK;
    }

    int Free() {
        std::lock_guard<std::mutex> lock(mutex_);
        files_.clear();
        if (!shared_) return SMFPLAYER_OK;
        std::shared_ptr<Shared> shared = std::move(shared_);
        std::unique_lock<std::mutex> sharedLock(shared->mutex);
        shared->quit = true;
        shared->cancelLoad = true;
        shared->wake.notify_all();
        shared->settled.wait_for(sharedLock, kPatience, [&] { return shared->ended; });
        return SMFPLAYER_OK;
    }

private:
    // Hands the listed files to the worker, which prepares what is new.
    void Publish(Shared& s) {
        std::lock_guard<std::mutex> sharedLock(s.mutex);
        s.files = files_;
        ++s.listed;
        s.wake.notify_all();
    }

    std::mutex mutex_;  // one game call at a time
    std::shared_ptr<Shared> shared_;
    std::map<int, std::string> files_;
};

void RunWorker(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    CancelLoadsWith(&s.cancelLoad);
    // The game calls SetDevice while it is still bringing up its first window, and
    // loading FluidSynth's libraries now would hold the dynamic loader's lock against
    // the window's own (Qt's plugins and fonts): both would wait, and the window
    // would show no sooner. The music is only wanted at the first answer, so the
    // loading waits a moment first. Play cuts the wait short, so that music asked
    // for at once is late by no more than the load itself; Free ends it, so that
    // closing the game never waits for it. Stop does not: it never waits for the
    // loading anyway, and the game stops just before it frees.
    std::unique_lock<std::mutex> lock(s.mutex);
    s.wake.wait_for(lock, kLoadDelay, [&] { return s.quit || s.request == Shared::Request::Start; });
    Engine engine;
    if (!s.quit) {
        lock.unlock();
        bool ready = LoadEngine(engine);
        // Each listed tune, read once and prepared: its instruments are in memory before
        // GGSPlay, which then starts at once. A tune that cannot be read now is tried
        // again when played.
        std::map<std::string, Tune> tunes;
        unsigned prepared = 0;  // of s.listed
        auto prepare = [&](const std::string& name) -> const Tune* {
            if (auto found = tunes.find(name); found != tunes.end()) return &found->second;
            auto midi = ReadGameMidiFile(name);
            if (!midi) return nullptr;
            auto tune = PrepareTune(engine, std::move(*midi));
            if (!tune) return nullptr;
            return &(tunes[name] = std::move(*tune));
        };
        lock.lock();
        for (;;) {
            // A tune listed while another sounds waits until that one stops: preparing
            // sets the channels up, and its loading would hold up the audio thread.
            ready = ready && !engine.broken;
            auto toPrepare = [&] { return ready && prepared != s.listed && s.work != Shared::Work::Sounding; };
            s.wake.wait(lock, [&] { return s.quit || s.request != Shared::Request::None || toPrepare(); });
            if (s.quit) break;
            if (s.request == Shared::Request::None) {
                prepared = s.listed;
                std::vector<std::string> names;
                for (const auto& file : s.files) names.push_back(file.second);
                lock.unlock();
                for (const std::string& name : names) prepare(name);
                lock.lock();
                continue;
            }
            bool start = ready && s.request == Shared::Request::Start;
            if (s.request == Shared::Request::Start && !ready) {
                // Nothing to play with; the request is done as far as it can be.
                s.request = Shared::Request::None;
                s.settled.notify_all();
                continue;
            }
            std::string name = s.startName;
            int seek = s.startSeek;
            s.request = Shared::Request::None;
            bool wasSounding = s.work == Shared::Work::Sounding;
            s.work = Shared::Work::Switching;
            lock.unlock();
            if (wasSounding) StopSound(engine);
            bool sounding = false;
            if (start) {
                if (const Tune* tune = prepare(name)) sounding = StartSound(engine, *tune, seek);
            }
            lock.lock();
            s.work = sounding ? Shared::Work::Sounding : Shared::Work::Idle;
            s.settled.notify_all();
        }
        lock.unlock();
        UnloadEngine(engine);
        lock.lock();
    }
    s.ended = true;
    s.settled.notify_all();
}

Player gPlayer;

}  // namespace

int PlayerSetDevice() { return gPlayer.SetDevice(); }
int PlayerAddList(const char* fileName, int musicId) { return gPlayer.AddList(fileName, musicId); }
int PlayerPlay(int musicId, int seek) { return gPlayer.Play(musicId, seek); }
int PlayerStop() { return gPlayer.Stop(); }
int PlayerFree() { return gPlayer.Free(); }

}  // namespace smfplayer
