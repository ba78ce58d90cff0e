#include "PlayerThread.h"

// windows.h first: the others build on its types.
#include <windows.h>

#include <mmsystem.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlayerCalls.h"
#include "SmfSequence.h"
#include "TuneFile.h"
#include "smfplayer/SmfPlayer.h"

namespace smfplayer {
namespace {

using Clock = std::chrono::steady_clock;

// The live player. The device and the tunes belong to one worker thread, which sends the
// tune's events at their times; the game's calls only leave requests for it and, for Stop
// and Free, wait until it has done them, or for a bounded time.

// Opening the system's synthesizer loads its drivers; done while the game brings up its
// first window, it would only hold that window up. Play cuts the wait short.
constexpr std::chrono::milliseconds kLoadDelay{120};

// How long a system exclusive message may take to go out before it is given up.
constexpr std::chrono::milliseconds kSysExPatience{1000};

// An event within this of its time is sent now: the system's timers wake a millisecond
// late or early, and waiting for less than that would only spin.
constexpr std::chrono::microseconds kEarly{1000};

// Behind by more than this (the machine suspended, the thread starved), the tune goes on
// from where it is rather than sending all it missed at once.
constexpr std::chrono::milliseconds kMostBehind{500};

using Shared = PlayerShared;

// The device the game's id names: one of the devices by its number, else the system's
// choice (the mapper), else the first device. None when there is no device at all.
HMIDIOUT OpenDevice(int deviceId) {
    HMIDIOUT out = nullptr;
    UINT devices = midiOutGetNumDevs();
    if (deviceId >= 0 && static_cast<UINT>(deviceId) < devices &&
        midiOutOpen(&out, static_cast<UINT>(deviceId), 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR)
        return out;
    if (midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR) return out;
    if (devices > 0 && midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR) return out;
    return nullptr;
}

void SendLong(HMIDIOUT out, const uint8_t* bytes, uint32_t length) {
    std::vector<char> copy(bytes, bytes + length);  // the header's buffer is not const
    MIDIHDR header{};
    header.lpData = copy.data();
    header.dwBufferLength = length;
    header.dwBytesRecorded = length;
    if (midiOutPrepareHeader(out, &header, sizeof header) != MMSYSERR_NOERROR) return;
    if (midiOutLongMsg(out, &header, sizeof header) == MMSYSERR_NOERROR) {
        auto until = Clock::now() + kSysExPatience;
        while (!(header.dwFlags & MHDR_DONE) && Clock::now() < until) Sleep(1);
        // A driver that still holds it gives it back when reset; the buffer is not let go
        // of before it has.
        if (!(header.dwFlags & MHDR_DONE)) midiOutReset(out);
    }
    while (midiOutUnprepareHeader(out, &header, sizeof header) == MIDIERR_STILLPLAYING) Sleep(1);
}

void Send(HMIDIOUT out, const SmfSequence& tune, const SmfEvent& e) {
    if (e.shortMessage)
        midiOutShortMsg(out, e.shortMessage);
    else
        SendLong(out, tune.sysex.data() + e.sysexOffset, e.sysexLength);
}

// No note left sounding, and the channels as a tune expects them when it starts: the
// controllers reset (pitch bend, sustain, modulation, expression), the volume and pan a
// tune starts with, bank 0 and program 0. The next Play then starts as the first did.
void Silence(HMIDIOUT out) {
    auto cc = [&](DWORD channel, DWORD controller, DWORD value) {
        midiOutShortMsg(out, (0xB0 | channel) | controller << 8 | value << 16);
    };
    for (DWORD channel = 0; channel < 16; ++channel) {
        cc(channel, 120, 0);  // all sound off
        cc(channel, 123, 0);  // all notes off
        cc(channel, 121, 0);  // reset all controllers
        cc(channel, 7, 100);
        cc(channel, 10, 64);
        cc(channel, 0, 0);
        cc(channel, 32, 0);
        midiOutShortMsg(out, 0xC0 | channel);
    }
}

// A tune on its way to the device.
struct Playing {
    std::shared_ptr<const SmfSequence> tune;
    size_t next = 0;
    size_t loopFrom = 0;  // the first event of a pass
    bool loops = false;
    bool done = false;  // played once and through
    uint64_t seekMicros = 0;
    uint64_t passMicros = 0;
    Clock::time_point passStart;  // when the seek tick sounds in this pass

    Clock::time_point Due() const {
        return passStart + std::chrono::microseconds(tune->events[next].micros - seekMicros);
    }
};

// Starts `tune` from `seek`: what the events before it set up (programs, controllers,
// system exclusive messages, not notes) is sent at once, then the tune goes on in time. A
// tune that lasts no time is not sent at all: a note it starts would sound until Stop.
Playing Start(HMIDIOUT out, std::shared_ptr<const SmfSequence> tune, int seek) {
    Playing p;
    uint64_t seekTick = seek > 0 ? static_cast<uint64_t>(seek) : 0;
    p.tune = std::move(tune);
    p.passMicros = p.tune->PassMicros(seekTick);
    p.seekMicros = p.tune->MicrosAt(seekTick);
    p.loopFrom = p.tune->FirstAt(seekTick);
    p.loops = p.passMicros >= kShortestLoopMicros;
    if (p.passMicros == 0) {
        p.done = true;
        return p;
    }
    for (size_t i = 0; i < p.loopFrom; ++i)
        if (!p.tune->events[i].IsNote()) Send(out, *p.tune, p.tune->events[i]);
    p.next = p.loopFrom;
    p.passStart = Clock::now();
    if (p.next == p.tune->events.size() && !p.loops) p.done = true;
    return p;
}

// Sends what is due, and starts the next pass when one ends.
void SendDue(HMIDIOUT out, Playing& p) {
    const auto& events = p.tune->events;
    for (;;) {
        if (p.next == events.size()) {
            if (!p.loops) {
                p.done = true;
                return;
            }
            p.next = p.loopFrom;
            p.passStart += std::chrono::microseconds(p.passMicros);
            if (p.next == events.size()) return;  // a loop of silence: only its time passes
        }
        auto now = Clock::now();
        auto due = p.Due();
        if (due > now + kEarly) return;
        if (now - due > kMostBehind) p.passStart += now - due;
        Send(out, *p.tune, events[p.next]);
        ++p.next;
    }
}

// When the next event is due (or, for a pass with none left, the next pass starts).
Clock::time_point NextTime(const Playing& p) {
    if (p.next == p.tune->events.size()) return p.passStart + std::chrono::microseconds(p.passMicros);
    return p.Due();
}

void RunWorker(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.wake.wait_for(lock, kLoadDelay, [&] { return s.quit || s.request == Shared::Request::Start; });
    if (!s.quit) {
        int deviceId = s.deviceId;
        lock.unlock();
        HMIDIOUT out = OpenDevice(deviceId);
        // Each listed tune read once; one that cannot be read now is tried again when played.
        std::map<std::string, std::shared_ptr<const SmfSequence>> tunes;
        auto prepare = [&](const std::string& name) -> std::shared_ptr<const SmfSequence> {
            if (auto found = tunes.find(name); found != tunes.end()) return found->second;
            auto midi = ReadGameMidiFile(name);
            if (!midi) return nullptr;
            auto seq = ReadSmfSequence(midi->data(), midi->size());
            if (!seq) return nullptr;
            return tunes[name] = std::make_shared<const SmfSequence>(std::move(*seq));
        };
        unsigned prepared = 0;
        Playing playing;
        bool precise = false;  // the system's timer at a millisecond, while a tune sounds
        lock.lock();
        for (;;) {
            bool sounding = s.work == Shared::Work::Sounding;
            // Files are read while nothing sounds, so that reading one never holds up a tune.
            auto wanted = [&] {
                return s.quit || s.request != Shared::Request::None || (out && !sounding && prepared != s.listed);
            };
            if (sounding && !playing.done)
                s.wake.wait_until(lock, NextTime(playing), wanted);
            else
                s.wake.wait(lock, wanted);
            if (s.quit) break;
            if (s.request == Shared::Request::None && !sounding && prepared != s.listed) {
                prepared = s.listed;
                std::vector<std::string> names;
                for (const auto& file : s.files) names.push_back(file.second);
                lock.unlock();
                for (const std::string& name : names) prepare(name);
                lock.lock();
                continue;
            }
            if (s.request == Shared::Request::None) {
                if (sounding && !playing.done) {
                    lock.unlock();
                    SendDue(out, playing);
                    lock.lock();
                }
                continue;
            }
            bool start = out && s.request == Shared::Request::Start;
            std::string name = s.startName;
            int seek = s.startSeek;
            s.request = Shared::Request::None;
            s.work = Shared::Work::Switching;
            lock.unlock();
            if (sounding) Silence(out);
            playing = Playing{};
            bool nowSounding = false;
            if (start) {
                if (auto tune = prepare(name)) {
                    playing = Start(out, std::move(tune), seek);
                    nowSounding = true;
                }
            }
            if (nowSounding != precise) {
                if (nowSounding)
                    timeBeginPeriod(1);
                else
                    timeEndPeriod(1);
                precise = nowSounding;
            }
            lock.lock();
            s.work = nowSounding ? Shared::Work::Sounding : Shared::Work::Idle;
            s.settled.notify_all();
        }
        bool sounding = s.work == Shared::Work::Sounding;
        lock.unlock();
        if (out) {
            if (sounding) Silence(out);
            midiOutReset(out);
            midiOutClose(out);
        }
        if (precise) timeEndPeriod(1);
        lock.lock();
    }
    s.ended = true;
    s.settled.notify_all();
}

PlayerCalls gPlayer(RunWorker);

}  // namespace

int PlayerSetDevice(int deviceId) { return gPlayer.SetDevice(deviceId); }
int PlayerAddList(const char* fileName, int musicId) { return gPlayer.AddList(fileName, musicId); }
int PlayerPlay(int musicId, int seek) { return gPlayer.Play(musicId, seek); }
int PlayerStop() { return gPlayer.Stop(); }
int PlayerFree() { return gPlayer.Free(); }

}  // namespace smfplayer
