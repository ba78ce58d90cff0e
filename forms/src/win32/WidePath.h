#pragma once
// Texts and paths as the Win32 API wants them: UTF-16.
#include <string>
#include <string_view>

namespace forms {

// CP932 bytes as UTF-16, every byte that is not CP932 as U+FFFD (as Cp932ToUtf8 does).
std::wstring Cp932ToWide(std::string_view cp932);

// A path as the game writes it (CP932, "\" between folders) as the system wants it: UTF-16,
// the "\" kept. The trail byte 0x5C of a double-byte character stays part of its character.
inline std::wstring WidePath(std::string_view gamePath) { return Cp932ToWide(gamePath); }

// UTF-16 from the system as UTF-8, an unpaired surrogate as U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

// The program's own path as the system gives it; empty when it cannot be had.
std::wstring ProgramPathWide();

}  // namespace forms
