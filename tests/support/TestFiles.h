#pragma once
// Small files for tests: a scratch folder, bytes in and out, a tiny bitmap.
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

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// A 24-bit bottom-up BMP of one colour (0xRRGGBB).
std::string Bmp24(int width, int height, unsigned rgb);
