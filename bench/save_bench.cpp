// The end of play writes two small files: the save data, then the score report made
// from it. Each is a durable replace (temporary file, fsync, rename, folder fsync), so
// the time is mostly the disk's; this prints the median and spread of both together.
//
//   save_bench [RUNS] [FOLDER]     FOLDER defaults to a new folder under $TMPDIR.
// Prints "name: value" lines.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/Exception.h"
#include "records/LineList.h"
#include "records/ScoreReport.h"

namespace {

using namespace records;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::string folder;
    bool ownFolder = argc <= 2;
    if (ownFolder) {
        std::string pattern = (std::filesystem::temp_directory_path() / "numo-save-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
    } else {
        folder = argv[2];
    }
    std::filesystem::create_directories(std::filesystem::path(folder) / "dat");
    std::filesystem::current_path(folder);

    std::vector<double> both, save, report;
    try {
        for (int i = 0; i < runs; ++i) {
            // The save data as the end of play leaves it: count, high score, answer.
            std::string text = std::to_string(i + 1) + "\r\n" + std::to_string(i % 50) + "\r\n1\r\n";
            auto t0 = std::chrono::steady_clock::now();
            SaveToFile(text, ".\\dat\\sav.dat");
            auto t1 = std::chrono::steady_clock::now();
            WriteScoreReport(text);
            auto t2 = std::chrono::steady_clock::now();
            save.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            report.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
            both.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        }
        std::string check;
        LoadFromFile(check, ".\\dat\\sav.dat");
        if (Get(check, 0) != std::to_string(runs)) {
            std::fprintf(stderr, "save_bench: the save file does not hold the last save\n");
            return 1;
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "save_bench: %s\n", e.Message().c_str());
        return 1;
    }
    if (ownFolder) {
        std::filesystem::current_path("/");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::printf("end_of_play_save_ms: %.3f\n", Percentile(both, 0.5));
    std::printf("end_of_play_save_p90_ms: %.3f\n", Percentile(both, 0.9));
    std::printf("end_of_play_save_sav_dat_ms: %.3f\n", Percentile(save, 0.5));
    std::printf("end_of_play_save_score_report_ms: %.3f\n", Percentile(report, 0.5));
    std::printf("end_of_play_save_runs: %d\n", runs);
    return 0;
}
