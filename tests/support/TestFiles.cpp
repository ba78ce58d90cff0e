/*
 * Gives tests temporary folders, a temporary current directory, whole-file reads and writes, and
 * bitmap bytes built in memory. ScratchDir and CurrentDir undo their work in their destructors, so
 * a CurrentDir declared after the ScratchDir it enters is undone first, and the folder is no
 * longer current when it is removed.
 */
#include "TestFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// Paths here are UTF-8 on every platform, as the tests write them.
namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    // A name nobody has taken: create_directory says so without a race.
    std::random_device random;
    const fs::path temp = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "numo-test-%08x", static_cast<unsigned>(random()));
        // False means the folder already exists, and another name is tried; other errors throw.
        if (fs::create_directory(temp / name)) {
            path_ = (temp / name).u8string();
            return;
        }
    }
    throw std::runtime_error("no scratch folder");
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    const fs::path path = fs::u8path(path_);
    // Tests may leave folders read-only; open them up so everything can go.
    for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // is_directory follows links, so without the second test a link would have the permissions
        // of a folder outside the scratch folder changed. The change comes before increment enters
        // the folder, which needs them.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    // The iterator yields only what lies below path, so the top folder needs its own call.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

// The old directory is noted before the body changes it.
CurrentDir::CurrentDir(const std::string& path) : old_(fs::current_path().u8string()) {
    fs::current_path(fs::u8path(path));
}

CurrentDir::~CurrentDir() {
    std::error_code ignored;
    fs::current_path(fs::u8path(old_), ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // A FIFO or a device that an earlier case left there would swallow the bytes or wait
    // for a reader: it goes, and a plain file takes its place.
    std::error_code ignored;
    // status follows links, so a link to /dev/null counts as a character device, yet remove
    // deletes only the link.
    const fs::file_type type = fs::status(fs::u8path(path), ignored).type();
    if (type == fs::file_type::fifo || type == fs::file_type::socket || type == fs::file_type::character ||
        type == fs::file_type::block)
        fs::remove(fs::u8path(path), ignored);
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush brings out write errors still hidden by buffering; a failed open ends here too.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // An empty file sets the fail bit on s, which is not checked, so the result is an empty
    // string.
    s << in.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path) { return fs::exists(fs::u8path(path)); }

namespace {
// Low byte first, whatever the machine's own order: 0x1234 becomes 34 12.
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
    // Rows are padded to a multiple of four bytes: width 2 takes 6 bytes and gets a stride of 8,
    // so a 2 by 2 bitmap is 54 + 16 = 70 bytes.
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
            // Blue comes first: 0xFF8000 is written as 00 80 FF.
            row += static_cast<char>(rgb & 0xFF);
            row += static_cast<char>((rgb >> 8) & 0xFF);
            row += static_cast<char>((rgb >> 16) & 0xFF);
        }
        row.resize(static_cast<size_t>(stride), '\0');
        s += row;
    }
    return s;
}
