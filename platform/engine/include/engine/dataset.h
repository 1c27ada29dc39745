#pragma once
// Queries with named parameters, fields, the record cursor and cached updates.

#include "engine/database.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace engine {

class DataSet;
class UpdateSQL;
namespace driver { class Statement; struct RowBatch; struct Cell; }
class RowMemory;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

// Lines of SQL with a change notification, so a query can close and re-read its parameters.
class ENGINE_EXPORT SqlLines {
public:
    void add(const QString &line);
    void clear();
    void setText(const QString &text);  // split at line breaks
    QString text() const;              // lines joined with "\n"
    const QStringList &lines() const { return m_lines; }
    int count() const { return int(m_lines.size()); }
    const QString &operator[](int i) const { return m_lines.at(i); }
    void insert(int index, const QString &line);
    void removeAt(int index);
    void set(int index, const QString &line);
    void assign(const QStringList &lines);

    std::function<void()> onChange;

private:
    void changed();
    QStringList m_lines;
};

class ENGINE_EXPORT Param {
public:
    explicit Param(QString name) : m_name(std::move(name)) {}
    const QString &name() const { return m_name; }
    TFieldType dataType() const { return m_type; }
    void setDataType(TFieldType t) { m_type = t; }
    const QVariant &value() const { return m_value; }
    bool isNull() const;
    bool isBound() const { return m_bound; }

    void setValue(const QVariant &v);  // type follows the value unless one was set
    void setAsString(const QString &v);
    void setAsInteger(int v);
    void setAsLargeInt(qint64 v);
    void setAsFloat(double v);
    void setAsCurrency(double v);
    void setAsDateTime(const QDateTime &v);
    void setAsBlob(const QByteArray &v);
    void clear();  // bound as null

private:
    QString m_name;
    TFieldType m_type = ftUnknown;
    QVariant m_value;
    bool m_bound = false;
};

class ENGINE_EXPORT Params {
public:
    int count() const { return int(m_items.size()); }
    Param &operator[](int i) { return *m_items.at(i); }
    const Param &operator[](int i) const { return *m_items.at(i); }
    Param *find(const QString &name) const;  // without regard to case
    Param &byName(const QString &name) const;  // throws "Parameter 'X' not found"
    // Rebuilds the list for new names, keeping the values of names that stay. A name that
    // goes and comes back (the text cleared, then written anew) gets its value back too.
    void reset(const std::vector<std::string> &names);

private:
    std::vector<std::unique_ptr<Param>> m_items;
    std::vector<std::unique_ptr<Param>> m_dropped;
};

class ENGINE_EXPORT Field {
public:
    Field(DataSet &ds, int index, const FieldDef &def);

    DataSet &dataSet() const { return m_ds; }
    int index() const { return m_index; }
    const QString &fieldName() const { return m_name; }
    TFieldType dataType() const { return m_type; }
    const char *className() const { return fieldClassName(m_type); }
    int size() const { return m_size; }
    bool isBlob() const { return isBlobType(m_type); }

    QVariant value() const;  // the current value (the edit buffer while editing)
    QVariant newValue() const { return value(); }
    QVariant oldValue() const;  // as read from the database; null for a record being inserted
    bool isNull() const;
    QString asString() const;
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    void setValue(const QVariant &v);
    void setAsString(const QString &v);
    void setAsInteger(int v) { setValue(v); }
    void setAsFloat(double v) { setValue(v); }
    void setAsDateTime(const QDateTime &v) { setValue(v); }
    void clear() { setValue(QVariant()); }

    // Blob "modified" mark: set by writing the field while editing, cleared by post/cancel.
    bool modified() const;

    const QString &displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &f) { m_displayFormat = f; }
    QString displayText() const;

    // Value conversion as the field stores it (numbers, dates from their text form, ...).
    QVariant convert(const QVariant &v) const;

private:
    DataSet &m_ds;
    int m_index;
    QString m_name;
    TFieldType m_type;
    int m_size;
    QString m_displayFormat;
};

enum class DataEvent {
    Opened,
    Closed,
    StateChanged,
    FieldChanged,  // info = field index
    Scrolled,      // the current record moved
    DataChanged,   // records were added, removed or re-read
};

// A data-aware control's link to a dataset (the data source side of a binding).
class ENGINE_EXPORT DataLink {
public:
    virtual ~DataLink();
    virtual void dataSetEvent(DataSet &ds, DataEvent event, int info) = 0;
};

using Bookmark = std::optional<std::int32_t>;

class ENGINE_EXPORT DataSet {
public:
    explicit DataSet(Session &session = Session::defaultSession());
    virtual ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    QString name;  // the component name, for messages and tests

    void setDatabaseName(const QString &alias) { m_alias = alias; }
    const QString &databaseName() const { return m_alias; }
    Database &database() const;  // throws when the alias names no database

    void open();
    void close();
    bool active() const { return m_state != dsInactive; }
    void setActive(bool on) { on ? open() : close(); }
    TDataSetState state() const { return m_state; }

    // Cursor.
    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recordCount();  // fetches every row
    bool isEmpty();
    int recNo() const { return m_pos + 1; }
    void moveTo(int row);  // 0-based position in the current order
    Bookmark bookmark() const;
    void gotoBookmark(const Bookmark &b);
    bool bookmarkValid(const Bookmark &b) const;

    // Fields.
    int fieldCount() const { return int(m_fields.size()); }
    Field &field(int i) const { return *m_fields.at(i); }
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
    bool cachedUpdates() const { return m_cachedUpdates; }
    void setCachedUpdates(bool on);
    UpdateSQL *updateObject() const { return m_updateObject; }
    void setUpdateObject(UpdateSQL *u) { m_updateObject = u; }
    void applyUpdates();   // all or nothing
    void commitUpdates();  // the cache becomes the data as read
    void cancelUpdates();  // back to the data as read
    bool updatesPending() const { return !m_log.empty(); }
    TUpdateStatus updateStatus() const;

    // Events, as the screens use them.
    std::function<void(DataSet &)> afterOpen, beforeClose, afterClose, beforePost, afterPost,
        beforeInsert, afterInsert, onNewRecord, beforeEdit, afterEdit, beforeDelete, afterDelete,
        afterCancel, afterScroll;

    void addLink(DataLink *link);
    void removeLink(DataLink *link);
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Rows fetched per batch grow from the first to the last value, so the first screenful
    // arrives at once and long scans still run in large batches.
    static constexpr int firstBatchRows = 64;
    static constexpr int maxBatchRows = 4096;
    int fetchedRows() const { return m_fetched; }

    // What a grid shows, read in place without moving the cursor: the records read so far
    // in cursor order, the record being inserted at its place, the edit buffer on the
    // record being edited.
    int viewCount() const;
    int viewPosition() const;  // the current record among them; -1 when none
    QVariant viewValue(int pos, int col) const;
    bool allFetched() const { return m_allFetched; }
    bool fetchNextBatch() { return fetchMore(); }  // false when no row came

protected:
    // Prepares and runs the statement that produces the rows.
    virtual std::unique_ptr<driver::Statement> openCursor(Connection &conn) = 0;
    void notify(DataEvent e, int info = 0);
    Session &m_session;

private:
    friend class Field;
    friend class UpdateSQL;
    using RowRef = std::int32_t;  // >= 0 a fetched row, < 0 an inserted one
    struct LogEntry {
        TUpdateKind kind;
        RowRef row;
        std::vector<QVariant> current;
        std::vector<QVariant> original;
    };

    QVariant currentValue(int col) const;
    // The fetched cell behind the current record's field, when nothing in the cache
    // overrides it; lets typed reads skip building a QVariant.
    const driver::Cell *currentCell(int col, const driver::RowBatch *&batch) const;
    const driver::Cell &locateCell(RowRef row, int col, const driver::RowBatch *&batch) const;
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
    RowRef currentRow() const { return m_order.at(m_pos); }

    QString m_alias = QStringLiteral("Data_Base");
    TDataSetState m_state = dsInactive;
    std::vector<std::unique_ptr<Field>> m_fields;
    std::shared_ptr<Connection> m_conn;
    std::unique_ptr<driver::Statement> m_cursor;
    std::unique_ptr<RowMemory> m_rowMemory;  // declared before the batches that live in it
    std::vector<std::unique_ptr<driver::RowBatch>> m_batches;
    std::vector<int> m_batchStarts;  // first row of each batch
    mutable std::size_t m_lastBatch = 0;
    int m_batchRows = firstBatchRows;
    int m_fetched = 0;
    bool m_allFetched = true;

    std::vector<RowRef> m_order;                 // the records in cursor order
    std::optional<std::vector<RowRef>> m_baseOrder;  // order as committed; none: fetched order
    std::vector<std::vector<QVariant>> m_inserted;   // values of inserted rows
    std::unordered_map<RowRef, std::vector<QVariant>> m_committed;  // committed changes
    std::vector<LogEntry> m_log;
    std::unordered_map<RowRef, std::size_t> m_logIndex;

    int m_pos = -1;
    bool m_eof = true;
    bool m_bof = true;

    std::vector<QVariant> m_buffer;     // the record being edited or inserted
    std::vector<bool> m_blobModified;
    int m_insertPos = -1;

    bool m_cachedUpdates = false;
    UpdateSQL *m_updateObject = nullptr;
    std::vector<DataLink *> m_links;
    int m_disableCount = 0;
    Database *m_database = nullptr;
};

class ENGINE_EXPORT Query : public DataSet {
public:
    explicit Query(Session &session = Session::defaultSession());
    ~Query() override;

    SqlLines &sql() { return m_sql; }
    const SqlLines &sql() const { return m_sql; }
    Params &params() { return m_params; }
    Param &paramByName(const QString &name) { return m_params.byName(name); }

    // Runs a statement that returns no rows; returns the rows affected.
    long long execSQL();
    long long rowsAffected() const { return m_rowsAffected; }

protected:
    std::unique_ptr<driver::Statement> openCursor(Connection &conn) override;

private:
    std::unique_ptr<driver::Statement> prepareAndBind(Connection &conn);
    SqlLines m_sql;
    Params m_params;
    long long m_rowsAffected = -1;
};

// Modify, insert and delete statements of a dataset in cached-update mode. Parameters take
// the record's values by field name; OLD_X takes field X's value as read.
class ENGINE_EXPORT UpdateSQL {
public:
    SqlLines modifySQL, insertSQL, deleteSQL;
    SqlLines &sqlFor(TUpdateKind kind);

private:
    friend class DataSet;
    void apply(Connection &conn, DataSet &ds, TUpdateKind kind, const std::vector<QVariant> &current,
               const std::vector<QVariant> &original);
};

}  // namespace engine
