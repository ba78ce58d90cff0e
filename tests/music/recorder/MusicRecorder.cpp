/*
 * Takes the place of the music player by writing each call down as text. The five player functions
 * build one line from their arguments, pass it to Record and return 0; Record appends it to a
 * shared list and then hands it to the watcher, if one is set.
 */
#include "MusicRecorder.h"

#include <mutex>

namespace {

std::mutex gMutex;
std::vector<std::string> gCalls;
std::vector<uintptr_t> gHandles;
std::function<void(const std::string&)> gWatcher;

void Record(std::string line) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gCalls.push_back(line);
    }
    // Runs after gMutex is released, because a watcher that causes another player call would
    // otherwise lock the same non-recursive mutex twice.
    if (gWatcher) gWatcher(line);
}

}  // namespace

const std::vector<std::string>& MusicCalls() { return gCalls; }

const std::vector<uintptr_t>& MusicWindowHandles() { return gHandles; }

void ResetMusicCalls() {
    std::lock_guard<std::mutex> lock(gMutex);
    gCalls.clear();
    gHandles.clear();
    gWatcher = nullptr;
}

void WatchMusicCalls(std::function<void(const std::string& call)> watcher) { gWatcher = std::move(watcher); }

extern "C" {

int GGSSetDevice(int deviceId, uintptr_t windowHandle) {
    {
        // Stored before Record runs, so a watcher already finds this call's handle in the list.
        std::lock_guard<std::mutex> lock(gMutex);
        gHandles.push_back(windowHandle);
    }
    Record("GGSSetDevice(" + std::to_string(deviceId) + ")");
    return 0;
}

int GGSAddList(const char* fileName, int option, int musicId) {
    Record("GGSAddList(" + std::string(fileName ? fileName : "(null)") + "," + std::to_string(option) + "," +
           std::to_string(musicId) + ")");
    return 0;
}

int GGSPlay(int option, int musicId, int seek) {
    Record("GGSPlay(" + std::to_string(option) + "," + std::to_string(musicId) + "," + std::to_string(seek) + ")");
    return 0;
}

int GGSStop(void) {
    Record("GGSStop()");
    return 0;
}

int GGSFree(void) {
    Record("GGSFree()");
    return 0;
}

}  // extern "C"
