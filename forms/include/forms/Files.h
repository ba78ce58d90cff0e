#pragma once
// Reading and saving a file that the game names by its own kind of path, with the messages
// the game shows when that fails, and where the program itself lies. Plain C++ (no Qt), so
// the loaders built on it can be fuzzed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace forms {

// "ファイル %s は開けません", %s the path as the game passed it.
extern const char kCannotOpenMessage[];
// "ストリームからの読み込みエラー"; also what a reader says of a file cut short.
extern const char kReadErrorMessage[];
// "ファイル %s を作成できません", %s the path as the game passed it.
extern const char kCannotCreateMessage[];
// "ストリームへの書き込みエラー"
extern const char kWriteErrorMessage[];

// Opens the file gamePath names (CP932, "\" between folders) and hands its bytes to take
// as they are read, until the end or until take returns false. Before the first bytes,
// sizeHint gets the file's size as it stood when opened. Throws Exception with
// kCannotOpenMessage at once when there is no plain file to read (a folder, a FIFO, a
// socket, a device, or a link to one, is none; none of them is waited for) and with
// kReadErrorMessage when a read fails; whatever take throws comes through.
void ReadGameFile(const std::string& gamePath, const std::function<void(std::uint64_t size)>& sizeHint,
                  const std::function<bool(std::string_view bytes)>& take);

// Makes the file gamePath names hold exactly bytes. The new bytes go to a temporary file
// in the same folder, reach the disk, and then replace the old file in one step, so a
// failed save leaves the old file as it was and a reader never sees half a file. A
// symbolic link is followed: the file it points to is replaced, the link stays; the new
// file keeps the old one's permissions. Throws Exception with kCannotCreateMessage when
// there is no file to be made there (a folder in the way, no right to write, the file held
// by a program that shares it with nobody) and with kWriteErrorMessage when not all bytes
// reach the disk.
void WriteGameFile(const std::string& gamePath, const std::string& bytes);

// The running program's full path as the file system has it, in UTF-8 with the system's
// separator; empty if it cannot be told.
std::string ProgramPath();

// What separates folders in a path the system is given: "/" or "\".
extern const char kPathSeparator[];

}  // namespace forms
