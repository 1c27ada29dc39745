/*
 * Holds a query's result as a scrollable, editable list of records and writes cached changes back
 * through UpdateSQL. Rows arrive in batches as navigation asks for them; m_order lists the visible
 * records by reference, zero and up for fetched rows, negative for inserted ones. A value is
 * looked up in layers: the edit buffer, the change log, committed values, then the fetched cells.
 * post() and deleteRecord() fill the log, applyUpdates() sends it to the database, and
 * commitUpdates() or cancelUpdates() then makes it the new baseline or discards it.
 */
#include "dataset_p.h"
#include "sqltokens.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace engine {

namespace {
[[noreturn]] void fail(const QString &message) { throw DatabaseError(message); }

bool isEditing(TDataSetState s) { return s == dsEdit || s == dsInsert; }
}  // namespace

// ---------------------------------------------------------------------------------------
// DataSet

DataLink::~DataLink() = default;

DataSet::DataSet(Session &session) : m_session(session), d(std::make_unique<DataSetPrivate>()) {}

DataSet::~DataSet()
{
    // Links are dropped first so that closing does not call them with a dataset under destruction.
    d->m_links.clear();
    try {
        close();
    } catch (...) {
    }
}

void DataSet::setDatabaseName(const QString &alias) { d->m_alias = alias; }
const QString &DataSet::databaseName() const { return d->m_alias; }
bool DataSet::active() const { return d->m_state != dsInactive; }
TDataSetState DataSet::state() const { return d->m_state; }
bool DataSet::eof() const { return d->m_eof; }
bool DataSet::bof() const { return d->m_bof; }
// Counted from 1; 0 means there is no current record.
int DataSet::recNo() const { return d->m_pos + 1; }
int DataSet::fieldCount() const { return int(d->m_fields.size()); }
Field &DataSet::field(int i) const { return *d->m_fields.at(std::size_t(i)); }
bool DataSet::cachedUpdates() const { return d->m_cachedUpdates; }
UpdateSQL *DataSet::updateObject() const { return d->m_updateObject; }
void DataSet::setUpdateObject(UpdateSQL *u) { d->m_updateObject = u; }
bool DataSet::updatesPending() const { return !d->m_log.empty(); }
bool DataSet::controlsDisabled() const { return d->m_disableCount > 0; }
int DataSet::fetchedRows() const { return d->m_fetched; }
DataSet::RowRef DataSet::currentRow() const { return d->m_order.at(std::size_t(d->m_pos)); }

Database &DataSet::database() const { return m_session.databaseByAlias(d->m_alias); }

void DataSet::requireActive() const
{
    if (!active())
        fail(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name));
}

void DataSet::requireBrowse(const char *what) const
{
    requireActive();
    if (isEditing(d->m_state))
        fail(QStringLiteral("%1: %2 is not allowed while a record is being edited")
                 .arg(name, QLatin1String(what)));
}

void DataSet::setState(TDataSetState s)
{
    if (d->m_state == s)
        return;
    // Links hear only of real changes of state; open() and close() set m_state directly and send
    // their own events.
    d->m_state = s;
    notify(DataEvent::StateChanged);
}

void DataSet::notify(DataEvent e, int info)
{
    if (d->m_disableCount > 0)
        return;
    // A handler may remove links, its own or others, so the loop runs over a copy and calls just
    // those still registered.
    const auto links = d->m_links;
    for (DataLink *l : links)
        if (std::find(d->m_links.begin(), d->m_links.end(), l) != d->m_links.end())
            l->dataSetEvent(*this, e, info);
}

void DataSet::addLink(DataLink *link)
{
    if (std::find(d->m_links.begin(), d->m_links.end(), link) == d->m_links.end())
        d->m_links.push_back(link);
}
void DataSet::removeLink(DataLink *link) { std::erase(d->m_links, link); }
void DataSet::disableControls() { ++d->m_disableCount; }
void DataSet::enableControls()
{
    // Calls nest. Only the last enable sends DataChanged, which stands in for the events
    // suppressed meanwhile; a surplus enable is ignored.
    if (d->m_disableCount > 0 && --d->m_disableCount == 0)
        notify(DataEvent::DataChanged);
}

void DataSet::open()
{
    if (active())
        return;
    Database &db = database();
    Connection &conn = db.connection();
    // The dataset shares the connection object, so it stays valid here even if the database lets
    // go of it.
    d->m_conn = db.sharedConnection();
    d->m_cursor = openCursor(conn);
    const auto &cols = d->m_cursor->columns();
    d->m_fields.clear();
    for (std::size_t i = 0; i < cols.size(); ++i)
        d->m_fields.push_back(std::make_unique<Field>(*this, int(i), cols[i]));
    d->m_allFetched = false;
    d->m_batchRows = firstBatchRows;
    // Remembered so that close() detaches from the database used at opening, even if the alias has
    // been changed since.
    d->m_database = &db;
    db.attach(this);
    try {
        // The first batch is read before the dataset counts as open: a failing fetch leaves it
        // inactive, without fields and detached, and no Opened event is sent.
        fetchMore();
    } catch (...) {
        resetData();
        d->m_fields.clear();
        db.detach(this);
        d->m_database = nullptr;
        throw;
    }
    d->m_pos = d->m_order.empty() ? -1 : 0;
    d->m_bof = true;
    d->m_eof = d->m_order.empty();
    d->m_state = dsBrowse;
    notify(DataEvent::Opened);
    if (afterOpen)
        afterOpen(*this);
}

void DataSet::releaseCursor() { d->m_cursor.reset(); }

void DataSet::resetData()
{
    releaseCursor();
    d->m_cellsRow = DataSetPrivate::kNoRow;
    d->m_cells.clear();
    d->m_batches.clear();
    d->m_rowMemory.reset();
    d->m_fetchError.reset();
    d->m_batchStarts.clear();
    d->m_lastBatch = 0;
    d->m_fetched = 0;
    // With no cursor there is nothing to fetch; open() sets this back to false once it has a new
    // cursor.
    d->m_allFetched = true;
    d->m_order.clear();
    d->m_baseOrder.reset();
    d->m_inserted.clear();
    d->m_committed.clear();
    d->m_log.clear();
    d->m_logIndex.clear();
    d->m_buffer.clear();
    d->m_blobModified.clear();
    d->m_pos = -1;
    d->m_eof = d->m_bof = true;
}

void DataSet::close()
{
    if (!active())
        return;
    // Runs while the dataset is still fully open, so it can read the records, and a throw from it
    // stops the close.
    if (beforeClose)
        beforeClose(*this);
    // The cursor is released here, before the reference to its connection is dropped.
    resetData();
    d->m_conn.reset();
    d->m_state = dsInactive;
    if (d->m_database) {
        d->m_database->detach(this);
        d->m_database = nullptr;
    }
    notify(DataEvent::Closed);
    // Fields live until the links have handled Closed, because a link may still refer to them in
    // its handler. Pointers to them are invalid afterwards.
    d->m_fields.clear();
    if (afterClose)
        afterClose(*this);
}

// Reads one batch from the cursor. False does not mean that no rows came: the last batch adds its
// rows and still returns false, since nothing follows it. Callers therefore look at the size of
// m_order afterwards.
bool DataSet::fetchMore()
{
    // Rows past a failed fetch are unknown: no loop or total may take the rows before it for all.
    if (d->m_fetchError)
        throw RowMemoryError(*d->m_fetchError);
    if (d->m_allFetched || !d->m_cursor)
        return false;
    if (!d->m_rowMemory)
        d->m_rowMemory = std::make_unique<RowMemory>();
    auto batch = std::make_unique<driver::RowBatch>(d->m_rowMemory.get());
    batch->columns = int(d->m_fields.size());
    const std::size_t limit = d->m_conn ? d->m_conn->rowMemoryLimit() : defaultRowMemoryLimit;
    // The order list counts towards the limit along with the rows. With a limit of 100 MB and 30
    // MB in use, this batch may take 70 MB.
    const std::size_t used = d->m_rowMemory->used() + d->m_order.capacity() * sizeof(RowRef);
    batch->limit = used < limit ? limit - used : 0;
    bool more = false;
    int rows = 0;
    try {
        more = d->m_cursor->fetch(*batch, d->m_batchRows);
        rows = batch->rows;
        batch->trim();
        keepRows(std::move(batch));
    } catch (const RowMemoryError &e) {
        fetchFailed(std::move(batch), e.message());
    } catch (const std::bad_alloc &) {
        fetchFailed(std::move(batch),
                    QStringLiteral("ORA-04030: out of process memory when trying to allocate "
                                   "rows of one query"));
    }
    if (!more) {
        d->m_allFetched = true;
        releaseCursor();
        return false;
    }
    return rows > 0;
}

// The rows of a batch join the dataset; an empty batch is dropped.
void DataSet::keepRows(std::unique_ptr<driver::RowBatch> batch)
{
    // The batch is null when an earlier keepRows took it over and then ran out of memory.
    const int rows = batch ? batch->rows : 0;
    if (rows <= 0)
        return;
    const std::size_t at = d->m_order.size();
    d->m_order.resize(at + std::size_t(rows));
    // References continue from m_fetched, not from the size of m_order, which inserts and deletes
    // have shifted. With 100 rows fetched, a batch of 50 gets references 100 to 149, and its start
    // is recorded as 100.
    std::iota(d->m_order.begin() + std::ptrdiff_t(at), d->m_order.end(), d->m_fetched);
    // The order that cancelUpdates() returns to must learn of rows fetched later, or a cancel
    // would lose them.
    if (d->m_baseOrder)
        for (int r = 0; r < rows; ++r)
            d->m_baseOrder->push_back(d->m_fetched + r);
    d->m_batchStarts.push_back(d->m_fetched);
    d->m_fetched += rows;
    d->m_batches.push_back(std::move(batch));
    // Batches double up to the maximum: the first record shows quickly, while long results need
    // fewer round trips.
    d->m_batchRows = std::min(maxBatchRows, d->m_batchRows * 2);
}

// Past its memory the fetch stops: the whole rows read so far stay, the cursor goes, and the
// error comes now and at every later attempt to read further.
void DataSet::fetchFailed(std::unique_ptr<driver::RowBatch> batch, const QString &message)
{
    try {
        keepRows(std::move(batch));
    } catch (const std::bad_alloc &) {
    }
    d->m_fetchError = message;
    d->m_allFetched = true;
    releaseCursor();
    throw RowMemoryError(message);
}

void DataSet::fetchAll()
{
    // A failed fetch also sets m_allFetched, so without this test the loop would end quietly and a
    // partial result would pass for the whole.
    if (d->m_fetchError)
        throw RowMemoryError(*d->m_fetchError);
    if (!d->m_allFetched && d->m_cursor)
        d->m_cursor->readAhead();
    while (!d->m_allFetched)
        fetchMore();
}

// Reading values -----------------------------------------------------------------------

namespace {
// The batch of a fetched row, which becomes the dataset's last one. Rows are mostly read in
// order, so the batch of the last read is tried first.
const driver::RowBatch &findBatch(const DataSetPrivate &d, std::int32_t row)
{
    std::size_t b = d.m_lastBatch;
    if (b >= d.m_batches.size() || row < d.m_batchStarts[b] ||
        row >= d.m_batchStarts[b] + d.m_batches[b]->rows) {
        // The batch is the last one starting at or before the row. With starts 0, 50 and 150, row
        // 120 finds 150 as the first greater start, and one step back gives batch 1.
        const auto it = std::upper_bound(d.m_batchStarts.begin(), d.m_batchStarts.end(), row);
        b = std::size_t(it - d.m_batchStarts.begin()) - 1;
        d.m_lastBatch = b;
    }
    return *d.m_batches[b];
}
}  // namespace

// Only this file reads the batches.
inline driver::Cell DataSet::locateCell(RowRef row, int col) const
{
    // findBatch must run first, as it sets the m_lastBatch that the next line uses to turn the row
    // into an offset within its batch.
    const driver::RowBatch &batch = findBatch(*d, row);
    return batch.at(row - d->m_batchStarts[d->m_lastBatch], col);
}

// The fast path for a record whose values are still exactly the fetched cells. Inserted, committed
// or logged records return false, and the caller goes through rowValue() instead.
bool DataSet::currentCell(int col, driver::Cell &cell) const
{
    if (const driver::Cell *cells = d->cursorCells()) {
        cell = cells[col];
        return true;
    }
    const auto pos = std::size_t(d->m_pos);  // -1 is past the end too
    if (d->m_state != dsBrowse || pos >= d->m_order.size())
        return false;
    const RowRef row = d->m_order[pos];
    if (row < 0 || (!d->m_committed.empty() && d->m_committed.count(row)) ||
        (!d->m_logIndex.empty() && d->m_logIndex.count(row)))
        return false;
    // Once the dataset has committed or pending changes, cells are looked up singly and the
    // whole-record copy below is not refilled.
    if (!d->m_committed.empty() || !d->m_logIndex.empty()) {
        cell = locateCell(row, col);
        return true;
    }
    // a new record: its cells once, for every field read on it
    d->m_cellsRow = DataSetPrivate::kNoRow;
    const driver::RowBatch &batch = findBatch(*d, row);
    d->m_cells.resize(std::size_t(batch.columns));
    batch.rowCells(row - d->m_batchStarts[d->m_lastBatch], d->m_cells.data());
    // Set after the cells are complete. It is kNoRow in the meantime, so an exception halfway
    // leaves no row claiming partly filled cells.
    d->m_cellsRow = row;
    cell = d->m_cells[std::size_t(col)];
    return true;
}

namespace {
// A fetched cell as the value its field gives.
QVariant cellValue(const driver::Cell &cell, const Field &f)
{
    // Scratch space for a date written out as text. The view taken from cellBytes below may point
    // into it, so it has to live as long as that view.
    char dateText[driver::dateTextLength + 1];
    switch (cell.kind) {
    case driver::CellKind::Null:
        return {};
    case driver::CellKind::Int:
        switch (f.dataType()) {
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            return double(cell.i);
        case ftLargeint:
            return qint64(cell.i);
        case ftString:
        case ftMemo:
            return QString::number(cell.i);
        case ftBoolean:
            return cell.i != 0;
        case ftDateTime:
        case ftDate:
        case ftTime:
            return fromDayNumber(double(cell.i));
        default:
            // A column without a more specific type gives an int where the number fits and a
            // qint64 otherwise: 3000000000 comes back as qint64.
            if (cell.i >= INT32_MIN && cell.i <= INT32_MAX)
                return int(cell.i);
            return qint64(cell.i);
        }
    case driver::CellKind::Float:
        switch (f.dataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
            // Rounds to nearest, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
            return int(std::lround(cell.d));
        case ftLargeint:
            return qint64(std::llround(cell.d));
        case ftString:
        case ftMemo:
            // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 reads as "0.3".
            return QString::number(cell.d, 'g', 15);
        case ftDateTime:
        case ftDate:
        case ftTime:
            return fromDayNumber(cell.d);
        default:
            return cell.d;
        }
    // The cell holds whole seconds since the epoch. A field that is not of a date type gets the
    // date as text through the case below.
    case driver::CellKind::DateTime:
        if (f.dataType() == ftDateTime || f.dataType() == ftDate || f.dataType() == ftTime)
            return QDateTime::fromMSecsSinceEpoch(cell.i * 1000, Qt::UTC);
        [[fallthrough]];
    case driver::CellKind::Text: {
        const std::string_view bytes = driver::cellBytes(cell, dateText);
        if (f.dataType() == ftDateTime || f.dataType() == ftDate || f.dataType() == ftTime)
            if (QDateTime dt = fromIsoUtf8(bytes); dt.isValid())
                return dt;
        // exact decimals a server sent as digits
        if (f.dataType() == ftFloat || f.dataType() == ftCurrency || f.dataType() == ftBCD) {
            double d = 0;
            const auto res = std::from_chars(bytes.data(), bytes.data() + bytes.size(), d);
            // The number counts only if it uses up the whole text: "12.5" gives 12.5, while "12,5"
            // stops at the comma and goes on to the field's own conversion.
            if (res.ec == std::errc() && res.ptr == bytes.data() + bytes.size())
                return d;
        }
        const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        switch (f.dataType()) {
        case ftString:
        case ftMemo:
        case ftUnknown:
            return text;
        case ftBlob:
        case ftGraphic:
            return QByteArray(bytes.data(), qsizetype(bytes.size()));
        default:
            // Text the field cannot convert is shown as it stands rather than making the record
            // unreadable.
            try {
                return f.convert(text);
            } catch (const DatabaseError &) {
                return text;
            }
        }
    }
    case driver::CellKind::Blob: {
        const std::string_view bytes(cell.p, cell.len);
        if (f.dataType() == ftString || f.dataType() == ftMemo)
            return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    }
    return {};
}
}  // namespace

// The value without pending modifications: the saved state that a change is compared with and that
// OLD_ parameters receive. Reference -1 is the first element of m_inserted, -3 the third.
QVariant DataSet::storedValue(RowRef row, int col) const
{
    if (row < 0)
        return d->m_inserted.at(std::size_t(-row - 1)).at(col);
    if (!d->m_committed.empty())
        if (const auto it = d->m_committed.find(row); it != d->m_committed.end())
            return it->second.at(col);
    return cellValue(locateCell(row, col), *d->m_fields[col]);
}

QVariant DataSet::rowValue(RowRef row, int col) const
{
    // An insert entry is passed over because its values live in m_inserted and its current list is
    // empty.
    if (!d->m_logIndex.empty())
        if (const auto it = d->m_logIndex.find(row);
            it != d->m_logIndex.end() && d->m_log[it->second].kind != ukInsert)
            return d->m_log[it->second].current.at(col);
    return storedValue(row, col);
}

std::vector<QVariant> DataSet::rowValues(RowRef row) const
{
    std::vector<QVariant> v(d->m_fields.size());
    for (std::size_t c = 0; c < v.size(); ++c)
        v[c] = rowValue(row, int(c));
    return v;
}

std::vector<QVariant> DataSet::storedValues(RowRef row) const
{
    std::vector<QVariant> v(d->m_fields.size());
    for (std::size_t c = 0; c < v.size(); ++c)
        v[c] = storedValue(row, int(c));
    return v;
}

QVariant DataSet::currentValue(int col) const
{
    // While editing, the buffer is the record, so its unposted values win over everything stored.
    if (isEditing(d->m_state))
        return d->m_buffer.at(col);
    if (d->m_state == dsInactive || d->m_pos < 0 || d->m_pos >= int(d->m_order.size()) || col < 0 ||
        col >= int(d->m_fields.size()))
        return {};
    // what a grid or a loop over the rows asks for, value after value: checked once, above
    if (driver::Cell cell; currentCell(col, cell))
        return cellValue(cell, *d->m_fields[std::size_t(col)]);
    return rowValue(d->m_order[std::size_t(d->m_pos)], col);
}

// A record being inserted is not in m_order yet but takes up a line of its own in the view.
int DataSet::viewCount() const { return int(d->m_order.size()) + (d->m_state == dsInsert ? 1 : 0); }

int DataSet::viewPosition() const
{
    if (d->m_state == dsInsert)
        return std::clamp(d->m_insertPos, 0, int(d->m_order.size()));
    return d->m_pos < int(d->m_order.size()) ? d->m_pos : -1;
}

QVariant DataSet::viewValue(int pos, int col) const
{
    if (col < 0 || col >= int(d->m_fields.size()) || pos < 0 || pos >= viewCount())
        return {};
    if (d->m_state == dsInsert) {
        const int at = viewPosition();
        if (pos == at)
            return d->m_buffer.at(col);
        if (pos > at)
            --pos;
    } else if (d->m_state == dsEdit && pos == d->m_pos) {
        return d->m_buffer.at(col);
    }
    return rowValue(d->m_order[std::size_t(pos)], col);
}

bool DataSet::allFetched() const { return d->m_allFetched; }

bool DataSet::fetchNextBatch() { return fetchMore(); }

Field *DataSet::findField(const QString &fieldName) const
{
    for (const auto &f : d->m_fields)
        if (f->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field &DataSet::fieldByName(const QString &fieldName) const
{
    if (Field *f = findField(fieldName))
        return *f;
    fail(QStringLiteral("%1: Field '%2' not found").arg(name, fieldName));
}

// Cursor --------------------------------------------------------------------------------

void DataSet::afterMove()
{
    notify(DataEvent::Scrolled);
    // The callback runs even while controls are disabled, since only links are silenced by that.
    if (afterScroll)
        afterScroll(*this);
}

// An empty list may only mean that all rows fetched so far were deleted, so one more batch is
// tried before settling on no record.
void DataSet::first()
{
    requireBrowse("first");
    if (d->m_order.empty())
        fetchMore();
    d->m_pos = d->m_order.empty() ? -1 : 0;
    d->m_bof = true;
    d->m_eof = d->m_order.empty();
    afterMove();
}

void DataSet::next()
{
    requireBrowse("next");
    if (d->m_pos + 1 >= int(d->m_order.size()))
        fetchMore();
    if (d->m_pos + 1 < int(d->m_order.size())) {
        ++d->m_pos;
        d->m_eof = false;
        d->m_bof = false;
        afterMove();
    } else {
        // The position stays on the last record and no scroll event is sent. A loop until eof()
        // thus handles the last record before it ends.
        d->m_eof = true;
    }
}

void DataSet::prior()
{
    requireBrowse("prior");
    if (d->m_pos > 0) {
        --d->m_pos;
        d->m_bof = false;
        d->m_eof = false;
        afterMove();
    } else {
        d->m_bof = true;
    }
}

void DataSet::last()
{
    requireBrowse("last");
    // Reads the rest of the result, which may take long or fail at the row memory limit; the
    // position is then unchanged.
    fetchAll();
    d->m_pos = int(d->m_order.size()) - 1;
    d->m_eof = true;
    d->m_bof = d->m_order.empty();
    afterMove();
}

// Takes a position counted from 0 and fetches as far as needed to reach it; the error message
// counts from 1.
void DataSet::moveTo(int row)
{
    requireBrowse("moveTo");
    while (row >= int(d->m_order.size()) && fetchMore()) {
    }
    if (row < 0 || row >= int(d->m_order.size()))
        fail(QStringLiteral("%1: record %2 does not exist").arg(name).arg(row + 1));
    d->m_pos = row;
    d->m_bof = d->m_eof = false;
    afterMove();
}

// Fetches all remaining rows to get an exact number. A record still being inserted is not
// included.
int DataSet::recordCount()
{
    requireActive();
    fetchAll();
    return int(d->m_order.size());
}

bool DataSet::isEmpty()
{
    requireActive();
    if (d->m_order.empty())
        fetchMore();
    return d->m_order.empty() && d->m_state != dsInsert;
}

// A bookmark is the record's reference, not its position, so it follows the record when others are
// inserted or deleted. It has no meaning after a close, because a new opening numbers its rows
// from 0 again.
Bookmark DataSet::bookmark() const
{
    if (!active() || d->m_pos < 0 || d->m_pos >= int(d->m_order.size()))
        return std::nullopt;
    return currentRow();
}

bool DataSet::bookmarkValid(const Bookmark &b) const
{
    return b && active() && std::find(d->m_order.begin(), d->m_order.end(), *b) != d->m_order.end();
}

void DataSet::gotoBookmark(const Bookmark &b)
{
    requireBrowse("gotoBookmark");
    const auto it = b ? std::find(d->m_order.begin(), d->m_order.end(), *b) : d->m_order.end();
    if (it == d->m_order.end())
        fail(QStringLiteral("%1: Record not found").arg(name));
    d->m_pos = int(it - d->m_order.begin());
    d->m_bof = d->m_eof = false;
    afterMove();
}

// Editing --------------------------------------------------------------------------------

void DataSet::setCachedUpdates(bool on)
{
    if (active() && on != d->m_cachedUpdates)
        fail(QStringLiteral("%1: Cannot change cached updates on an open dataset").arg(name));
    d->m_cachedUpdates = on;
}

void DataSet::beginInsert(bool atEnd)
{
    requireBrowse("insert");
    if (!d->m_cachedUpdates)
        fail(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name));
    if (beforeInsert)
        beforeInsert(*this);
    // An appended record belongs after the last row of the result, so the rows not read yet have
    // to come in first.
    if (atEnd)
        fetchAll();
    // m_pos itself is left alone, so cancel() returns to the record that was current before.
    d->m_insertPos = atEnd ? int(d->m_order.size()) : std::max(d->m_pos, 0);
    d->m_buffer.assign(d->m_fields.size(), QVariant());
    d->m_blobModified.assign(d->m_fields.size(), false);
    setState(dsInsert);
    // The hook fills in defaults through setFieldValue(), which requires the insert state and the
    // buffer set up above. Blob flags it raises are cleared afterwards, so defaults do not count
    // as modifications.
    if (onNewRecord)
        onNewRecord(*this);
    std::fill(d->m_blobModified.begin(), d->m_blobModified.end(), false);
    notify(DataEvent::DataChanged);
    if (afterInsert)
        afterInsert(*this);
}

void DataSet::insert() { beginInsert(false); }
void DataSet::append() { beginInsert(true); }

void DataSet::edit()
{
    requireActive();
    if (isEditing(d->m_state))
        return;
    // Editing an empty dataset starts a new record instead.
    if (isEmpty()) {
        append();
        return;
    }
    if (!d->m_cachedUpdates)
        fail(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name));
    if (beforeEdit)
        beforeEdit(*this);
    // Starts from the record as shown, with any posted but unsaved change included.
    d->m_buffer = rowValues(currentRow());
    d->m_blobModified.assign(d->m_fields.size(), false);
    setState(dsEdit);
    if (afterEdit)
        afterEdit(*this);
}

void DataSet::setFieldValue(int col, const QVariant &v)
{
    if (!isEditing(d->m_state))
        fail(QStringLiteral("%1: Dataset not in edit or insert mode").arg(name));
    // The conversion runs before the assignment, so a refused value leaves the buffer as it was.
    d->m_buffer.at(col) = d->m_fields.at(col)->convert(v);
    if (d->m_fields[col]->isBlob())
        d->m_blobModified[col] = true;
    notify(DataEvent::FieldChanged, col);
}

// The pointer is good only until the log next gains or loses an entry.
DataSet::LogEntry *DataSet::logEntry(RowRef row)
{
    const auto it = d->m_logIndex.find(row);
    return it == d->m_logIndex.end() ? nullptr : &d->m_log[it->second];
}

void DataSet::removeLogEntry(RowRef row)
{
    const auto it = d->m_logIndex.find(row);
    if (it == d->m_logIndex.end())
        return;
    d->m_log.erase(d->m_log.begin() + std::ptrdiff_t(it->second));
    // Entries behind the erased one have moved up, so the index is rebuilt: after the second of
    // three goes, the third is found at 1 instead of 2.
    d->m_logIndex.clear();
    for (std::size_t i = 0; i < d->m_log.size(); ++i)
        d->m_logIndex[d->m_log[i].row] = i;
}

void DataSet::post()
{
    requireActive();
    if (!isEditing(d->m_state))
        return;
    if (beforePost)
        beforePost(*this);
    if (d->m_state == dsInsert) {
        d->m_inserted.push_back(d->m_buffer);
        // The new record's reference is its place in m_inserted, negated: the third insert becomes
        // -3. Elements of m_inserted must therefore never be removed singly while references
        // exist.
        const RowRef ref = -RowRef(d->m_inserted.size());
        const int pos = std::min<int>(d->m_insertPos, int(d->m_order.size()));
        d->m_order.insert(d->m_order.begin() + pos, ref);
        d->m_pos = pos;
        d->m_logIndex[ref] = d->m_log.size();
        // The current list stays empty since m_inserted holds the values, and the originals are
        // all null because nothing was read.
        d->m_log.push_back({ukInsert, ref, {}, std::vector<QVariant>(d->m_fields.size())});
    } else {
        const RowRef ref = currentRow();
        // A record has at most one entry. Changing a pending insert again rewrites its values and
        // it remains an insert; changing a pending modification replaces the new values but keeps
        // the originals as read.
        if (LogEntry *e = logEntry(ref)) {
            if (e->kind == ukInsert)
                d->m_inserted[std::size_t(-ref - 1)] = d->m_buffer;
            else
                e->current = d->m_buffer;
        } else {
            LogEntry entry{ukModify, ref, d->m_buffer, storedValues(ref)};
            d->m_logIndex[ref] = d->m_log.size();
            d->m_log.push_back(std::move(entry));
        }
    }
    d->m_buffer.clear();
    std::fill(d->m_blobModified.begin(), d->m_blobModified.end(), false);
    d->m_eof = d->m_bof = false;
    setState(dsBrowse);
    notify(DataEvent::DataChanged);
    if (afterPost)
        afterPost(*this);
}

void DataSet::cancel()
{
    if (!isEditing(d->m_state))
        return;
    d->m_buffer.clear();
    std::fill(d->m_blobModified.begin(), d->m_blobModified.end(), false);
    setState(dsBrowse);
    notify(DataEvent::DataChanged);
    if (afterCancel)
        afterCancel(*this);
}

void DataSet::deleteRecord()
{
    requireActive();
    // A record that was never posted has nothing to delete, so dropping the buffer is enough.
    if (d->m_state == dsInsert) {
        cancel();
        return;
    }
    if (d->m_state == dsEdit)
        cancel();
    if (isEmpty())
        fail(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(name));
    if (!d->m_cachedUpdates)
        fail(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name));
    if (beforeDelete)
        beforeDelete(*this);
    const RowRef ref = currentRow();
    if (LogEntry *e = logEntry(ref)) {
        if (e->kind == ukInsert) {
            // The database has never seen this record, so no statement is owed for it. Its slot in
            // m_inserted stays, which keeps the other negative references right.
            removeLogEntry(ref);
        } else {
            // The entry keeps its original values, so the delete can still find the row by its key
            // as read even if the key was modified.
            e->kind = ukDelete;
        }
    } else {
        LogEntry entry{ukDelete, ref, rowValues(ref), storedValues(ref)};
        d->m_logIndex[ref] = d->m_log.size();
        d->m_log.push_back(std::move(entry));
    }
    d->m_order.erase(d->m_order.begin() + d->m_pos);
    // The following record moves into the freed position. If there is none, one more batch is
    // tried; failing that, the new last record becomes current. Deleting position 2 of 3 at the
    // end of the result leads to position 1.
    if (d->m_pos >= int(d->m_order.size()))
        fetchMore();
    if (d->m_pos >= int(d->m_order.size()))
        d->m_pos = int(d->m_order.size()) - 1;
    d->m_eof = d->m_order.empty();
    d->m_bof = d->m_pos <= 0;
    notify(DataEvent::DataChanged);
    if (afterDelete)
        afterDelete(*this);
}

TUpdateStatus DataSet::updateStatus() const
{
    if (!active() || d->m_pos < 0 || d->m_pos >= int(d->m_order.size()))
        return usUnmodified;
    const auto it = d->m_logIndex.find(currentRow());
    if (it == d->m_logIndex.end())
        return usUnmodified;
    switch (d->m_log[it->second].kind) {
    case ukInsert:
        return usInserted;
    case ukDelete:
        return usDeleted;
    case ukModify:
        break;
    }
    return usModified;
}

// Sends the logged changes in log order, an open edit being posted first. The log is kept on
// success too, so the changes remain pending until commitUpdates(), which belongs after the
// database transaction has been committed.
void DataSet::applyUpdates()
{
    requireActive();
    if (isEditing(d->m_state))
        post();
    if (d->m_log.empty())
        return;
    if (!d->m_updateObject)
        fail(QStringLiteral("%1: No update object for cached updates").arg(name));
    driver::Connection &drv = d->m_conn->driver();
    // All or nothing: a failing statement undoes the ones before it, and the cache stays
    // as it was so the user can correct and apply again.
    static const std::string sp = "apply_updates";
    drv.savepoint(sp);
    try {
        for (const LogEntry &e : d->m_log) {
            const std::vector<QVariant> &values =
                e.kind == ukInsert ? d->m_inserted.at(std::size_t(-e.row - 1)) : e.current;
            d->m_updateObject->apply(*d->m_conn, *this, e.kind, values, e.original);
        }
    } catch (...) {
        // A failure to roll back is swallowed so that the caller gets the error of the statement
        // that went wrong.
        try {
            drv.rollbackToSavepoint(sp);
            drv.releaseSavepoint(sp);
        } catch (...) {
        }
        throw;
    }
    drv.releaseSavepoint(sp);
}

// Touches no database; it makes the logged values the dataset's stored state. Later changes take
// these as their originals, so it must follow a successful applyUpdates().
void DataSet::commitUpdates()
{
    requireActive();
    if (d->m_log.empty())
        return;
    bool orderChanged = false;
    for (LogEntry &e : d->m_log) {
        switch (e.kind) {
        case ukModify:
            // An inserted record that was committed earlier and then modified has a modify entry
            // but keeps its values in m_inserted; fetched rows get theirs in m_committed.
            if (e.row < 0)
                d->m_inserted[std::size_t(-e.row - 1)] = std::move(e.current);
            else
                d->m_committed[e.row] = std::move(e.current);
            break;
        case ukInsert:
        case ukDelete:
            orderChanged = true;
            break;
        }
    }
    // From now on a cancel must return to this list, or it would bring back rows already deleted
    // and drop rows already inserted.
    if (orderChanged)
        d->m_baseOrder = d->m_order;
    d->m_log.clear();
    d->m_logIndex.clear();
    notify(DataEvent::DataChanged);
}

// Clearing the log is enough to restore modified values, because rowValue() then falls through to
// the stored ones. The order list is rebuilt separately to undo inserts and deletes.
void DataSet::cancelUpdates()
{
    requireActive();
    cancel();
    if (d->m_log.empty())
        return;
    d->m_log.clear();
    d->m_logIndex.clear();
    if (d->m_baseOrder) {
        d->m_order = *d->m_baseOrder;
    } else {
        // Without a committed insert or delete, the original order is simply the fetched rows: 0
        // to m_fetched - 1.
        d->m_order.resize(std::size_t(d->m_fetched));
        for (int i = 0; i < d->m_fetched; ++i)
            d->m_order[std::size_t(i)] = i;
    }
    // The position is kept by number, not by record, and pulled back into the restored list.
    if (d->m_pos >= int(d->m_order.size()))
        d->m_pos = int(d->m_order.size()) - 1;
    if (d->m_pos < 0 && !d->m_order.empty())
        d->m_pos = 0;
    d->m_eof = d->m_order.empty();
    notify(DataEvent::DataChanged);
}

// ---------------------------------------------------------------------------------------
// UpdateSQL

namespace {

// A single UPDATE statement, not a block whose own logic decides what it writes.
bool isUpdate(std::string_view text)
{
    for (const sql::Token &t : sql::tokenize(text)) {
        if (t.kind == sql::TokenKind::Space || t.kind == sql::TokenKind::Comment)
            continue;
        return t.kind == sql::TokenKind::Ident && sql::equalsNoCase(t.text, "update");
    }
    return false;
}

}  // namespace

SqlLines &UpdateSQL::sqlFor(TUpdateKind kind)
{
    switch (kind) {
    case ukInsert:
        return insertSQL;
    case ukDelete:
        return deleteSQL;
    case ukModify:
        break;
    }
    return modifySQL;
}

void UpdateSQL::apply(Connection &conn, DataSet &ds, TUpdateKind kind,
                      const std::vector<QVariant> &current, const std::vector<QVariant> &original)
{
    const std::string text = sqlFor(kind).text().toStdString();
    // Statements that are only comments let rows live in the cache alone.
    if (sql::isBlank(text))
        return;
    auto stmt = conn.driver().prepare(text);
    // A parameter is matched by name for each place in the list, so the statement's text alone
    // decides which values are sent.
    const auto &names = stmt->paramNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        QString pname = QString::fromStdString(names[i]);
        // The prefix is matched in any case: old_ID takes field ID from the original values. A
        // field whose own name begins with OLD_ is therefore not reachable under that name.
        const bool old = pname.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
        const QString fname = old ? pname.mid(4) : pname;
        Field *f = ds.findField(fname);
        if (!f)
            fail(QStringLiteral("%1: Field '%2' not found for parameter '%3'")
                     .arg(ds.name, fname, pname));
        // The field's type goes along with the value, which a null could not convey by itself.
        stmt->bind(int(i), (old ? original : current).at(f->index()), f->dataType());
    }
    stmt->execute();
    // No row to update: another user deleted it since it was read. Going on would report the
    // save as done with nothing of it stored.
    if (kind == ukModify && stmt->rowsAffected() == 0 && isUpdate(text))
        fail(QStringLiteral("%1: Record not found or changed by another user").arg(ds.name));
}

}  // namespace engine
