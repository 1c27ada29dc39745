#include "connection.h"
#include "rowmemory.h"
#include "engine/dataset.h"
#include "sqltokens.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
[[noreturn]] void fail(const QString &message) { throw DatabaseError(message); }

bool isEditing(TDataSetState s) { return s == dsEdit || s == dsInsert; }
}  // namespace

// ---------------------------------------------------------------------------------------
// DataSet

DataLink::~DataLink() = default;

DataSet::DataSet(Session &session) : m_session(session) {}

DataSet::~DataSet()
{
    m_links.clear();
    try {
        close();
    } catch (...) {
    }
}

Database &DataSet::database() const { return m_session.databaseByAlias(m_alias); }

void DataSet::requireActive() const
{
    if (!active())
        fail(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name));
}

void DataSet::requireBrowse(const char *what) const
{
    requireActive();
    if (isEditing(m_state))
        fail(QStringLiteral("%1: %2 is not allowed while a record is being edited").arg(name, QLatin1String(what)));
}

void DataSet::setState(TDataSetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    notify(DataEvent::StateChanged);
}

void DataSet::notify(DataEvent e, int info)
{
    if (m_disableCount > 0)
        return;
    const auto links = m_links;
    for (DataLink *l : links)
        if (std::find(m_links.begin(), m_links.end(), l) != m_links.end())
            l->dataSetEvent(*this, e, info);
}

void DataSet::addLink(DataLink *link)
{
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}
void DataSet::removeLink(DataLink *link) { std::erase(m_links, link); }
void DataSet::disableControls() { ++m_disableCount; }
void DataSet::enableControls()
{
    if (m_disableCount > 0 && --m_disableCount == 0)
        notify(DataEvent::DataChanged);
}

void DataSet::open()
{
    if (active())
        return;
    Database &db = database();
    Connection &conn = db.connection();
    m_conn = db.m_connection;
    m_cursor = openCursor(conn);
    const auto &cols = m_cursor->columns();
    m_fields.clear();
    for (std::size_t i = 0; i < cols.size(); ++i)
        m_fields.push_back(std::make_unique<Field>(*this, int(i), cols[i]));
    m_allFetched = false;
    m_batchRows = firstBatchRows;
    m_database = &db;
    db.attach(this);
    try {
        fetchMore();
    } catch (...) {
        resetData();
        m_fields.clear();
        db.detach(this);
        m_database = nullptr;
        throw;
    }
    m_pos = m_order.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.empty();
    m_state = dsBrowse;
    notify(DataEvent::Opened);
    if (afterOpen)
        afterOpen(*this);
}

void DataSet::releaseCursor() { m_cursor.reset(); }

void DataSet::resetData()
{
    releaseCursor();
    m_batches.clear();
    m_rowMemory.reset();
    m_batchStarts.clear();
    m_lastBatch = 0;
    m_fetched = 0;
    m_allFetched = true;
    m_order.clear();
    m_baseOrder.reset();
    m_inserted.clear();
    m_committed.clear();
    m_log.clear();
    m_logIndex.clear();
    m_buffer.clear();
    m_blobModified.clear();
    m_pos = -1;
    m_eof = m_bof = true;
}

void DataSet::close()
{
    if (!active())
        return;
    if (beforeClose)
        beforeClose(*this);
    resetData();
    m_conn.reset();
    m_state = dsInactive;
    if (m_database) {
        m_database->detach(this);
        m_database = nullptr;
    }
    notify(DataEvent::Closed);
    m_fields.clear();
    if (afterClose)
        afterClose(*this);
}

bool DataSet::fetchMore()
{
    if (m_allFetched || !m_cursor)
        return false;
    if (!m_rowMemory)
        m_rowMemory = std::make_unique<RowMemory>();
    auto batch = std::make_unique<driver::RowBatch>(m_rowMemory.get());
    batch->columns = int(m_fields.size());
    const bool more = m_cursor->fetch(*batch, m_batchRows);
    const int rows = batch->rows;
    if (rows > 0) {
        for (int r = 0; r < rows; ++r)
            m_order.push_back(m_fetched + r);
        if (m_baseOrder)
            for (int r = 0; r < rows; ++r)
                m_baseOrder->push_back(m_fetched + r);
        m_batchStarts.push_back(m_fetched);
        m_fetched += rows;
        m_batches.push_back(std::move(batch));
        m_batchRows = std::min(maxBatchRows, m_batchRows * 2);
    }
    if (!more) {
        m_allFetched = true;
        releaseCursor();
    }
    return rows > 0;
}

void DataSet::fetchAll()
{
    while (!m_allFetched)
        fetchMore();
}

// Reading values -----------------------------------------------------------------------

const driver::Cell &DataSet::locateCell(RowRef row, int col, const driver::RowBatch *&batch) const
{
    // Rows are mostly read in order, so the batch of the last read is tried first.
    std::size_t b = m_lastBatch;
    if (b >= m_batches.size() || row < m_batchStarts[b] || row >= m_batchStarts[b] + m_batches[b]->rows) {
        const auto it = std::upper_bound(m_batchStarts.begin(), m_batchStarts.end(), row);
        b = std::size_t(it - m_batchStarts.begin()) - 1;
        m_lastBatch = b;
    }
    batch = m_batches[b].get();
    return batch->at(row - m_batchStarts[b], col);
}

const driver::Cell *DataSet::currentCell(int col, const driver::RowBatch *&batch) const
{
    if (m_state != dsBrowse || m_pos < 0 || m_pos >= int(m_order.size()))
        return nullptr;
    const RowRef row = currentRow();
    if (row < 0 || (!m_committed.empty() && m_committed.count(row)) || (!m_logIndex.empty() && m_logIndex.count(row)))
        return nullptr;
    return &locateCell(row, col, batch);
}

QVariant DataSet::storedValue(RowRef row, int col) const
{
    if (row < 0)
        return m_inserted.at(std::size_t(-row - 1)).at(col);
    if (!m_committed.empty())
        if (const auto it = m_committed.find(row); it != m_committed.end())
            return it->second.at(col);
    const driver::RowBatch *batchPtr = nullptr;
    const driver::Cell &cell = locateCell(row, col, batchPtr);
    const driver::RowBatch &batch = *batchPtr;
    const Field &f = *m_fields[col];
    switch (cell.kind) {
    case driver::CellKind::Null:
        return {};
    case driver::CellKind::Int:
        switch (f.dataType()) {
        case ftFloat: case ftCurrency: case ftBCD: return double(cell.i);
        case ftLargeint: return qint64(cell.i);
        case ftString: case ftMemo: return QString::number(cell.i);
        case ftBoolean: return cell.i != 0;
        case ftDateTime: case ftDate: case ftTime: return fromDayNumber(double(cell.i));
        default:
            if (cell.i >= INT32_MIN && cell.i <= INT32_MAX)
                return int(cell.i);
            return qint64(cell.i);
        }
    case driver::CellKind::Float:
        switch (f.dataType()) {
        case ftSmallint: case ftInteger: case ftWord: return int(std::lround(cell.d));
        case ftLargeint: return qint64(std::llround(cell.d));
        case ftString: case ftMemo: return QString::number(cell.d, 'g', 15);
        case ftDateTime: case ftDate: case ftTime: return fromDayNumber(cell.d);
        default: return cell.d;
        }
    case driver::CellKind::Text: {
        const std::string_view bytes = batch.bytes(cell);
        if (f.dataType() == ftDateTime || f.dataType() == ftDate || f.dataType() == ftTime)
            if (QDateTime dt = fromIsoUtf8(bytes); dt.isValid())
                return dt;
        const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        switch (f.dataType()) {
        case ftString: case ftMemo: case ftUnknown: return text;
        case ftBlob: case ftGraphic: return QByteArray(bytes.data(), qsizetype(bytes.size()));
        default:
            try {
                return f.convert(text);
            } catch (const DatabaseError &) {
                return text;
            }
        }
    }
    case driver::CellKind::Blob: {
        const std::string_view bytes = batch.bytes(cell);
        if (f.dataType() == ftString || f.dataType() == ftMemo)
            return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    }
    return {};
}

QVariant DataSet::rowValue(RowRef row, int col) const
{
    if (!m_logIndex.empty())
        if (const auto it = m_logIndex.find(row); it != m_logIndex.end() && m_log[it->second].kind != ukInsert)
            return m_log[it->second].current.at(col);
    return storedValue(row, col);
}

std::vector<QVariant> DataSet::rowValues(RowRef row) const
{
    std::vector<QVariant> v(m_fields.size());
    for (std::size_t c = 0; c < v.size(); ++c)
        v[c] = rowValue(row, int(c));
    return v;
}

std::vector<QVariant> DataSet::storedValues(RowRef row) const
{
    std::vector<QVariant> v(m_fields.size());
    for (std::size_t c = 0; c < v.size(); ++c)
        v[c] = storedValue(row, int(c));
    return v;
}

QVariant DataSet::currentValue(int col) const
{
    if (isEditing(m_state))
        return m_buffer.at(col);
    if (m_state == dsInactive || m_pos < 0 || m_pos >= int(m_order.size()))
        return {};
    return rowValue(currentRow(), col);
}

int DataSet::viewCount() const
{
    return int(m_order.size()) + (m_state == dsInsert ? 1 : 0);
}

int DataSet::viewPosition() const
{
    if (m_state == dsInsert)
        return std::clamp(m_insertPos, 0, int(m_order.size()));
    return m_pos < int(m_order.size()) ? m_pos : -1;
}

QVariant DataSet::viewValue(int pos, int col) const
{
    if (col < 0 || col >= int(m_fields.size()) || pos < 0 || pos >= viewCount())
        return {};
    if (m_state == dsInsert) {
        const int at = viewPosition();
        if (pos == at)
            return m_buffer.at(col);
        if (pos > at)
            --pos;
    } else if (m_state == dsEdit && pos == m_pos) {
        return m_buffer.at(col);
    }
    return rowValue(m_order[std::size_t(pos)], col);
}

Field *DataSet::findField(const QString &fieldName) const
{
    for (const auto &f : m_fields)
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
    if (afterScroll)
        afterScroll(*this);
}

void DataSet::first()
{
    requireBrowse("first");
    if (m_order.empty())
        fetchMore();
    m_pos = m_order.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.empty();
    afterMove();
}

void DataSet::next()
{
    requireBrowse("next");
    if (m_pos + 1 >= int(m_order.size()))
        fetchMore();
    if (m_pos + 1 < int(m_order.size())) {
        ++m_pos;
        m_eof = false;
        m_bof = false;
        afterMove();
    } else {
        m_eof = true;
    }
}

void DataSet::prior()
{
    requireBrowse("prior");
    if (m_pos > 0) {
        --m_pos;
        m_bof = false;
        m_eof = false;
        afterMove();
    } else {
        m_bof = true;
    }
}

void DataSet::last()
{
    requireBrowse("last");
    fetchAll();
    m_pos = int(m_order.size()) - 1;
    m_eof = true;
    m_bof = m_order.empty();
    afterMove();
}

void DataSet::moveTo(int row)
{
    requireBrowse("moveTo");
    while (row >= int(m_order.size()) && fetchMore()) {
    }
    if (row < 0 || row >= int(m_order.size()))
        fail(QStringLiteral("%1: record %2 does not exist").arg(name).arg(row + 1));
    m_pos = row;
    m_bof = m_eof = false;
    afterMove();
}

int DataSet::recordCount()
{
    requireActive();
    fetchAll();
    return int(m_order.size());
}

bool DataSet::isEmpty()
{
    requireActive();
    if (m_order.empty())
        fetchMore();
    return m_order.empty() && m_state != dsInsert;
}

Bookmark DataSet::bookmark() const
{
    if (!active() || m_pos < 0 || m_pos >= int(m_order.size()))
        return std::nullopt;
    return currentRow();
}

bool DataSet::bookmarkValid(const Bookmark &b) const
{
    return b && active() && std::find(m_order.begin(), m_order.end(), *b) != m_order.end();
}

void DataSet::gotoBookmark(const Bookmark &b)
{
    requireBrowse("gotoBookmark");
    const auto it = b ? std::find(m_order.begin(), m_order.end(), *b) : m_order.end();
    if (it == m_order.end())
        fail(QStringLiteral("%1: Record not found").arg(name));
    m_pos = int(it - m_order.begin());
    m_bof = m_eof = false;
    afterMove();
}

// Editing --------------------------------------------------------------------------------

void DataSet::setCachedUpdates(bool on)
{
    if (active() && on != m_cachedUpdates)
        fail(QStringLiteral("%1: Cannot change cached updates on an open dataset").arg(name));
    m_cachedUpdates = on;
}

void DataSet::beginInsert(bool atEnd)
{
    requireBrowse("insert");
    if (!m_cachedUpdates)
        fail(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name));
    if (beforeInsert)
        beforeInsert(*this);
    if (atEnd)
        fetchAll();
    m_insertPos = atEnd ? int(m_order.size()) : std::max(m_pos, 0);
    m_buffer.assign(m_fields.size(), QVariant());
    m_blobModified.assign(m_fields.size(), false);
    setState(dsInsert);
    if (onNewRecord)
        onNewRecord(*this);
    std::fill(m_blobModified.begin(), m_blobModified.end(), false);
    notify(DataEvent::DataChanged);
    if (afterInsert)
        afterInsert(*this);
}

void DataSet::insert() { beginInsert(false); }
void DataSet::append() { beginInsert(true); }

void DataSet::edit()
{
    requireActive();
    if (isEditing(m_state))
        return;
    if (isEmpty()) {
        append();
        return;
    }
    if (!m_cachedUpdates)
        fail(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name));
    if (beforeEdit)
        beforeEdit(*this);
    m_buffer = rowValues(currentRow());
    m_blobModified.assign(m_fields.size(), false);
    setState(dsEdit);
    if (afterEdit)
        afterEdit(*this);
}

void DataSet::setFieldValue(int col, const QVariant &v)
{
    if (!isEditing(m_state))
        fail(QStringLiteral("%1: Dataset not in edit or insert mode").arg(name));
    m_buffer.at(col) = m_fields.at(col)->convert(v);
    if (m_fields[col]->isBlob())
        m_blobModified[col] = true;
    notify(DataEvent::FieldChanged, col);
}

DataSet::LogEntry *DataSet::logEntry(RowRef row)
{
    const auto it = m_logIndex.find(row);
    return it == m_logIndex.end() ? nullptr : &m_log[it->second];
}

void DataSet::removeLogEntry(RowRef row)
{
    const auto it = m_logIndex.find(row);
    if (it == m_logIndex.end())
        return;
    m_log.erase(m_log.begin() + std::ptrdiff_t(it->second));
    m_logIndex.clear();
    for (std::size_t i = 0; i < m_log.size(); ++i)
        m_logIndex[m_log[i].row] = i;
}

void DataSet::post()
{
    requireActive();
    if (!isEditing(m_state))
        return;
    if (beforePost)
        beforePost(*this);
    if (m_state == dsInsert) {
        m_inserted.push_back(m_buffer);
        const RowRef ref = -RowRef(m_inserted.size());
        const int pos = std::min<int>(m_insertPos, int(m_order.size()));
        m_order.insert(m_order.begin() + pos, ref);
        m_pos = pos;
        m_logIndex[ref] = m_log.size();
        m_log.push_back({ukInsert, ref, {}, std::vector<QVariant>(m_fields.size())});
    } else {
        const RowRef ref = currentRow();
        if (LogEntry *e = logEntry(ref)) {
            if (e->kind == ukInsert)
                m_inserted[std::size_t(-ref - 1)] = m_buffer;
            else
                e->current = m_buffer;
        } else {
            LogEntry entry{ukModify, ref, m_buffer, storedValues(ref)};
            m_logIndex[ref] = m_log.size();
            m_log.push_back(std::move(entry));
        }
    }
    m_buffer.clear();
    std::fill(m_blobModified.begin(), m_blobModified.end(), false);
    m_eof = m_bof = false;
    setState(dsBrowse);
    notify(DataEvent::DataChanged);
    if (afterPost)
        afterPost(*this);
}

void DataSet::cancel()
{
    if (!isEditing(m_state))
        return;
    m_buffer.clear();
    std::fill(m_blobModified.begin(), m_blobModified.end(), false);
    setState(dsBrowse);
    notify(DataEvent::DataChanged);
    if (afterCancel)
        afterCancel(*this);
}

void DataSet::deleteRecord()
{
    requireActive();
    if (m_state == dsInsert) {
        cancel();
        return;
    }
    if (m_state == dsEdit)
        cancel();
    if (isEmpty())
        fail(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(name));
    if (!m_cachedUpdates)
        fail(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name));
    if (beforeDelete)
        beforeDelete(*this);
    const RowRef ref = currentRow();
    if (LogEntry *e = logEntry(ref)) {
        if (e->kind == ukInsert) {
            removeLogEntry(ref);
        } else {
            e->kind = ukDelete;
        }
    } else {
        LogEntry entry{ukDelete, ref, rowValues(ref), storedValues(ref)};
        m_logIndex[ref] = m_log.size();
        m_log.push_back(std::move(entry));
    }
    m_order.erase(m_order.begin() + m_pos);
    if (m_pos >= int(m_order.size()))
        fetchMore();
    if (m_pos >= int(m_order.size()))
        m_pos = int(m_order.size()) - 1;
    m_eof = m_order.empty();
    m_bof = m_pos <= 0;
    notify(DataEvent::DataChanged);
    if (afterDelete)
        afterDelete(*this);
}

TUpdateStatus DataSet::updateStatus() const
{
    if (!active() || m_pos < 0 || m_pos >= int(m_order.size()))
        return usUnmodified;
    const auto it = m_logIndex.find(currentRow());
    if (it == m_logIndex.end())
        return usUnmodified;
    switch (m_log[it->second].kind) {
    case ukInsert: return usInserted;
    case ukDelete: return usDeleted;
    case ukModify: break;
    }
    return usModified;
}

void DataSet::applyUpdates()
{
    requireActive();
    if (isEditing(m_state))
        post();
    if (m_log.empty())
        return;
    if (!m_updateObject)
        fail(QStringLiteral("%1: No update object for cached updates").arg(name));
    driver::Connection &drv = m_conn->driver();
    // All or nothing: a failing statement undoes the ones before it, and the cache stays
    // as it was so the user can correct and apply again.
    static const std::string sp = "vexal_apply_updates";
    drv.savepoint(sp);
    try {
        for (const LogEntry &e : m_log) {
            const std::vector<QVariant> &values =
                e.kind == ukInsert ? m_inserted.at(std::size_t(-e.row - 1)) : e.current;
            m_updateObject->apply(*m_conn, *this, e.kind, values, e.original);
        }
    } catch (...) {
        try {
            drv.rollbackToSavepoint(sp);
            drv.releaseSavepoint(sp);
        } catch (...) {
        }
        throw;
    }
    drv.releaseSavepoint(sp);
}

void DataSet::commitUpdates()
{
    requireActive();
    if (m_log.empty())
        return;
    bool orderChanged = false;
    for (LogEntry &e : m_log) {
        switch (e.kind) {
        case ukModify:
            if (e.row < 0)
                m_inserted[std::size_t(-e.row - 1)] = std::move(e.current);
            else
                m_committed[e.row] = std::move(e.current);
            break;
        case ukInsert: case ukDelete:
            orderChanged = true;
            break;
        }
    }
    if (orderChanged)
        m_baseOrder = m_order;
    m_log.clear();
    m_logIndex.clear();
    notify(DataEvent::DataChanged);
}

void DataSet::cancelUpdates()
{
    requireActive();
    cancel();
    if (m_log.empty())
        return;
    m_log.clear();
    m_logIndex.clear();
    if (m_baseOrder) {
        m_order = *m_baseOrder;
    } else {
        m_order.resize(std::size_t(m_fetched));
        for (int i = 0; i < m_fetched; ++i)
            m_order[std::size_t(i)] = i;
    }
    if (m_pos >= int(m_order.size()))
        m_pos = int(m_order.size()) - 1;
    if (m_pos < 0 && !m_order.empty())
        m_pos = 0;
    m_eof = m_order.empty();
    notify(DataEvent::DataChanged);
}

// ---------------------------------------------------------------------------------------
// UpdateSQL

SqlLines &UpdateSQL::sqlFor(TUpdateKind kind)
{
    switch (kind) {
    case ukInsert: return insertSQL;
    case ukDelete: return deleteSQL;
    case ukModify: break;
    }
    return modifySQL;
}

void UpdateSQL::apply(Connection &conn, DataSet &ds, TUpdateKind kind, const std::vector<QVariant> &current,
                      const std::vector<QVariant> &original)
{
    const std::string text = sqlFor(kind).text().toStdString();
    // Statements that are only comments let rows live in the cache alone.
    if (sql::isBlank(text))
        return;
    auto stmt = conn.driver().prepare(text);
    const auto &names = stmt->paramNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        QString pname = QString::fromStdString(names[i]);
        const bool old = pname.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
        const QString fname = old ? pname.mid(4) : pname;
        Field *f = ds.findField(fname);
        if (!f)
            fail(QStringLiteral("%1: Field '%2' not found for parameter '%3'").arg(ds.name, fname, pname));
        stmt->bind(int(i), (old ? original : current).at(f->index()), f->dataType());
    }
    stmt->execute();
}

}  // namespace engine
