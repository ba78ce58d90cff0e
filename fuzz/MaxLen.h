#pragma once
// A target's longest input, set from the reader's own limit rather than in the script
// that runs it: libFuzzer reads its flags after LLVMFuzzerInitialize, which adds
// -max_len unless the command line already has one.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline void DefaultMaxLen(int* argc, char*** argv, std::uint64_t maxLen) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return;
    // Lives as long as the process: libFuzzer keeps the pointers.
    static std::vector<char*> args;
    static std::string flag;
    flag = "-max_len=" + std::to_string(maxLen);
    args.assign(*argv, *argv + *argc);
    args.push_back(flag.data());
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size() - 1);
    *argv = args.data();
}
