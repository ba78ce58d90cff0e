/*
 * Gives the tests a folder's contents and a call's ending as plain values to compare.
 */
#include "Support.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "forms/Exception.h"

namespace fs = std::filesystem;

namespace records_test {

const char kNoException[] = "<no exception>";

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::u8path(folder)))
        names.push_back(entry.path().filename().u8string());
    // A directory iterator promises no order, so unsorted names could not be compared with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Outcome(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Exception& e) {
        // Other exception types pass through to the caller.
        return e.Message();
    }
    return kNoException;
}

}  // namespace records_test
