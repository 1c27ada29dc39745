#include "rowmemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace engine {

namespace {
constexpr std::size_t kSmallChunk = 64 * 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
constexpr std::size_t kLargeChunk = 16 * 1024 * 1024;
constexpr std::size_t kSmallTotal = 4 * 1024 * 1024;  // below this, plain heap memory
}  // namespace

RowMemory::~RowMemory()
{
    for (const Chunk &c : m_chunks) {
        if (c.mapped)
            munmap(c.base, c.size);
        else
            ::operator delete(c.base);
    }
}

void RowMemory::newChunk(std::size_t atLeast)
{
    Chunk c{};
    if (m_total < kSmallTotal) {
        c.size = atLeast > kSmallChunk ? atLeast : kSmallChunk;
        c.base = static_cast<char *>(::operator new(c.size));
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
