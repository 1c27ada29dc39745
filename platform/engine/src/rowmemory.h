#pragma once
// Memory for the rows a dataset has fetched. Rows stay until the dataset closes, so a bump
// allocator is enough; large result sets get transparent huge pages, because faulting in
// a million rows 4 KiB at a time costs more than reading them from SQLite.

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace engine {

class RowMemory final : public std::pmr::memory_resource {
public:
    RowMemory() = default;
    ~RowMemory() override;
    RowMemory(const RowMemory &) = delete;
    RowMemory &operator=(const RowMemory &) = delete;

private:
    struct Chunk {
        char *base;
        std::size_t size;
        bool mapped;
    };
    void *do_allocate(std::size_t bytes, std::size_t align) override;
    void do_deallocate(void *p, std::size_t bytes, std::size_t align) override;
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override
    {
        return this == &other;
    }
    void newChunk(std::size_t atLeast);

    std::vector<Chunk> m_chunks;
    char *m_cur = nullptr;
    std::size_t m_left = 0;
    std::size_t m_total = 0;
    void *m_last = nullptr;
    std::size_t m_lastSize = 0;
};

}  // namespace engine
