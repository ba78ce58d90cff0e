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
#include "PlayerCalls.h"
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

using Shared = PlayerShared;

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

PlayerCalls gPlayer(RunWorker);

}  // namespace

int PlayerSetDevice() { return gPlayer.SetDevice(0); }
int PlayerAddList(const char* fileName, int musicId) { return gPlayer.AddList(fileName, musicId); }
int PlayerPlay(int musicId, int seek) { return gPlayer.Play(musicId, seek); }
int PlayerStop() { return gPlayer.Stop(); }
int PlayerFree() { return gPlayer.Free(); }

}  // namespace smfplayer
