// The system's half of the layer on Windows: texts on code page 932 whatever the ANSI code
// page, and only files on a disk read, under their real Unicode names.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>

#include "TestFiles.h"
#include "forms/Exception.h"
#include "forms/Files.h"
#include "forms/Text.h"

namespace {

struct Read {
    std::string message = "(no failure)";
    bool sized = false;
    std::string bytes;
};

// Reads the file in a thread of its own, so that a read that waits fails the test instead
// of hanging it; "(waited)" when it had not ended after 60 s.
Read ReadAll(const std::string& gamePath) {
    auto reading = std::async(std::launch::async, [gamePath] {
        Read r;
        try {
            forms::ReadGameFile(
                gamePath, [&](std::uint64_t) { r.sized = true; },
                [&](std::string_view piece) {
                    r.bytes.append(piece);
                    return r.bytes.size() < (1u << 20);
                });
        } catch (const Exception& e) {
            r.message = e.Message();
        }
        return r;
    });
    if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // The thread cannot be taken back: the program ends with the failure.
        ADD_FAILURE() << gamePath << " was waited for";
        std::fflush(nullptr);
        ExitProcess(1);
    }
    return reading.get();
}

std::wstring Utf16(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// The game's texts are CP932 whatever the system's ANSI code page: Wine under C.UTF-8, as
// here, has 1252, and there the same bytes read as Latin letters.
TEST(Win32Text, CodePage932WhateverTheAnsiCodePage) {
    RecordProperty("ansi_code_page", static_cast<int>(GetACP()));
    const std::string nu = "\x82\xca\x82\xe0";  // "ぬも"
    EXPECT_EQ(forms::Cp932ToUtf8(nu), u8"ぬも");
    EXPECT_EQ(forms::Utf8ToCp932(u8"ぬも"), std::optional<std::string>(nu));
    EXPECT_EQ(forms::Cp932ToUtf8("\x83\x5c\x83\x74\x83\x67"), u8"ソフト");
    if (GetACP() != 932) {
        // What the ANSI page would have made of them: this is the case the test is for.
        wchar_t w[8];
        const int n = MultiByteToWideChar(CP_ACP, 0, nu.data(), static_cast<int>(nu.size()), w, 8);
        EXPECT_NE(std::wstring(w, static_cast<std::size_t>(n > 0 ? n : 0)), L"\u306C\u3082");
    }
}

// Nothing but a file on a disk is read, and nothing else makes the read wait: each is
// refused at once with the box's text, and nothing is read from it.
TEST(Win32Files, OnlyFilesOnADiskAreRead) {
    ScratchDir dir;
    CreateDirectoryW(Utf16(dir / "folder").c_str(), nullptr);
    // A pipe whose server never writes: a read from it would wait for good.
    const std::string pipe = "\\\\.\\pipe\\numo-test-" + std::to_string(GetCurrentProcessId());
    HANDLE server =
        CreateNamedPipeW(Utf16(pipe).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 64, 64, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string cases[] = {dir / "folder", dir.path(), pipe, "NUL", "\\\\.\\NUL", dir / "missing.dat"};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        const Read r = ReadAll(path);
        EXPECT_EQ(r.message, "ファイル " + path + " は開けません");  // CP932, as this file is built
        EXPECT_FALSE(r.sized);
        EXPECT_EQ(r.bytes, "");
    }
    CloseHandle(server);
}

// Files are read under their real names, a trail byte of "\" included, and while another
// program has them open for writing.
TEST(Win32Files, JapaneseNamesAreTheirUnicodeNames) {
    ScratchDir dir;
    const std::pair<std::string, std::wstring> names[] = {
        {"スコア.txt", L"\u30B9\u30B3\u30A2.txt"},
        {"ソフト.dat", L"\u30BD\u30D5\u30C8.dat"},  // "ソ" is 83 5C
        {"表\\x.dat", L"\u8868"},                   // "表" is 95 5C: a folder named 表
    };
    CreateDirectoryW((Utf16(dir.path()) + L"\\\u8868").c_str(), nullptr);
    for (const auto& [cp932, wide] : names) {
        SCOPED_TRACE(cp932);
        const std::string gamePath = dir.path() + "\\" + cp932;
        forms::WriteGameFile(gamePath, "3\r\n15\r\n");
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((Utf16(dir.path()) + L"\\" + wide).c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no such name";
        FindClose(search);
        EXPECT_EQ(std::wstring(found.cFileName), wide);
        // Held open for writing, shared, by another handle: still read.
        HANDLE writer = CreateFileW(Utf16(forms::SystemPath(gamePath)).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(writer, INVALID_HANDLE_VALUE);
        const Read r = ReadAll(gamePath);
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        EXPECT_EQ(r.message, "(no failure)");
        EXPECT_EQ(r.bytes, "3\r\n15\r\n");
    }
}

TEST(Win32Files, TheProgramsPathIsThisProgram) {
    const std::string path = forms::ProgramPath();
    wchar_t own[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, own, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(Utf16(path), std::wstring(own, n));
    EXPECT_EQ(path.substr(path.rfind('\\') + 1), "system_tests.exe");
}

}  // namespace
