#pragma once
// SplitMix64: a small generator whose output depends on the seed alone, on every platform
// and library (the standard distributions are not specified bit for bit).

#include <cstdint>
#include <vector>

namespace vexal_demo {

class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // Inclusive bounds; the slight modulo bias does not matter for demo data.
    std::int64_t between(std::int64_t lo, std::int64_t hi)
    {
        return lo + std::int64_t(next() % std::uint64_t(hi - lo + 1));
    }

    bool percent(int p) { return between(1, 100) <= p; }

    template <typename T>
    const T &pick(const std::vector<T> &items)
    {
        return items[std::size_t(between(0, std::int64_t(items.size()) - 1))];
    }

private:
    std::uint64_t m_state;
};

}  // namespace vexal_demo
