#pragma once
// Small files for tests: a scratch folder, bytes in and out, a tiny bitmap. Paths are
// UTF-8 on every platform.
#include <cstddef>
#include <functional>
#include <string>

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Makes this the current directory for the lifetime of the object.
class CurrentDir {
public:
    explicit CurrentDir(const std::string& path);
    ~CurrentDir();

private:
    std::string old_;
};

// Writes a plain file, in place of a FIFO, socket or device (or the link to one) there.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// A 24-bit bottom-up BMP of one colour (0xRRGGBB).
std::string Bmp24(int width, int height, unsigned rgb);

// What a player's folder can hold under a file's name that is no plain file: each kind
// is made at the path given, replacing whatever was there. These and WaitedForAWriter are
// the POSIX system's (NotPlainFiles.cpp); Windows' own kinds are made where they are tested.
struct NotPlainFile {
    const char* kind;
    void (*make)(const std::string& path);
};
extern const NotPlainFile kNotPlainFiles[];
// The first of them: a FIFO nobody writes.
void MakeFifo(const std::string& path);
extern const std::size_t kNotPlainFileCount;

// Runs load, which should be over at once even when path is a FIFO that nobody writes.
// A load that waits in the FIFO for a writer all the same is let go after a few seconds
// by a writer that comes and goes, so that such a test fails instead of hanging. True
// when the load had to be let go.
bool WaitedForAWriter(const std::string& path, const std::function<void()>& load);
