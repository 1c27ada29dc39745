#pragma once
// Memory for the rows a dataset has fetched, and the packed form they take there. Rows stay
// until the dataset closes, so a bump allocator is enough; large result sets get transparent
// huge pages, because faulting in a million rows 4 KiB at a time costs more than reading them
// from SQLite.

#include "engine/databaseerror.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string_view>
#include <vector>

namespace engine {

class RowMemory final : public std::pmr::memory_resource {
public:
    RowMemory() = default;
    ~RowMemory() override;
    RowMemory(const RowMemory &) = delete;
    RowMemory &operator=(const RowMemory &) = delete;

    // Resizes the newest block where it lies, when its chunk has the room.
    bool extend(void *p, std::size_t bytes, std::size_t newBytes);
    std::size_t used() const { return m_used; }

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
    std::size_t m_used = 0;
    void *m_last = nullptr;
    std::size_t m_lastSize = 0;
};

// A dataset's rows grew past their bound: ORA-04030.
class RowMemoryError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// The default bound of one dataset's rows, and its setting.
constexpr std::size_t defaultRowMemoryLimit = std::size_t(512) * 1024 * 1024;
// "512M", "64K", "2G" or a count of bytes; 0 when the text is none of them.
std::size_t parseByteSize(std::string_view text);

namespace driver {

enum class CellKind : std::uint8_t { Null, Int, Float, Text, Blob, DateTime };

// One value read back from a batch: numbers inline, text and blobs a view of the batch. A
// date's stored text ("YYYY-MM-DD HH:MM:SS") is kept as its seconds since 1970-01-01 (the
// clock read as UTC), kind DateTime; cellBytes() writes the text back, character for character.
struct Cell {
    CellKind kind = CellKind::Null;
    std::uint32_t len = 0;
    union {
        std::int64_t i;
        double d;
    };
    const char *p = nullptr;
    Cell() : i(0) {}
};

constexpr std::size_t dateTextLength = 19;
std::string_view dateText(const Cell &c, char (&buf)[dateTextLength + 1]);
inline std::string_view cellBytes(const Cell &c, char (&buf)[dateTextLength + 1])
{
    return c.kind == CellKind::DateTime ? dateText(c, buf) : std::string_view(c.p, c.len);
}

// Fetched rows, packed one after the other: per row a tag of four bits per column, then each
// value in as few bytes as it needs (integers by their magnitude, a double as a float when
// that is exact, a text with its length, a date's text as five bytes). The writer appends a
// whole row or nothing, so a failure leaves the rows before it readable.
class RowBatch {
public:
    explicit RowBatch(std::pmr::memory_resource *memory = nullptr);
    ~RowBatch();
    RowBatch(const RowBatch &) = delete;
    RowBatch &operator=(const RowBatch &) = delete;

    int columns = 0;
    int rows = 0;
    // Bytes the batch may take; growing past it throws ORA-04030 with the rows before intact.
    std::size_t limit = SIZE_MAX;

    void beginRow()
    {
        const std::size_t header = headerBytes();
        m_w = m_size;
        ensure(header + std::size_t(columns) * 9);
        if (header <= 8) {  // the row's bound leaves eight bytes
            const std::uint64_t zero = 0;
            std::memcpy(m_data + m_size, &zero, 8);
        } else {
            std::memset(m_data + m_size, 0, header);
        }
        m_w += header;
        m_col = 0;
    }
    void putNull() { ++m_col; }
    void putInt(std::int64_t v)
    {
        const std::uint64_t mag = std::uint64_t(v ^ (v >> 63));
        const int k = mag ? (64 - __builtin_clzll(mag)) / 8 + 1 : 1;
        std::memcpy(m_data + m_w, &v, 8);  // little-endian; the row's bound leaves the room
        m_w += std::size_t(k);
        tag(std::uint8_t(k));
    }
    void putFloat(double v)
    {
        const float f = float(v);
        if (double(f) == v) {
            std::memcpy(m_data + m_w, &f, 4);
            m_w += 4;
            tag(kFloat32);
        } else {
            std::memcpy(m_data + m_w, &v, 8);
            m_w += 8;
            tag(kFloat64);
        }
    }
    void putText(const char *p, std::size_t n)
    {
        if (n == dateTextLength && putDateText(p))
            return;
        ensure(n + 4 + std::size_t(columns - m_col) * 9);
        if (n < 0x100) {
            m_data[m_w++] = char(n);
            tag(kText8);
        } else {
            putLength(n);
        }
        std::memcpy(m_data + m_w, p, n);
        m_w += n;
    }
    void putBlob(const char *p, std::size_t n);
    void endRow()
    {
        if ((rows & (kAnchorEvery - 1)) == 0)
            m_anchors.push_back(m_size);
        m_size = m_w;
        ++rows;
    }
    // Rows [from, from + n) of another batch of the same columns.
    void appendRows(const RowBatch &other, int from, int n);
    // Gives back what the batch reserved and did not use.
    void trim();
    std::size_t bytes() const { return m_cap + m_anchors.capacity() * sizeof(std::uint64_t); }

    Cell at(int row, int col) const
    {
        if (row != m_lastRow)
            findRow(row);
        return decode(m_tags[std::size_t(col)], m_data + m_cellOff[std::size_t(col)]);
    }
    // Every cell of a row, in column order, into out[0, columns).
    void rowCells(int row, Cell *out) const
    {
        if (row != m_lastRow)
            findRow(row);
        const std::size_t n = m_tags.size();
        for (std::size_t c = 0; c < n; ++c)
            out[c] = decode(m_tags[c], m_data + m_cellOff[c]);
    }

private:
    static constexpr int kAnchorEvery = 8;
    static constexpr std::uint8_t kFloat64 = 9, kFloat32 = 10, kText8 = 11, kText16 = 12,
                                  kText32 = 13, kBlob = 14, kDate = 15;

    std::size_t headerBytes() const { return (std::size_t(columns) + 1) / 2; }
    void tag(std::uint8_t t)
    {
        m_data[m_size + std::size_t(m_col >> 1)] |= std::uint8_t(t << ((m_col & 1) * 4));
        ++m_col;
    }
    void ensure(std::size_t n)
    {
        if (m_cap - m_w < n)
            grow(n);
    }
    void grow(std::size_t n);
    bool putDateText(const char *p);
    void putLength(std::size_t n);
    std::size_t cellEnd(std::uint8_t t, std::size_t off) const;
    std::size_t rowEnd(std::size_t off) const;
    void findRow(int row) const;
    static Cell decode(std::uint8_t t, const char *p)
    {
        Cell cell;
        switch (t) {
        case 0:
            break;
        case kFloat64:
            cell.kind = CellKind::Float;
            std::memcpy(&cell.d, p, 8);
            break;
        case kFloat32: {
            float f = 0;
            std::memcpy(&f, p, 4);
            cell.kind = CellKind::Float;
            cell.d = f;
            break;
        }
        case kText8:
            cell.kind = CellKind::Text;
            cell.len = std::uint8_t(p[0]);
            cell.p = p + 1;
            break;
        case kText16: {
            std::uint16_t len = 0;
            std::memcpy(&len, p, 2);
            cell.kind = CellKind::Text;
            cell.len = len;
            cell.p = p + 2;
            break;
        }
        case kText32:
        case kBlob:
            cell.kind = t == kBlob ? CellKind::Blob : CellKind::Text;
            std::memcpy(&cell.len, p, 4);
            cell.p = p + 4;
            break;
        case kDate: {
            std::int64_t v = 0;
            std::memcpy(&v, p, 5);
            cell.kind = CellKind::DateTime;
            cell.i = std::int64_t(std::uint64_t(v) << 24) >> 24;  // five bytes, signed
            break;
        }
        default: {  // an integer of t bytes, signed
            std::uint64_t v = 0;
            for (int b = 0; b < t; ++b)  // a copy of a varying length would call memcpy
                v |= std::uint64_t(static_cast<unsigned char>(p[b])) << (8 * b);
            const int shift = 64 - 8 * t;
            cell.kind = CellKind::Int;
            cell.i = shift ? std::int64_t(v << shift) >> shift : std::int64_t(v);
            break;
        }
        }
        return cell;
    }

    std::pmr::memory_resource *m_memory;
    RowMemory *m_rowMemory;
    char *m_data = nullptr;
    std::size_t m_cap = 0;
    std::size_t m_size = 0;  // whole rows
    std::size_t m_w = 0;     // the row being written
    int m_col = 0;
    std::vector<std::uint64_t> m_anchors;  // where every kAnchorEvery-th row starts
    // the row read last, its cells found once: rows and their fields are mostly read in order
    mutable int m_lastRow = -1;
    mutable std::size_t m_lastRowOff = 0;
    mutable std::size_t m_lastRowEnd = 0;
    mutable std::vector<std::size_t> m_cellOff;
    mutable std::vector<std::uint8_t> m_tags;
};

}  // namespace driver
}  // namespace engine
