#pragma once
// Real files in real folders for the records tests, and a child process for the cases
// that change something process-wide (user id, file size limit, mounts).
#include <functional>
#include <string>
#include <vector>

namespace records_test {

// A fresh folder under the system's temporary folder, removed with all it holds.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs the test from inside a temporary folder, for paths relative to the game's folder.
class InFolder {
public:
    explicit InFolder(const std::string& folder);
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::string previous_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> Entries(const std::string& folder);

// The Exception's message, or kNoException when fn returned normally.
extern const char kNoException[];
std::string Outcome(const std::function<void()>& fn);

struct ChildResult {
    bool exited = false;  // false: ended by a signal
    int code = 0;         // exit code, or the signal's number
    std::string reply;    // what the body returned
};
// Runs body in a forked child and brings back its return value.
ChildResult RunInChild(const std::function<std::string()>& body);

// In a child: as root, gives up to the unprivileged user 65534 so permission bits count.
// "" on success, else why not.
std::string BecomeUnprivileged();

}  // namespace records_test
