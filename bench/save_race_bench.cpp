// Copies of the game started in one folder save one file at the same moments. Each
// process saves its own text over and over; this counts the saves that failed and checks
// that the file is one whole save at the end.
//
//   save_race_bench [PROCESSES] [SAVES] [FOLDER]     3 processes, 20000 saves each; FOLDER
//                                                    defaults to a new folder under $TMPDIR.
// Prints "name: value" lines; exits 1 when the file at the end is not one of the texts.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/Exception.h"
#include "records/LineList.h"

using records::LoadFromFile;
using records::SaveToFile;

namespace {

std::string Text(int process) {
    return std::to_string(process + 1) + "\r\n" + std::to_string(100 + process) + "\r\n1\r\n";
}

// Saves count times and returns how many saves failed (at most 255, the exit code's room).
int SaveMany(int process, int count) {
    const std::string text = Text(process);
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        try {
            SaveToFile(text, ".\\dat\\sav.dat");
        } catch (const Exception&) {
            ++failed;
        }
    }
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    const int processes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int saves = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;
    std::string folder;
    const bool ownFolder = argc <= 3;
    if (ownFolder) {
        std::string pattern = (std::filesystem::temp_directory_path() / "numo-save-race-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
    } else {
        folder = argv[3];
    }
    std::filesystem::create_directories(std::filesystem::path(folder) / "dat");
    std::filesystem::current_path(folder);

    // Each child reports its failures through a pipe, since an exit code holds only 255.
    int report[2];
    if (::pipe(report) != 0) {
        std::perror("pipe");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        if (child == 0) {
            ::close(report[0]);
            const int failed = SaveMany(p, saves);
            const bool sent = ::write(report[1], &failed, sizeof failed) == sizeof failed;
            _exit(sent ? 0 : 2);
        }
        children.push_back(child);
    }
    ::close(report[1]);
    long failed = 0;
    int reports = 0, one = 0;
    while (::read(report[0], &one, sizeof one) == sizeof one) {
        failed += one;
        ++reports;
    }
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::string held;
    bool whole = false;
    try {
        LoadFromFile(held, ".\\dat\\sav.dat");
        for (int p = 0; p < processes; ++p) whole = whole || held == Text(p);
    } catch (const Exception& e) {
        std::fprintf(stderr, "save_race_bench: %s\n", e.Message().c_str());
    }
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator("dat"))
        if (entry.path().filename() != "sav.dat") ++leftovers;
    if (ownFolder) {
        std::filesystem::current_path("/");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    const long total = static_cast<long>(processes) * saves;
    std::printf("save_race_processes: %d\n", processes);
    std::printf("save_race_saves: %ld\n", total);
    std::printf("save_race_failed_saves: %ld\n", failed);
    std::printf("save_race_failed_percent: %.3f\n", 100.0 * static_cast<double>(failed) / static_cast<double>(total));
    std::printf("save_race_seconds: %.2f\n", seconds);
    std::printf("save_race_leftover_files: %d\n", leftovers);
    if (reports != processes) {
        std::fprintf(stderr, "save_race_bench: %d of %d processes did not report\n", processes - reports, processes);
        return 1;
    }
    if (!whole) {
        std::fprintf(stderr, "save_race_bench: the file at the end is not one whole save\n");
        return 1;
    }
    return 0;
}
