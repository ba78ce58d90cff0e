#pragma once
// The save data lives in the window's hidden memo as one text: CP932 bytes, no zero
// byte, every line break CR LF. A text with k breaks has k+1 lines, numbered from 0, so
// an empty text is one empty line and a text ending in a break ends with an empty line.
#include <cstddef>
#include <string>

namespace records {

// The most text the line list holds: 16 MiB (16,777,216 bytes, line breaks included).
// A save file is a handful of short lines; the limit only stops a wrong or damaged file
// from taking all memory.
constexpr std::size_t kLineListCapacity = 16u * 1024u * 1024u;

// Only this many bytes of a longer line are ever handed out.
constexpr std::size_t kLineLengthLimit = 4096;

// Replaces text with the file's bytes, every CR, LF or CR LF turned into CR LF and the
// rest cut at the first zero byte. path is in the game's form ("\" between folders).
// Throws Exception when the file cannot be opened or read or the result is over
// kLineListCapacity; text is then left as it was.
void LoadFromFile(std::string& text, const std::string& path);

// Line n without its break, at most kLineLengthLimit bytes; "" when there is no line n.
std::string Get(const std::string& text, int n);

// Makes s the bytes of line n; the other lines and the breaks stay. Nothing happens when
// there is no line n: a line is never added. s is taken up to its first CR, LF or zero
// byte, since a line holds no break. Throws Exception (text unchanged) when the result
// would be over kLineListCapacity.
void Put(std::string& text, int n, const std::string& s);

// Makes the file hold exactly the bytes of text. The old file is replaced in one step,
// so a failed save leaves it as it was and a reader never sees half a file. A symbolic
// link is followed: the file it points to is replaced, the link stays.
// Throws Exception when the file cannot be created or not all bytes reach the disk.
void SaveToFile(const std::string& text, const std::string& path);

}  // namespace records
