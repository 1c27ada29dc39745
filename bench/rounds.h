#pragma once
// Two sides of a benchmark measured in turns: each round runs both once, which goes first
// alternating from round to round, so that a busy moment of the machine falls on both sides
// alike. The figure of record is the median of the rounds' ratios, printed with their least
// and greatest.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

struct Spread {
    double median = 0, min = 0, max = 0;
};

inline Spread spreadOf(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

struct Turns {
    Spread a, b;   // seconds of each side
    Spread ratio;  // a / b, round by round
};

inline double seconds(const std::function<void()> &f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline Turns inTurns(int rounds, const std::function<void()> &a, const std::function<void()> &b)
{
    std::vector<double> ta, tb, ratios;
    for (int r = 0; r < rounds; ++r) {
        double x, y;
        if (r % 2 == 0) {
            x = seconds(a);
            y = seconds(b);
        } else {
            y = seconds(b);
            x = seconds(a);
        }
        ta.push_back(x);
        tb.push_back(y);
        ratios.push_back(x / y);
    }
    return {spreadOf(ta), spreadOf(tb), spreadOf(ratios)};
}

// "1.23 (1.10 .. 1.40)"
inline void printRatio(const char *label, const Spread &s, const char *target)
{
    std::printf("%s %.2f (min %.2f, max %.2f)%s%s\n", label, s.median, s.min, s.max,
                target && *target ? "   " : "", target ? target : "");
}

}  // namespace bench
