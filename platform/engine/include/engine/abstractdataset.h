#pragma once
// The record cursor every dataset shares: fields, navigation, editing and cached updates.
// Its state lives in DataSetPrivate, out of this header.

#include "engine/database.h"
#include "engine/datalink.h"
#include "engine/field.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

class UpdateSQL;
class DataSetPrivate;
namespace driver {
class Statement;
struct Cell;
class RowBatch;
}  // namespace driver

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

using Bookmark = std::optional<std::int32_t>;

class ENGINE_EXPORT DataSet {
public:
    explicit DataSet(Session &session = Session::defaultSession());
    virtual ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    QString name;  // the component name, for messages and tests

    void setDatabaseName(const QString &alias);
    const QString &databaseName() const;
    Database &database() const;  // throws when the alias names no database

    void open();
    void close();
    bool active() const;
    void setActive(bool on) { on ? open() : close(); }
    TDataSetState state() const;

    // Cursor.
    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    int recordCount();  // fetches every row
    bool isEmpty();
    int recNo() const;
    void moveTo(int row);  // 0-based position in the current order
    Bookmark bookmark() const;
    void gotoBookmark(const Bookmark &b);
    bool bookmarkValid(const Bookmark &b) const;

    // Fields.
    int fieldCount() const;
    Field &field(int i) const;
    Field *findField(const QString &name) const;
    Field &fieldByName(const QString &name) const;  // throws "Field 'X' not found"

    // Editing (needs cached updates).
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void deleteRecord();

    // Cached updates.
    bool cachedUpdates() const;
    void setCachedUpdates(bool on);
    UpdateSQL *updateObject() const;
    void setUpdateObject(UpdateSQL *u);
    void applyUpdates();   // all or nothing
    void commitUpdates();  // the cache becomes the data as read
    void cancelUpdates();  // back to the data as read
    bool updatesPending() const;
    TUpdateStatus updateStatus() const;

    // Events, as the screens use them.
    std::function<void(DataSet &)> afterOpen, beforeClose, afterClose, beforePost, afterPost,
        beforeInsert, afterInsert, onNewRecord, beforeEdit, afterEdit, beforeDelete, afterDelete,
        afterCancel, afterScroll;

    void addLink(DataLink *link);
    void removeLink(DataLink *link);
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    // Rows fetched per batch grow from the first to the last value, so the first screenful
    // arrives at once and long scans still run in large batches.
    static constexpr int firstBatchRows = 64;
    static constexpr int maxBatchRows = 4096;
    int fetchedRows() const;

    // What a grid shows, read in place without moving the cursor: the records read so far
    // in cursor order, the record being inserted at its place, the edit buffer on the
    // record being edited.
    int viewCount() const;
    int viewPosition() const;  // the current record among them; -1 when none
    QVariant viewValue(int pos, int col) const;
    bool allFetched() const;
    bool fetchNextBatch();  // false when no row came

protected:
    // Prepares and runs the statement that produces the rows.
    virtual std::unique_ptr<driver::Statement> openCursor(Connection &conn) = 0;
    void notify(DataEvent e, int info = 0);
    Session &m_session;

private:
    friend class Field;
    friend class UpdateSQL;
    friend class DataSetPrivate;
    using RowRef = std::int32_t;  // >= 0 a fetched row, < 0 an inserted one
    struct LogEntry;

    QVariant currentValue(int col) const;
    // The fetched cell behind the current record's field, when nothing in the cache
    // overrides it; lets typed reads skip building a QVariant.
    bool currentCell(int col, driver::Cell &cell) const;
    void keepRows(std::unique_ptr<driver::RowBatch> batch);
    [[noreturn]] void fetchFailed(std::unique_ptr<driver::RowBatch> batch, const QString &message);
    driver::Cell locateCell(RowRef row, int col) const;
    QVariant rowValue(RowRef row, int col) const;     // with pending changes
    QVariant storedValue(RowRef row, int col) const;  // as read (or as committed)
    std::vector<QVariant> rowValues(RowRef row) const;
    std::vector<QVariant> storedValues(RowRef row) const;
    void setFieldValue(int col, const QVariant &v);
    LogEntry *logEntry(RowRef row);
    void removeLogEntry(RowRef row);
    bool fetchMore();
    void fetchAll();
    void requireActive() const;
    void requireBrowse(const char *what) const;
    void setState(TDataSetState s);
    void afterMove();
    void resetData();
    void releaseCursor();
    void beginInsert(bool atEnd);
    RowRef currentRow() const;

    std::unique_ptr<DataSetPrivate> d;
};

}  // namespace engine
