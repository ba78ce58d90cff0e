// What a player's folder can hold under a file's name that is no plain file, on POSIX.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "TestFiles.h"

namespace {

// Removes a link itself, not what it points to, and a folder with its contents. A path that does
// not exist is no error; any other failure is dropped here and shows when the caller's own create
// call finds the name taken.
void Replace(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void MakeLink(const std::string& target, const std::string& path) {
    Replace(path);
    std::filesystem::create_symlink(target, path);
}

}  // namespace

void MakeFifo(const std::string& path) {
    Replace(path);
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path);
}

const NotPlainFile kNotPlainFiles[] = {
    {"a FIFO nobody writes", MakeFifo},
    {"a link to a FIFO",
     [](const std::string& path) {
         // The FIFO stands beside the link, under the same name plus ".fifo".
         MakeFifo(path + ".fifo");
         MakeLink(path + ".fifo", path);
     }},
    {"a socket",
     [](const std::string& path) {
         Replace(path);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The size must be strictly smaller, so that at least one zero of the cleared array stays
         // behind the name: with a 108-byte sun_path the longest path is 107 bytes.
         if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
         path.copy(address.sun_path, path.size());
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         // Closing the descriptor does not remove the bound name, so the path stays a socket with
         // nobody listening.
         if (fd >= 0) ::close(fd);
         if (!bound) throw std::runtime_error("bind " + path);
     }},
    // A device of no bytes reads as an empty file, one of endless zeros as a file without
    // end: neither is a file of the player's.
    {"a link to /dev/null", [](const std::string& path) { MakeLink("/dev/null", path); }},
    {"a link to /dev/zero", [](const std::string& path) { MakeLink("/dev/zero", path); }},
    {"a folder",
     [](const std::string& path) {
         Replace(path);
         std::filesystem::create_directory(path);
     }},
    {"a link to a folder",
     [](const std::string& path) {
         Replace(path + ".folder");
         std::filesystem::create_directory(path + ".folder");
         MakeLink(path + ".folder", path);
     }},
    {"a link to nothing", [](const std::string& path) { MakeLink(path + ".gone", path); }},
};
const std::size_t kNotPlainFileCount = sizeof kNotPlainFiles / sizeof kNotPlainFiles[0];

// load runs on the caller's thread while a second thread watches the clock. done and letGo are
// shared under the mutex, and the result is read only after that thread has been joined.
bool WaitedForAWriter(const std::string& path, const std::function<void()>& load) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false, letGo = false;
    std::thread writer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The wait gives up the mutex meanwhile. A load that ends within 3 seconds sets done, and
        // the thread leaves with letGo still false.
        if (changed.wait_for(lock, std::chrono::seconds(3), [&] { return done; })) return;
        while (!done) {
            // Opening for writing without waiting succeeds only while a reader has it open.
            struct stat st;
            // Only a FIFO is opened, so a plain file at path is never touched and a slow load of
            // one is simply waited for.
            if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    // This open wakes a reader that waits in its own open, and the close after it
                    // gives that reader end of file.
                    letGo = true;
                    ::close(fd);
                }
            }
            // Repeats every 100 ms, as load may open the FIFO late or more than once.
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
        }
    });
    // A destructor does the joining so that it also happens when load throws; destroying a thread
    // that is still joinable would end the program.
    struct Finish {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& done;
        std::thread& writer;
        ~Finish() {
            {
                // The lock must be gone before the join: the writer needs the mutex to wake and
                // return.
                std::lock_guard<std::mutex> lock(mutex);
                done = true;
            }
            changed.notify_all();
            writer.join();
        }
    };
    {
        Finish finish{mutex, changed, done, writer};
        load();
    }
    return letGo;
}
