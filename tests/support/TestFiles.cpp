#include "TestFiles.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "numo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Tests may leave folders read-only; open them up so everything can go.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

CurrentDir::CurrentDir(const std::string& path) : old_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(path);
}

CurrentDir::~CurrentDir() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // A FIFO or a device that an earlier case left there would swallow the bytes or wait
    // for a reader: it goes, and a plain file takes its place.
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::file_type type = fs::status(path, ignored).type();
    if (type == fs::file_type::fifo || type == fs::file_type::socket || type == fs::file_type::character ||
        type == fs::file_type::block)
        fs::remove(path, ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

namespace {
void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, unsigned v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
}  // namespace

std::string Bmp24(int width, int height, unsigned rgb) {
    int stride = (width * 3 + 3) & ~3;
    std::string s = "BM";
    Put32(s, 54 + stride * height);
    Put32(s, 0);
    Put32(s, 54);
    Put32(s, 40);
    Put32(s, static_cast<unsigned>(width));
    Put32(s, static_cast<unsigned>(height));
    Put16(s, 1);
    Put16(s, 24);
    Put32(s, 0);
    Put32(s, static_cast<unsigned>(stride * height));
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, 0);
    Put32(s, 0);
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            row += static_cast<char>(rgb & 0xFF);
            row += static_cast<char>((rgb >> 8) & 0xFF);
            row += static_cast<char>((rgb >> 16) & 0xFF);
        }
        row.resize(static_cast<size_t>(stride), '\0');
        s += row;
    }
    return s;
}

namespace {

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
         MakeFifo(path + ".fifo");
         MakeLink(path + ".fifo", path);
     }},
    {"a socket",
     [](const std::string& path) {
         Replace(path);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
         path.copy(address.sun_path, path.size());
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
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

bool WaitedForAWriter(const std::string& path, const std::function<void()>& load) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false, letGo = false;
    std::thread writer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (changed.wait_for(lock, std::chrono::seconds(3), [&] { return done; })) return;
        while (!done) {
            // Opening for writing without waiting succeeds only while a reader has it open.
            struct stat st;
            if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    letGo = true;
                    ::close(fd);
                }
            }
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
        }
    });
    struct Finish {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& done;
        std::thread& writer;
        ~Finish() {
            {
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
