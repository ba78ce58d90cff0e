/*
 * Checks how a text of lines is loaded from a file, read and changed by line number, and saved
 * again. The text is a single string whose lines are joined by CR LF: loading brings other line
 * breaks into that form, Get and Put find a line by counting from 0, and saving writes the string
 * as it stands. Failures are compared by their message, and the text held before a failed call
 * must come through unchanged. The limit tests size their data from kLineListCapacity, so they
 * follow the constant if it changes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "Support.h"
#include "forms/Exception.h"
#include "records/LineList.h"

namespace {

using namespace records;

using namespace records_test;
using namespace std::string_literals;

// Bytes of the message for a file that cannot be opened; %s stands for the path just as the caller
// gave it.
const std::string kCannotOpenPattern =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x20%s\x20\x82\xcd\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1";
// Expected from loading and from Put alike when the text would pass kLineListCapacity.
const std::string kTooBigMessage =
    "\x95\xb6\x8e\x9a\x97\xf1\x82\xcc\x91\xe5\x82\xab\x82\xb3\x82\xaa\x20\x83\x81\x83\x82\x20\x82\xcc"
    "\x90\xa7\x8c\xc0\x82\xf0\x89\x7a\x82\xa6\x82\xdc\x82\xb5\x82\xbd";

// The break goes between lines, not after them, so a text that ends in a break needs an empty last
// entry: {"7", "30", ""} gives "7\r\n30\r\n", while {""} gives the empty text.
std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    return text;
}

// ---- loading --------------------------------------------------------------------------

struct LoadCase {
    // Ends up in the name of the generated test, so it has to be unique and made of letters and
    // digits.
    const char* name;
    std::string file;
    std::vector<std::string> lines;  // the text is these joined by CR LF
};

// googletest finds this by its name and prints the case's name in its messages instead of a dump
// of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadFromFileForms : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadFromFileForms, GivesItsLinesAndSavesThemBackAsCrLf) {
    const LoadCase& c = GetParam();
    ScratchDir folder;
    WriteFile(folder / "in.dat", c.file);
    // Not empty at the start, to show that loading replaces the text and does not append to it.
    std::string text = "old text";
    LoadFromFile(text, folder / "in.dat");

    EXPECT_EQ(text, Join(c.lines));
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(Get(text, static_cast<int>(i)), c.lines[i]) << i;
    EXPECT_EQ(Get(text, static_cast<int>(c.lines.size())), "");

    SaveToFile(text, folder / "out.dat");
    EXPECT_EQ(ReadFile(folder / "out.dat"), Join(c.lines));
}

// CR directly followed by LF is one break, and each other CR or LF is a break of its own:
// "\n\r\n\r" splits into LF, CR LF and CR, three breaks and so four empty lines. The s suffix
// keeps the bytes after a \0, which a plain literal would lose when turned into a std::string.
INSTANTIATE_TEST_SUITE_P(Files, LoadFromFileForms,
                         testing::Values(LoadCase{"Empty", "", {""}},
                                         LoadCase{"CrLfWithFinalBreak", "7\r\n30\r\n", {"7", "30", ""}},
                                         LoadCase{"CrLfWithoutFinalBreak", "7\r\n30", {"7", "30"}},
                                         LoadCase{"LfWithFinalBreak", "7\n30\n", {"7", "30", ""}},
                                         LoadCase{"LfWithoutFinalBreak", "7\n30", {"7", "30"}},
                                         LoadCase{"CrWithFinalBreak", "7\r30\r", {"7", "30", ""}},
                                         LoadCase{"CrWithoutFinalBreak", "7\r30", {"7", "30"}},
                                         LoadCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                                         LoadCase{"CrCrLfIsTwoBreaks", "a\r\r\nb", {"a", "", "b"}},
                                         LoadCase{"LoneBreaks", "\n\r\n\r", {"", "", "", ""}},
                                         LoadCase{"Mixed", "a\r\nb\nc\rd\n", {"a", "b", "c", "d", ""}},
                                         LoadCase{"ZeroByteCutsTheRest", "ab\0cd\r\nef"s, {"ab"}},
                                         LoadCase{"ZeroByteFirst", "\0abc"s, {""}},
                                         LoadCase{"ZeroByteAfterBreak", "3\r\n15\r\n\0\r\n9"s, {"3", "15", ""}},
                                         LoadCase{"ZeroByteAfterLoneCr", "ab\r\0\n"s, {"ab", ""}},
                                         // CP932 text, with 0x5C as a trail byte, and bytes no code page knows.
                                         LoadCase{"OtherBytesPassThrough",
                                                  "\x82\xca\x82\xe0\n\x83\x5c\xff\x80\x1a",
                                                  {"\x82\xca\x82\xe0", "\x83\x5c\xff\x80\x1a"}}),
                         [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST(LoadFromFile, BreakSplitAcrossReadsIsOneBreak) {
    // Whatever size the file is read in, a CR LF straddling two reads stays one break.
    ScratchDir folder;
    // Each count is one less than a power of two, so the CR is the last byte of a block of that
    // size and the LF the first of the next: after 511 letters the CR is byte 512.
    for (std::size_t at : {511u, 4095u, 8191u, 16383u, 32767u, 65535u, 131071u, 1048575u}) {
        WriteFile(folder / "in.dat", std::string(at, 'a') + "\r\nb");
        std::string text;
        LoadFromFile(text, folder / "in.dat");
        EXPECT_EQ(text.size(), at + 3) << at;
        EXPECT_EQ(Get(text, 1), "b") << at;
        EXPECT_EQ(Get(text, 2), "") << at;
    }
}

TEST(LoadFromFile, ReadsTheGamesBackslashPathFromTheCurrentFolder) {
    ScratchDir folder;
    // The path below is relative, so it reaches the scratch folder only while that is the current
    // one.
    CurrentDir inside(folder.path());
    std::filesystem::create_directory("dat");
    WriteFile("dat/sav.dat", "3\r\n15\r\n");
    std::string text;
    LoadFromFile(text, ".\\dat\\sav.dat");
    EXPECT_EQ(text, "3\r\n15\r\n");
}

TEST(LoadFromFile, MissingFileLeavesTextAndNamesThePathAsGiven) {
    ScratchDir folder;
    CurrentDir inside(folder.path());
    std::string text = "3\r\n15";
    // The message keeps the backslashes and the leading dot, so it has to be built from the
    // caller's path and not from the form used to open the file.
    EXPECT_EQ(
        Outcome([&] { LoadFromFile(text, ".\\dat\\sav.dat"); }),
        "\x83\x74\x83\x40\x83\x43\x83\x8b\x20.\\dat\\sav.dat\x20\x82\xcd\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1");
    EXPECT_EQ(text, "3\r\n15");
    EXPECT_EQ(Outcome([&] { LoadFromFile(text, "ファイル.dat"); }), "ファイル ファイル.dat は開けません");
}

TEST(LoadFromFile, FolderCannotBeOpened) {
    ScratchDir folder;
    std::string text = "kept";
    EXPECT_EQ(Outcome([&] { LoadFromFile(text, folder.path()); }), FormatMessage(kCannotOpenPattern, folder.path()));
    EXPECT_EQ(text, "kept");
}

TEST(LoadFromFile, ReadsUpToTheCapacityAndRefusesMoreKeepingTheText) {
    static_assert(kLineListCapacity >= 4u * 1024 * 1024, "a save file of a few lines fits many times over");
    ScratchDir folder;
    const std::string path = folder / "big.dat";
    std::string text = "kept";

    WriteFile(path, std::string(kLineListCapacity, 'a'));
    LoadFromFile(text, path);
    EXPECT_EQ(text.size(), kLineListCapacity);

    text = "kept";
    // One byte over the limit. The caller's text must not be touched until the whole file is known
    // to fit, or "kept" would be lost.
    WriteFile(path, std::string(kLineListCapacity + 1, 'a'));
    EXPECT_EQ(Outcome([&] { LoadFromFile(text, path); }), kTooBigMessage);
    EXPECT_EQ(text, "kept");

    // Line breaks count as they are held, CR LF: the file is half the capacity, the text not.
    WriteFile(path, std::string(kLineListCapacity / 2 + 1, '\n'));
    // Each LF is held as two bytes, so capacity / 2 + 1 of them pass the limit: with a capacity of
    // 10, 6 breaks would take 12 bytes.
    EXPECT_EQ(Outcome([&] { LoadFromFile(text, path); }), kTooBigMessage);
    EXPECT_EQ(text, "kept");

    // What lies past a zero byte never counts.
    WriteFile(path, "abc\0"s + std::string(kLineListCapacity + 1024, 'z'));
    LoadFromFile(text, path);
    EXPECT_EQ(text, "abc");
}

TEST(LoadFromFile, NothingButAPlainFileIsRead) {
    // Each at once, and the text kept: a FIFO that nobody writes is not waited for.
    ScratchDir folder;
    const std::string path = folder / "sav.dat";
    for (std::size_t i = 0; i < kNotPlainFileCount; ++i) {
        SCOPED_TRACE(kNotPlainFiles[i].kind);
        kNotPlainFiles[i].make(path);
        std::string text = "kept", outcome;
        // The result tells only whether the load waited, so the message is carried out of the
        // lambda through outcome.
        EXPECT_FALSE(WaitedForAWriter(path, [&] { outcome = Outcome([&] { LoadFromFile(text, path); }); }));
        EXPECT_EQ(outcome, FormatMessage(kCannotOpenPattern, path));
        EXPECT_EQ(text, "kept");
    }
}

TEST(LoadFromFile, AFedPipeIsNotRead) {
    // A source with no end (here a pipe fed as long as anyone reads) is no file to load:
    // it is refused before a byte of it is read.
    ScratchDir folder;
    const std::string fifo = folder / "endless";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct sigaction ignore = {}, previous = {};
    // Writing to a pipe whose reader has closed it raises SIGPIPE, which would end the whole test
    // program. Ignored, the write fails with -1 instead and the feeder stops.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    // Ends the feeding even if the load keeps reading, so that mistake shows as a failed test and
    // not as an endless run.
    const std::size_t feedLimit = 16 * kLineListCapacity;
    std::size_t fed = 0;
    std::atomic<bool> loaded{false};
    std::thread feeder([&] {
        // Feeds whoever opens the pipe to read while the load runs, and no one after it.
        int fd = -1;
        while (fd < 0 && !loaded) {
            // With O_NONBLOCK, opening for writing fails at once while nobody has the pipe open
            // for reading. A blocking open would wait for a reader and never look at loaded again.
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // The pipe is back in blocking mode here, so a full pipe makes the write wait; otherwise
        // it would return -1 and look as if the reader had gone.
        const std::string chunk(64 * 1024, 'a');
        while (fed < feedLimit) {
            ssize_t n = ::write(fd, chunk.data(), chunk.size());
            if (n <= 0) break;  // the reader is gone
            fed += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    std::string text = "kept";
    EXPECT_EQ(Outcome([&] { LoadFromFile(text, fifo); }), FormatMessage(kCannotOpenPattern, fifo));
    // Has to come before the join: when the load never opens the pipe, this flag is the only thing
    // that ends the feeder's loop.
    loaded = true;
    feeder.join();
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(text, "kept");
    // fed is a plain variable, read here only because the join has ended the thread that writes
    // it. It counts what the pipe accepted, whether or not anyone read it.
    EXPECT_LT(fed, 2 * kLineListCapacity);
}

// The bytes this process has read from files so far.
std::uint64_t BytesRead() {
    // Linux lists its counters here as pairs of name and number, and rchar is the number of bytes
    // that read calls have returned, cached data included. Where the file cannot be opened the
    // loop does not run and the result is 0.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

TEST(LoadFromFile, StopsReadingOnceOverCapacity) {
    // A file far bigger than the capacity is not read into memory whole: loading gives up
    // soon after the capacity is passed.
    ScratchDir folder;
    const std::string path = folder / "big.dat";
    // Four times the capacity, so a load that reads to the end clearly breaks the limit of twice
    // the capacity checked below.
    WriteFile(path, std::string(4 * kLineListCapacity, 'a'));
    std::string text = "kept";
    // Taken after the file is written, so that the difference covers little more than the load
    // itself.
    const std::uint64_t before = BytesRead();
    ASSERT_GT(before, 0u) << "the fixture needs /proc/self/io";
    EXPECT_EQ(Outcome([&] { LoadFromFile(text, path); }), kTooBigMessage);
    EXPECT_LT(BytesRead() - before, 2 * kLineListCapacity);
    EXPECT_EQ(text, "kept");
}

// ---- reading and writing lines --------------------------------------------------------

TEST(Get, GivesTheNthLineOrNothingPastTheLast) {
    // Get gives back at most 4096 bytes of a line. "tail" is cut off, yet the line after it must
    // still be found at its right number.
    const std::string longLine = std::string(4096, 'x') + "tail";
    const struct {
        std::string text;
        int n;
        std::string line;
    } cases[] = {
        {"", 0, ""},
        {"", 1, ""},
        {"7\r\n30", 0, "7"},
        {"7\r\n30", 1, "30"},
        {"7\r\n30", 2, ""},
        {"7\r\n30", -1, ""},
        {"7\r\n30\r\n", 2, ""},
        {"7\r\n30\r\n", 3, ""},
        {"\r\n\r\nc", 2, "c"},
        {"a\r\n" + longLine + "\r\nb", 1, std::string(4096, 'x')},
        {"a\r\n" + longLine + "\r\nb", 2, "b"},
        {std::string(4096, 'y'), 0, std::string(4096, 'y')},
    };
    for (const auto& c : cases) EXPECT_EQ(Get(c.text, c.n), c.line) << c.text.substr(0, 20) << " line " << c.n;
}

TEST(Put, ReplacesOnlyAnExistingLineAndStopsItAtABreak) {
    const struct {
        std::string text;
        int n;
        std::string s;
        std::string result;
    } cases[] = {
        {"7\r\n30", 0, "8", "8\r\n30"},
        {"7\r\n30", 1, "", "7\r\n"},
        {"7\r\n30\r\n1", 1, "12345", "7\r\n12345\r\n1"},
        {"7\r\n30\r\n", 2, "1", "7\r\n30\r\n1"},  // fills the empty last line
        {"7\r\n30\r\n", 3, "1", "7\r\n30\r\n"},   // no line is added
        {"7\r\n30", 2, "1", "7\r\n30"},
        {"7\r\n30", -1, "1", "7\r\n30"},
        {"", 0, "abc", "abc"},
        {"", 1, "abc", ""},
        {"\r\n\r\n", 1, "m", "\r\nm\r\n"},
        // A line holds no break, so one in s cannot add a line or break the text's form.
        {"7\r\n30", 0, "a\r\nb", "a\r\n30"},
        {"7\r\n30", 0, "a\nb", "a\r\n30"},
        {"7\r\n30", 1, "a\rb", "7\r\na"},
        {"7\r\n30", 1, "a\0b"s, "7\r\na"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        Put(text, c.n, c.s);
        EXPECT_EQ(text, c.result) << c.text << " line " << c.n;
    }
}

TEST(Put, FilledLastLineSurvivesSaveAndLoad) {
    ScratchDir folder;
    std::string text = "3\r\n15\r\n";
    Put(text, 2, "9");
    SaveToFile(text, folder / "sav.dat");
    EXPECT_EQ(ReadFile(folder / "sav.dat"), "3\r\n15\r\n9");
    std::string back;
    LoadFromFile(back, folder / "sav.dat");
    EXPECT_EQ(back, text);
    EXPECT_EQ(Get(back, 2), "9");
}

TEST(Put, NeverGrowsPastCapacity) {
    // One byte short of the capacity: capacity - 5 letters, two bytes of break and "bc". Putting
    // "def" for "bc" adds the last byte, and "defg" for "def" would go one over. What counts is
    // the size of the resulting text, not the length of the new line.
    std::string text = std::string(kLineListCapacity - 5, 'a') + "\r\nbc";
    Put(text, 1, "def");  // exactly the capacity
    EXPECT_EQ(text.size(), kLineListCapacity);
    const std::string before = text;
    EXPECT_EQ(Outcome([&] { Put(text, 1, "defg"); }), kTooBigMessage);
    EXPECT_EQ(text, before);
}

}  // namespace
