#pragma once
// Reading a file that the game names by its own kind of path, with the messages the game
// shows when that fails. Plain C++ (no Qt), so the loaders built on it can be fuzzed.
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace forms {

// An open file descriptor, closed on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// "ファイル %s は開けません", %s the path as the game passed it.
extern const char kCannotOpenMessage[];
// "ストリームからの読み込みエラー"; also what a reader says of a file cut short.
extern const char kReadErrorMessage[];

// Opens the file gamePath names (CP932, "\" between folders) and hands its bytes to take
// as they are read, until the end or until take returns false. Before the first bytes,
// sizeHint gets the file's size as it stood when opened. Throws Exception with
// kCannotOpenMessage at once when there is no plain file to read (a folder, a FIFO, a
// socket, a device, or a link to one, is none; none of them is waited for) and with
// kReadErrorMessage when a read fails; whatever take throws comes through.
void ReadGameFile(const std::string& gamePath, const std::function<void(std::uint64_t size)>& sizeHint,
                  const std::function<bool(std::string_view bytes)>& take);

}  // namespace forms
