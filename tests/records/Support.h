#pragma once
// Real files in real folders for the records tests, and a child process for the cases
// that change something process-wide (user id, file size limit, mounts).
#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace records_test {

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
