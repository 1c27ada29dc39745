#pragma once
// A shell command's output, for the benchmarks that start their own server (scripts/pg.sh):
// a command that cannot run or fails ends the benchmark with what it printed.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

inline std::string runCommand(const std::string &cmd)
{
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) {
        std::fprintf(stderr, "cannot run %s\n", cmd.c_str());
        std::exit(2);
    }
    std::string out;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), int(buf.size()), p))
        out += buf.data();
    if (pclose(p) != 0) {
        std::fprintf(stderr, "failed: %s\n%s\n", cmd.c_str(), out.c_str());
        std::exit(2);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

}  // namespace bench
