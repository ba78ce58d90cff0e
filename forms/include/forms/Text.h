#pragma once
// The game keeps every text as code page 932 (Shift_JIS) bytes. These are the
// only conversions, used where a text meets Qt or the UTF-8 file system.
#include <optional>
#include <string>
#include <string_view>

namespace forms {

// Bytes that are not valid CP932 become U+FFFD, so anything a file holds can be shown.
std::string Cp932ToUtf8(std::string_view cp932);

// Empty when some character has no CP932 form.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// A path as the game writes it (CP932, "\" between folders) as the file system wants it
// (UTF-8, folders split by kPathSeparator: "/" on Linux, "\" kept on Windows). The
// separator is looked for after decoding, so the trail byte 0x5C of a double-byte character
// never splits a name. Undecodable bytes are passed through as they are on Linux, whose
// file names are bytes; on Windows, whose names are UTF-16, they become U+FFFD.
std::string SystemPath(std::string_view gamePath);

}  // namespace forms
