/*
 * Supplies memory for fetched rows and packs them into one contiguous block per batch. RowMemory
 * cuts blocks off its current chunk; chunks come from a process-wide pool or the heap while the
 * total is small, and from mmap later. RowBatch writes a row beyond m_size, and endRow() then
 * moves m_size past it. Readers go through findRow(), which walks the tags from a known row start
 * and caches the cell offsets. A batch must be destroyed before the memory it draws on. Helpers
 * here also parse byte sizes and convert date texts to seconds and back.
 */
#include "rowmemory.h"

#include <sys/mman.h>

#include <QString>

#include <algorithm>
#include <charconv>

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
// Upper bound on the idle bytes the whole process keeps in SpareChunks.
constexpr std::size_t kSpareTotal = 8 * 1024 * 1024;

// Heap chunks of datasets that closed, kept for the next ones: a screen opens the same small
// queries again and again, and memory the process has not touched yet costs a page fault per
// page (and giving it back, a TLB flush), more than reading the rows.
class SpareChunks {
public:
    // Accepts a chunk of one to four times the request, so a 64 KiB request takes at most 256 KiB
    // and a big chunk is not spent on a small need. The caller owns the result and learns its real
    // size; on nullptr, size is left as it was.
    char *take(std::size_t atLeast, std::size_t &size)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t i = 0; i < m_chunks.size(); ++i)
            if (m_chunks[i].second >= atLeast && m_chunks[i].second <= 4 * atLeast) {
                char *base = m_chunks[i].first;
                size = m_chunks[i].second;
                m_total -= size;
                // Order does not matter here, so the last entry fills the gap instead of shifting
                // the rest.
                m_chunks[i] = m_chunks.back();
                m_chunks.pop_back();
                return base;
            }
        return nullptr;
    }
    // On false the pool has not taken the chunk and the caller still has to free it.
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

// Makes a fresh chunk current; whatever was left in the previous one stays unused. The choice
// between heap and mmap follows the total reserved so far, not the size of this request.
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
        // At least 16 MiB, rounded up to whole huge pages: a request of 17 MiB becomes 18 MiB.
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

// Works because the newest block ends exactly at m_cur, so moving m_cur resizes it. The caller
// must pass the block's exact current size. On false nothing has changed; shrinking the newest
// block does not fail.
bool RowMemory::extend(void *p, std::size_t bytes, std::size_t newBytes)
{
    if (p != m_last || bytes != m_lastSize)
        return false;
    if (newBytes >= bytes) {
        const std::size_t more = newBytes - bytes;
        if (more > m_left)
            return false;
        m_cur += more;
        m_left -= more;
        m_used += more;
    } else {
        const std::size_t less = bytes - newBytes;
        m_cur -= less;
        m_left += less;
        m_used -= less;
    }
    m_lastSize = newBytes;
    return true;
}

void *RowMemory::do_allocate(std::size_t bytes, std::size_t align)
{
    auto padding = [&] {
        // The outer remainder turns a full align into 0 for an aligned address: with align 8, an
        // address ending at 13 needs 3 bytes and one at 16 needs none.
        return (align - reinterpret_cast<std::uintptr_t>(m_cur) % align) % align;
    };
    // Asking for align extra bytes leaves room for the padding wherever the new chunk starts.
    if (!m_cur || padding() + bytes > m_left)
        newChunk(bytes + align);
    // Computed again, since newChunk() may have moved m_cur.
    const std::size_t pad = padding();
    void *p = m_cur + pad;
    m_cur += pad + bytes;
    m_left -= pad + bytes;
    m_last = p;
    m_lastSize = bytes;
    m_used += bytes;
    return p;
}

void RowMemory::do_deallocate(void *p, std::size_t bytes, std::size_t)
{
    // Only the newest block can be given back (a vector that grew in place of its last
    // allocation); the rest goes when the dataset closes.
    if (p == m_last && bytes == m_lastSize) {
        m_left += static_cast<std::size_t>(m_cur - static_cast<char *>(p));
        m_cur = static_cast<char *>(p);
        m_used -= bytes;
        // The block before this one is not remembered, so nothing more can be given back or
        // extended until the next allocation.
        m_last = nullptr;
    }
}

std::size_t parseByteSize(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::size_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'k':
        case 'K':
            unit = std::size_t(1) << 10;
            break;
        case 'm':
        case 'M':
            unit = std::size_t(1) << 20;
            break;
        case 'g':
        case 'G':
            unit = std::size_t(1) << 30;
            break;
        default:
            break;
        }
        if (unit != 1)
            text.remove_suffix(1);
    }
    std::size_t n = 0;
    // The whole remaining text must be digits: "64K" gives 64 * 1024 = 65536, while "K", "64 K"
    // and "-1" give 0. The division by unit catches a product that would overflow.
    const auto res = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size() ||
        n > SIZE_MAX / unit)
        return 0;
    return n * unit;
}

namespace driver {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 in the proleptic Gregorian calendar back to the calendar.
void civilFromDays(std::int64_t z, int &y, int &m, int &d)
{
    // Counts from 0000-03-01 instead, which puts the leap day at the end of a year. Day 0 becomes
    // 719468: era 4, year 369 of the era, day 306 of that year, hence 1970-01-01.
    z += 719468;
    // Subtracting 146096 first makes the division round down for negative days too.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = int(z - era * 146097);
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February, which belong to the next
    // calendar year; the next line adds that year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(yoe + era * 400) + (m <= 2);
}

// Only a text that the seconds give back character for character: a real day and time of
// years 1 to 9999 in exactly that form.
bool storedDateSeconds(const char *p, std::int64_t &secs)
{
    // The caller must supply 19 readable bytes; no terminator is looked for.
    if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':')
        return false;
    // the digits' places, eight bytes at a time: each byte is 0x30 to 0x3F and stays below
    // 0x40 when 6 is added
    const auto digitsAt = [](const char *at, std::uint64_t mask, std::uint64_t add) {
        std::uint64_t w = 0;
        std::memcpy(&w, at, 8);
        const std::uint64_t want = mask & 0x3030303030303030ULL;
        return (w & mask) == want && ((w + add) & mask) == want;
    };
    constexpr std::uint64_t kDateMask = 0x00F0F000F0F0F0F0ULL, kDateAdd = 0x0006060006060606ULL;
    // One mask serves both time checks, because the separators lie at offsets 2 and 5 from p + 8
    // as well as from p + 11.
    constexpr std::uint64_t kTimeMask = 0xF0F000F0F000F0F0ULL, kTimeAdd = 0x0606000606000606ULL;
    if (!digitsAt(p, kDateMask, kDateAdd) || !digitsAt(p + 8, kTimeMask, kTimeAdd) ||
        !digitsAt(p + 11, kTimeMask, kTimeAdd))
        return false;
    const auto u = [p](int i) { return unsigned(p[i]) - '0'; };
    const unsigned y = u(0) * 1000 + u(1) * 100 + u(2) * 10 + u(3), mo = u(5) * 10 + u(6),
                   d = u(8) * 10 + u(9), h = u(11) * 10 + u(12), mi = u(14) * 10 + u(15),
                   s = u(17) * 10 + u(18);
    // unsigned: a zero month or day wraps around and fails the same tests
    if (y < 1 || mo - 1 > 11 || d - 1 > 30 || h > 23 || mi > 59 || s > 59)
        return false;
    // days before each month of a common year, and each month's length
    static constexpr unsigned kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[mo - 1] + (mo == 2 && leap))
        return false;
    const unsigned before = y - 1;  // whole years since 0001-01-01
    // For 1970-01-01, before is 1969 and the sum 718685 + 492 - 19 + 4 = 719162, giving day 0. The
    // sum is made signed before the subtraction, so earlier dates come out negative.
    const std::int64_t days = std::int64_t(before * 365 + before / 4 - before / 100 + before / 400 +
                                           kBefore[mo - 1] + (mo > 2 && leap) + d - 1) -
                              719162;  // 0001-01-01 to 1970-01-01
    secs = days * kSecondsPerDay + std::int64_t(h * 3600 + mi * 60 + s);
    return true;
}

// Writes exactly two digits and no terminator; v must be 0 to 99.
void put2(char *p, int v)
{
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

// `left` is what the query's rows may still take, not the setting itself.
[[noreturn]] void outOfRowMemory(std::size_t want, std::size_t left)
{
    throw RowMemoryError(
        QStringLiteral("ORA-04030: out of process memory when trying to allocate %1 bytes "
                       "(rows of one query, %2 bytes left under ROW MEMORY LIMIT or "
                       "VEXAL_ROW_MEMORY_LIMIT)")
            .arg(qulonglong(want))
            .arg(qulonglong(left)));
}

}  // namespace

// The view points into buf and lives no longer than it. The cell must be of kind DateTime, with a
// year that fits four digits.
std::string_view dateText(const Cell &c, char (&buf)[dateTextLength + 1])
{
    const std::int64_t secs = c.i;
    std::int64_t days = secs / kSecondsPerDay;
    std::int64_t rest = secs % kSecondsPerDay;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 second becomes day -1
    // with 86399 seconds left, 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    int y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    put2(buf, y / 100);
    put2(buf + 2, y % 100);
    buf[4] = '-';
    put2(buf + 5, m);
    buf[7] = '-';
    put2(buf + 8, d);
    buf[10] = ' ';
    put2(buf + 11, int(rest / 3600));
    buf[13] = ':';
    put2(buf + 14, int(rest / 60 % 60));
    buf[16] = ':';
    put2(buf + 17, int(rest % 60));
    buf[19] = 0;
    return {buf, dateTextLength};
}

// With a resource other than RowMemory the cast gives null; growing then always copies and trim()
// leaves the block as it is.
RowBatch::RowBatch(std::pmr::memory_resource *memory)
    : m_memory(memory ? memory : std::pmr::get_default_resource()),
      m_rowMemory(dynamic_cast<RowMemory *>(m_memory))
{}

RowBatch::~RowBatch()
{
    if (m_data)
        m_memory->deallocate(m_data, m_cap, 1);
}

// Makes room for n bytes after m_w, not after m_size, so a half-written row survives the move.
void RowBatch::grow(std::size_t n)
{
    const std::size_t need = m_w + n;
    // The second test catches a sum that wrapped around.
    if (need > limit || need < m_w)
        outOfRowMemory(n, limit);
    // Doubling keeps the number of copies low. With m_cap 4096, m_w 4000 and n 200 the new size is
    // 8192, or 6000 under a limit of 6000; the cut cannot go below need, which was checked above.
    std::size_t cap = std::max({need, m_cap * 2, std::size_t(4096)});
    cap = std::min(cap, limit);
    if (m_data && m_rowMemory && m_rowMemory->extend(m_data, m_cap, cap)) {
        m_cap = cap;
        return;
    }
    char *data = nullptr;
    try {
        // The old block is released after the copy, so a failed allocation leaves the rows
        // readable. RowMemory cannot reuse it then, as it is no longer the newest block.
        data = static_cast<char *>(m_memory->allocate(cap, 1));
    } catch (const std::bad_alloc &) {
        outOfRowMemory(cap, limit);
    }
    if (m_data) {
        std::memcpy(data, m_data, m_w);
        m_memory->deallocate(m_data, m_cap, 1);
    }
    m_data = data;
    m_cap = cap;
}

// On false nothing has been written, and putText() stores the bytes as ordinary text.
bool RowBatch::putDateText(const char *p)
{
    std::int64_t secs = 0;
    if (!storedDateSeconds(p, secs))
        return false;
    // Eight bytes are written but m_w moves by five; the next value overwrites the rest. The nine
    // bytes reserved per column cover the excess.
    std::memcpy(m_data + m_w, &secs, 8);  // five bytes hold years 1 to 9999
    m_w += 5;
    tag(kDate);
    return true;
}

// Called for texts of 256 bytes or more, with room already reserved: 300 takes a two-byte length,
// 70000 a four-byte one.
void RowBatch::putLength(std::size_t n)
{
    if (n < 0x10000) {
        const auto len = std::uint16_t(n);
        std::memcpy(m_data + m_w, &len, 2);
        m_w += 2;
        tag(kText16);
    } else {
        const auto len = std::uint32_t(n);
        std::memcpy(m_data + m_w, &len, 4);
        m_w += 4;
        tag(kText32);
    }
}

void RowBatch::putBlob(const char *p, std::size_t n)
{
    // Besides the blob and its length, this renews the nine bytes for every column still to come,
    // because putInt() and putFloat() write without checking.
    ensure(n + 4 + std::size_t(columns - m_col) * 9);
    const auto len = std::uint32_t(n);
    std::memcpy(m_data + m_w, &len, 4);
    m_w += 4;
    if (n)
        std::memcpy(m_data + m_w, p, n);
    m_w += n;
    tag(kBlob);
}

void RowBatch::trim()
{
    // Succeeds while the block is still RowMemory's newest. It cuts at m_size, so an unfinished
    // row would be lost; call it between rows.
    if (m_data && m_rowMemory && m_cap > m_size && m_rowMemory->extend(m_data, m_cap, m_size))
        m_cap = m_size;
    m_anchors.shrink_to_fit();
}

std::size_t RowBatch::cellEnd(std::uint8_t t, std::size_t off) const
{
    // bytes of each tag's value, or of its length for a text or blob
    static constexpr std::uint8_t kBytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 4, 1, 2, 4, 4, 5};
    const std::size_t bytes = kBytes[t];
    // Tags 11 to 14 carry a length first: "abc" at offset 100 has one length byte and ends at 104.
    // A date, tag 15, has a fixed size like the numbers.
    if (t < kText8 || t > kBlob)
        return off + bytes;
    std::size_t len;
    if (bytes == 1) {
        len = std::uint8_t(m_data[off]);
    } else if (bytes == 2) {
        std::uint16_t n = 0;
        std::memcpy(&n, m_data + off, 2);
        len = n;
    } else {
        std::uint32_t n = 0;
        std::memcpy(&n, m_data + off, 4);
        len = n;
    }
    return off + bytes + len;
}

// Row lengths are not stored, so finding the end means stepping over every cell.
std::size_t RowBatch::rowEnd(std::size_t off) const
{
    std::size_t at = off + headerBytes();
    // Even columns use the low four bits of a header byte, odd ones the high four: column 5 is in
    // byte 2, shifted by 4.
    for (int c = 0; c < columns; ++c)
        at = cellEnd(std::uint8_t(std::uint8_t(m_data[off + std::size_t(c >> 1)]) >> ((c & 1) * 4) & 15), at);
    return at;
}

// Needs 0 <= row < rows. It changes the cached row even though it is const, so threads must not
// read one batch at the same time. The cache holds offsets, which stay valid when the block moves.
void RowBatch::findRow(int row) const
{
    std::size_t off;
    if (row == m_lastRow + 1 && m_lastRow >= 0) {
        off = m_lastRowEnd;
    } else {
        // Row 21 starts from the anchor of row 16 and steps over five rows; if row 18 was read
        // last, it starts at row 19 and steps over two.
        int r = row & ~(kAnchorEvery - 1);
        off = m_anchors[std::size_t(r / kAnchorEvery)];
        if (m_lastRow >= r && m_lastRow < row) {
            r = m_lastRow + 1;
            off = m_lastRowEnd;
        }
        for (; r < row; ++r)
            off = rowEnd(off);
    }
    const auto nc = std::size_t(columns);
    if (m_tags.size() != nc) {
        m_tags.resize(nc);
        m_cellOff.resize(nc);
    }
    std::size_t at = off + headerBytes();
    for (std::size_t c = 0; c < nc; ++c) {
        const auto t = std::uint8_t(std::uint8_t(m_data[off + (c >> 1)]) >> ((c & 1) * 4) & 15);
        m_tags[c] = t;
        m_cellOff[c] = at;
        at = cellEnd(t, at);
    }
    m_lastRow = row;
    m_lastRowOff = off;
    m_lastRowEnd = at;
}

// Copies the packed bytes unchanged, tags included, which is why the column counts must match. The
// range must lie within the other batch, whose cached row moves to from.
void RowBatch::appendRows(const RowBatch &other, int from, int n)
{
    if (n <= 0)
        return;
    other.findRow(from);
    const std::size_t begin = other.m_lastRowOff;
    std::size_t end = begin;
    std::vector<std::size_t> starts;
    starts.reserve(std::size_t(n));
    for (int r = 0; r < n; ++r) {
        starts.push_back(end);
        end = other.rowEnd(end);
    }
    // Drops any unfinished row, so that ensure() measures from the end of the whole rows. If it
    // throws, the rows and anchors here are unchanged.
    m_w = m_size;
    ensure(end - begin);
    std::memcpy(m_data + m_size, other.m_data + begin, end - begin);
    for (int r = 0; r < n; ++r) {
        // Anchors follow this batch's own numbering: with 6 rows here, the third row appended is
        // row 8 and gets one. m_size must keep its old value until the loop ends, as the offsets
        // build on it.
        if ((rows & (kAnchorEvery - 1)) == 0)
            m_anchors.push_back(m_size + (starts[std::size_t(r)] - begin));
        ++rows;
    }
    m_size += end - begin;
    m_w = m_size;
}

}  // namespace driver
}  // namespace engine
