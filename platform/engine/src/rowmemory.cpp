#include "rowmemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace engine {

namespace {
constexpr std::size_t kSmallChunk = 64 * 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
constexpr std::size_t kLargeChunk = 16 * 1024 * 1024;
constexpr std::size_t kSmallTotal = 4 * 1024 * 1024;  // below this, plain heap memory
constexpr std::size_t kSpareTotal = 8 * 1024 * 1024;

// Heap chunks of datasets that closed, kept for the next ones: a screen opens the same small
// queries again and again, and memory the process has not touched yet costs a page fault per
// page (and giving it back, a TLB flush), more than reading the rows.
class SpareChunks {
public:
    char *take(std::size_t atLeast, std::size_t &size)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t i = 0; i < m_chunks.size(); ++i)
            if (m_chunks[i].second >= atLeast && m_chunks[i].second <= 4 * atLeast) {
                char *base = m_chunks[i].first;
                size = m_chunks[i].second;
                m_total -= size;
                m_chunks[i] = m_chunks.back();
                m_chunks.pop_back();
                return base;
            }
        return nullptr;
    }
    bool give(char *base, std::size_t size)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_total + size > kSpareTotal)
            return false;
        m_chunks.emplace_back(base, size);
        m_total += size;
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<char *, std::size_t>> m_chunks;
    std::size_t m_total = 0;
};

// Never destroyed: a dataset may close while the process exits.
SpareChunks &spareChunks()
{
    static auto *spare = new SpareChunks;
    return *spare;
}
}  // namespace

RowMemory::~RowMemory()
{
    for (const Chunk &c : m_chunks) {
        if (c.mapped)
            munmap(c.base, c.size);
        else if (!spareChunks().give(c.base, c.size))
            ::operator delete(c.base);
    }
}

void RowMemory::newChunk(std::size_t atLeast)
{
    Chunk c{};
    if (m_total < kSmallTotal) {
        const std::size_t want = atLeast > kSmallChunk ? atLeast : kSmallChunk;
        c.base = spareChunks().take(want, c.size);
        if (!c.base) {
            c.size = want;
            c.base = static_cast<char *>(::operator new(c.size));
        }
        c.mapped = false;
    } else {
        c.size = ((atLeast > kLargeChunk ? atLeast : kLargeChunk) + kHugePage - 1) / kHugePage *
                 kHugePage;
        void *p = mmap(nullptr, c.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        madvise(p, c.size, MADV_HUGEPAGE);  // a hint; without it the memory still works
        c.base = static_cast<char *>(p);
        c.mapped = true;
    }
    m_chunks.push_back(c);
    m_cur = c.base;
    m_left = c.size;
    m_total += c.size;
}

void *RowMemory::do_allocate(std::size_t bytes, std::size_t align)
{
    auto padding = [&] {
        return (align - reinterpret_cast<std::uintptr_t>(m_cur) % align) % align;
    };
    if (!m_cur || padding() + bytes > m_left)
        newChunk(bytes + align);
    const std::size_t pad = padding();
    void *p = m_cur + pad;
    m_cur += pad + bytes;
    m_left -= pad + bytes;
    m_last = p;
    m_lastSize = bytes;
    return p;
}

void RowMemory::do_deallocate(void *p, std::size_t bytes, std::size_t)
{
    // Only the newest block can be given back (a vector that grew in place of its last
    // allocation); the rest goes when the dataset closes.
    if (p == m_last && bytes == m_lastSize) {
        m_left += static_cast<std::size_t>(m_cur - static_cast<char *>(p));
        m_cur = static_cast<char *>(p);
        m_last = nullptr;
    }
}

}  // namespace engine
