// The SQLite driver: Oracle-dialect text adapted to SQLite, run through the sqlite3 C API.

#include "adaptcache.h"
#include "adapter_functions.h"
#include "datetext.h"
#include "driver.h"
#include "oracle_errors.h"
#include "oracle_functions.h"
#include "oracle_sqlite.h"
#include "sqltokens.h"
#include "wait.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

namespace engine::driver {

namespace {

// A prepared statement owned by one object: finalized when it goes, never copied.
class PreparedStatement {
public:
    PreparedStatement() = default;
    explicit PreparedStatement(sqlite3_stmt *st) : m_st(st) {}
    ~PreparedStatement() { sqlite3_finalize(m_st); }
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;
    PreparedStatement(PreparedStatement &&other) noexcept : m_st(std::exchange(other.m_st, nullptr))
    {}
    PreparedStatement &operator=(PreparedStatement &&other) noexcept
    {
        std::swap(m_st, other.m_st);
        return *this;
    }
    sqlite3_stmt *get() const { return m_st; }
    explicit operator bool() const { return m_st != nullptr; }

private:
    sqlite3_stmt *m_st = nullptr;
};

// What the statements of a connection share with it; outlives the connection object while a
// statement still holds it (sqlite3_close_v2 waits for the last statement).
class SqliteStatement;

struct Shared {
    sqlite3 *db = nullptr;
    engine::sqlite::SchemaNames schemas;
    // A statement found the schema changed under it (SQLite prepared it again): the adapted
    // texts, typed on the tables as they were, go before the next prepare.
    bool schemaChanged = false;
    // Statements whose cursor is still open on the database.
    std::vector<SqliteStatement *> cursors;
    // The time limit of one call into SQLite, and the call under way (see Call).
    std::chrono::milliseconds limit{0};
    bool inCall = false;
    bool txnAtCallStart = false;
    std::chrono::steady_clock::time_point callStart, deadline, nextAsk;

    // An open cursor keeps the rows as they were when it opened, as Oracle's do: before the
    // connection changes anything, the other cursors read their remaining rows into memory.
    void drainCursors(const SqliteStatement *except = nullptr);

    Shared() = default;
    Shared(const Shared &) = delete;
    Shared &operator=(const Shared &) = delete;
    ~Shared()
    {
        if (db)
            sqlite3_close_v2(db);
    }

    // Takes the connection's last error, resets the statement that raised it (if any) and
    // throws it in Oracle's words.
    [[noreturn]] void fail(sqlite3_stmt *raisedBy = nullptr, std::string_view statement = {}) const
    {
        const int code = sqlite3_extended_errcode(db);
        std::string message = sqlite3_errmsg(db);
        // SQLite takes back the whole transaction when it stops a write: say so.
        const bool lostTxn =
            code == SQLITE_INTERRUPT && inCall && txnAtCallStart && sqlite3_get_autocommit(db);
        if (raisedBy) {
            if (statement.empty())
                if (const char *text = sqlite3_sql(raisedBy))
                    statement = text;
            const std::string text(statement);
            sqlite3_reset(raisedBy);
            throwOracle(code, message, text, lostTxn);
        }
        throwOracle(code, message, statement, lostTxn);
    }

    [[noreturn]] void throwOracle(int code, const std::string &message, std::string_view statement,
                                  bool lostTxn) const
    {
        if (!lostTxn)
            throw engine::sqlite::oracleError(code, message, statement, schemas);
        throw DatabaseError(
            std::string("ORA-01013: user requested cancel of current operation (the transaction "
                        "was rolled back)"),
            code);
    }

    void exec(const char *sql) const
    {
        if (inCall && insideWaitHook())
            refuseWhileWaiting();
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(nullptr, sql);
    }

    PreparedStatement prepare(std::string_view sql, const char **tail = nullptr) const
    {
        if (inCall && insideWaitHook())
            refuseWhileWaiting();
        sqlite3_stmt *st = nullptr;
        const int rc = sqlite3_prepare_v3(db, sql.data(), int(sql.size()), 0, &st, tail);
        PreparedStatement owned(st);
        if (rc != SQLITE_OK)
            fail(nullptr, sql);
        return owned;
    }
};

// SQLite calls this every few thousand steps of its machine: past the time limit, or when the
// waiting window asks, the statement stops with SQLITE_INTERRUPT (ORA-01013).
int progress(void *p)
{
    auto &sh = *static_cast<Shared *>(p);
    if (!sh.inCall)
        return 0;
    const auto now = std::chrono::steady_clock::now();
    if (sh.limit.count() > 0 && now >= sh.deadline)
        return 1;
    if (now >= sh.nextAsk && waitHookInstalled()) {
        sh.nextAsk = now + std::chrono::milliseconds(100);
        if (askToCancel(std::chrono::duration_cast<std::chrono::milliseconds>(now - sh.callStart)))
            return 1;
    }
    return 0;
}

// One call into SQLite on behalf of the engine (an execute or a fetch): the time limit runs
// from its start. A call inside another (a cursor read out before a write) is part of it.
class Call {
public:
    // `since`: when the caller set out to read every row; the limit is for all of them.
    explicit Call(Shared &sh, std::chrono::steady_clock::time_point since = {}) : m_sh(sh)
    {
        if (sh.inCall) {
            if (insideWaitHook())
                refuseWhileWaiting();
            return;
        }
        m_outer = true;
        sh.inCall = true;
        sh.callStart = since != std::chrono::steady_clock::time_point{}
                           ? since
                           : std::chrono::steady_clock::now();
        sh.deadline = sh.callStart + sh.limit;
        sh.txnAtCallStart = sqlite3_get_autocommit(sh.db) == 0;
        sh.nextAsk = sh.callStart + std::chrono::milliseconds(100);
    }
    ~Call()
    {
        if (m_outer)
            m_sh.inCall = false;
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

private:
    Shared &m_sh;
    bool m_outer = false;
};

// A savepoint as a scope: rolled back and released when left without release().
class Savepoint {
public:
    Savepoint(const Shared &sh, const char *name) : m_sh(sh), m_name(name)
    {
        m_sh.exec(("SAVEPOINT " + m_name).c_str());
    }
    ~Savepoint()
    {
        if (m_open)
            sqlite3_exec(m_sh.db, ("ROLLBACK TO " + m_name + "; RELEASE " + m_name).c_str(),
                         nullptr, nullptr, nullptr);
    }
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    void release()
    {
        m_sh.exec(("RELEASE " + m_name).c_str());
        m_open = false;
    }

private:
    const Shared &m_sh;
    std::string m_name;
    bool m_open = true;
};

constexpr int kBusyTimeoutMs = 5000;

// A name SQLite gives a column the adapter could not name: unquoted Oracle names are upper case.
std::string oracleName(const char *sqliteName)
{
    std::string name = sqliteName ? sqliteName : "";
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'))
            return name;
    for (char &c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string quoteIdent(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}

std::pair<TFieldType, int> fieldType(const sql::ColumnType &t)
{
    using sql::ValueKind;
    switch (t.kind) {
    case ValueKind::Integer:
        return {ftInteger, 0};
    case ValueKind::Smallint:
        return {ftSmallint, 0};
    case ValueKind::Largeint:
        return {ftLargeint, 0};
    case ValueKind::Float:
        return {ftFloat, 0};
    case ValueKind::Currency:
        return {ftCurrency, 0};
    case ValueKind::Boolean:
        return {ftBoolean, 0};
    case ValueKind::Text:
        return {ftString, t.size > 0 ? t.size : 255};
    case ValueKind::DateTime:
        return {ftDateTime, 0};
    case ValueKind::Blob:
        return {ftBlob, 0};
    case ValueKind::Memo:
        return {ftMemo, 0};
    case ValueKind::Unknown:
        break;
    }
    return {ftUnknown, 0};
}

QByteArray isoText(const QDate &d, const QTime &t)
{
    char buf[datetext::length + 1];
    if (!datetext::write(datetext::Parts::of(d, t.hour(), t.minute(), t.second()), buf))
        throw DatabaseError(
            std::string("ORA-01841: (full) year must be between -4713 and +9999, and not be 0"),
            SQLITE_RANGE);
    return QByteArray(buf, qsizetype(datetext::length));
}

// One bindable value, converted once and bound to every statement of a block.
struct Bound {
    enum class Kind { Null, Int, Float, Text, Blob } kind = Kind::Null;
    sqlite3_int64 i = 0;
    double d = 0;
    QByteArray bytes;

    static Bound text(QByteArray b)
    {
        Bound v;
        if (b.isEmpty())
            return v;  // Oracle: the empty text is NULL
        v.kind = Kind::Text;
        v.bytes = std::move(b);
        return v;
    }
    static Bound integer(sqlite3_int64 x)
    {
        Bound v;
        v.kind = Kind::Int;
        v.i = x;
        return v;
    }
    static Bound real(double x)
    {
        Bound v;
        v.kind = Kind::Float;
        v.d = x;
        return v;
    }
};

std::optional<double> parseDecimal(QString s)
{
    s = s.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    bool ok = false;
    double d = s.toDouble(&ok);
    if (!ok && s.count(QLatin1Char(',')) == 1 && !s.contains(QLatin1Char('.')))
        d = QString(s).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}

Bound number(double d, bool integral)
{
    if (integral && d == std::trunc(d) && std::fabs(d) < 9.2e18)
        return Bound::integer(static_cast<sqlite3_int64>(d));
    return Bound::real(d);
}

Bound fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Bound::integer(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Bound::integer(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return Bound::integer(static_cast<sqlite3_int64>(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Bound::real(value.toDouble());
    case QMetaType::QByteArray: {
        Bound v;
        v.kind = Bound::Kind::Blob;
        v.bytes = value.toByteArray();
        return v;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? Bound::text(isoText(dt.date(), dt.time())) : Bound();
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? Bound::text(isoText(d, QTime(0, 0))) : Bound();
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return t.isValid() ? Bound::text(t.toString(QStringLiteral("HH:mm:ss")).toUtf8()) : Bound();
    }
    default:
        return Bound::text(value.toString().toUtf8());
    }
}

Bound convert(const QVariant &value, TFieldType type)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int id = value.typeId();
    const bool isText = id == QMetaType::QString || id == QMetaType::QChar;
    switch (type) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        if (isText) {
            if (value.toString().trimmed().isEmpty())
                return {};
            if (auto d = parseDecimal(value.toString()))
                return Bound::real(*d);
            return Bound::text(value.toString().toUtf8());
        }
        if (id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QByteArray)
            return fromVariant(value);
        return Bound::real(value.toDouble());
    case ftInteger:
    case ftSmallint:
    case ftWord:
    case ftLargeint:
        if (isText) {
            if (value.toString().trimmed().isEmpty())
                return {};
            if (auto d = parseDecimal(value.toString()))
                return number(*d, true);
            return Bound::text(value.toString().toUtf8());
        }
        if (id == QMetaType::Double || id == QMetaType::Float)
            return number(value.toDouble(), true);
        if (id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QByteArray)
            return fromVariant(value);
        return Bound::integer(value.toLongLong());
    case ftBoolean:
        if (isText && value.toString().isEmpty())
            return {};
        return Bound::integer(value.toBool() ? 1 : 0);
    case ftBlob:
    case ftGraphic:
        if (id == QMetaType::QByteArray || isText) {
            Bound v;
            v.bytes = value.toByteArray();
            if (v.bytes.isEmpty())
                return {};
            v.kind = Bound::Kind::Blob;
            return v;
        }
        return fromVariant(value);
    default:
        return fromVariant(value);
    }
}

int bindTo(sqlite3_stmt *st, int idx, const Bound &v)
{
    switch (v.kind) {
    case Bound::Kind::Null:
        return sqlite3_bind_null(st, idx);
    case Bound::Kind::Int:
        return sqlite3_bind_int64(st, idx, v.i);
    case Bound::Kind::Float:
        return sqlite3_bind_double(st, idx, v.d);
    case Bound::Kind::Text:
        return sqlite3_bind_text64(st, idx, v.bytes.constData(), sqlite3_uint64(v.bytes.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    case Bound::Kind::Blob:
        return sqlite3_bind_blob64(st, idx, v.bytes.constData(), sqlite3_uint64(v.bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    return SQLITE_MISUSE;
}

// The declared columns of a table or view, for the adapter's typing; empty when there is none.
std::vector<sql::TableColumn> tableColumns(sqlite3 *db, const std::string &table)
{
    std::string from;
    std::size_t at = 0;
    while (at <= table.size()) {
        const auto dot = table.find('.', at);
        const std::string part =
            table.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        if (!from.empty())
            from += '.';
        from += quoteIdent(part);
        if (dot == std::string::npos)
            break;
        at = dot + 1;
    }
    const std::string sql = "SELECT * FROM " + from;
    sqlite3_stmt *raw = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &raw, nullptr);
    const PreparedStatement st(raw);
    std::vector<sql::TableColumn> cols;
    for (int i = 0, n = st ? sqlite3_column_count(st.get()) : 0; i < n; ++i) {
        const char *decl = sqlite3_column_decltype(st.get(), i);
        cols.push_back({sqlite3_column_name(st.get(), i), decl ? decl : ""});
    }
    return cols;
}

// A statement text SQLite may run: exactly one statement, nothing after it but blanks.
bool onlyBlanks(const char *tail) { return !tail || sql::isBlank(tail); }

// The prepared statements of one adapted text that no statement object holds now: a screen
// opens the same texts again and again, and reset and rebound they run as prepared.
struct SpareStatements {
    static constexpr std::size_t kSets = 4;
    std::vector<std::vector<PreparedStatement>> sets;
};

class SqliteStatement final : public Statement {
public:
    SqliteStatement(std::shared_ptr<Shared> shared, std::shared_ptr<AdaptedText> adapted)
        : m_sh(std::move(shared)), m_adapted(std::move(adapted)), m_params(m_adapted->text.params),
          m_hidden(m_adapted->text.hiddenValues),
          m_block(m_adapted->text.block || m_adapted->text.statements.size() > 1),
          m_forUpdate(m_adapted->text.forUpdate), m_noWait(m_adapted->text.noWait)
    {
        if (auto *spare = static_cast<SpareStatements *>(m_adapted->driverState.get());
            spare && !spare->sets.empty()) {
            m_stmts = std::move(spare->sets.back());
            spare->sets.pop_back();
            if (!m_block && m_stmts.size() == 1)
                describe();
            return;
        }
        for (const std::string &s : m_adapted->text.statements) {
            const char *tail = nullptr;
            PreparedStatement st = m_sh->prepare(s, &tail);
            if (!onlyBlanks(tail))
                throw DatabaseError(QStringLiteral("ORA-00933: SQL command not properly ended"),
                                    SQLITE_ERROR);
            if (st)
                m_stmts.push_back(std::move(st));
        }
        if (!m_block && m_stmts.size() == 1)
            describe();
    }

    ~SqliteStatement() override
    {
        closeCursor();
        // kept for the next statement of the text, unless the text carries a secret or SQLite
        // had to prepare it again (the text may no longer fit the tables)
        if (m_stmts.empty() || !m_adapted->text.secrets.empty() ||
            !m_adapted->text.hiddenValues.empty() || m_sh->schemaChanged)
            return;
        if (!m_adapted->driverState)
            m_adapted->driverState = std::make_shared<SpareStatements>();
        auto &spare = *static_cast<SpareStatements *>(m_adapted->driverState.get());
        if (spare.sets.size() >= SpareStatements::kSets)
            return;
        for (const PreparedStatement &st : m_stmts) {
            sqlite3_reset(st.get());
            sqlite3_clear_bindings(st.get());
        }
        spare.sets.push_back(std::move(m_stmts));
    }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    const std::vector<std::string> &paramNames() const override { return m_params; }

    void bind(int index, const QVariant &value, TFieldType type) override
    {
        if (index < 0 || std::size_t(index) >= m_params.size())
            throw DatabaseError(QStringLiteral("Parameter index %1 out of range").arg(index),
                                SQLITE_RANGE);
        stop();
        const Bound v = convert(value, type);
        for (const PreparedStatement &st : m_stmts) {
            if (index + 1 > sqlite3_bind_parameter_count(st.get()))
                continue;
            if (bindTo(st.get(), index + 1, v) != SQLITE_OK)
                m_sh->fail(st.get());
        }
    }

    void execute() override
    {
        Call call(*m_sh);
        stop();
        m_wholeSince = {};
        m_changes = 0;
        if (m_stmts.empty())
            return;
        if (!m_block) {
            sqlite3_stmt *st = m_stmts.front().get();
            if (m_forUpdate)
                lockForUpdate();
            bindHidden(st);
            if (!sqlite3_stmt_readonly(st))
                m_sh->drainCursors(this);
            const int reprepared = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
            const int rc = sqlite3_step(st);
            if (sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0) != reprepared)
                schemaChangedUnder(st);
            if (rc == SQLITE_ROW) {
                openCursor();
            } else if (rc == SQLITE_DONE) {
                if (!sqlite3_stmt_readonly(st))
                    m_changes = sqlite3_changes64(m_sh->db);
            } else {
                m_sh->fail(st);
            }
            settleColumns(st);
            if (!m_rowPending)
                sqlite3_reset(st);
            return;
        }
        // A block is one statement: all of it or nothing. Its procedures may write.
        m_sh->drainCursors(this);
        Savepoint block(*m_sh, "oracle_block");
        for (const PreparedStatement &owned : m_stmts) {
            sqlite3_stmt *st = owned.get();
            bindHidden(st);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                m_sh->fail(st);
            if (!sqlite3_stmt_readonly(st))
                m_changes += sqlite3_changes64(m_sh->db);
            sqlite3_reset(st);
        }
        block.release();
    }

    const std::vector<FieldDef> &columns() const override { return m_columns; }

    bool fetch(RowBatch &batch, int maxRows) override
    {
        Call call(*m_sh, m_wholeSince);
        batch.columns = int(m_columns.size());
        m_rowLimit = batch.limit;
        if (m_spill)
            return fetchSpill(batch, maxRows);
        if (!m_rowPending)
            return false;
        readRows(batch, maxRows);
        return m_rowPending;
    }

    // Reads what is left of the cursor into memory and closes the cursor.
    void drain()
    {
        if (!m_rowPending || m_spill)
            return;
        auto spill = std::make_unique<RowBatch>();
        spill->columns = int(m_columns.size());
        spill->limit = m_rowLimit;
        try {
            while (m_rowPending)
                readRows(*spill, 4096);
        } catch (const RowMemoryError &e) {
            // the reader gets the rows that fitted, then the error, as from its own fetch
            m_spillError = e.message();
            closeCursor();
            sqlite3_reset(m_stmts.front().get());
        }
        m_spill = std::move(spill);
        m_spillRow = 0;
    }

    long long rowsAffected() const override { return m_changes; }

    void readAhead() override
    {
        if (m_rowPending && m_wholeSince == std::chrono::steady_clock::time_point{})
            m_wholeSince = std::chrono::steady_clock::now();
    }

private:
    std::chrono::steady_clock::time_point m_wholeSince{};

    void readRows(RowBatch &batch, int maxRows)
    {
        sqlite3_stmt *st = m_stmts.front().get();
        const int nc = int(m_columns.size());
        int n = 0;
        int rc = SQLITE_ROW;
        while (n < maxRows) {
            batch.beginRow();
            // One call into the statement per column: the sqlite3_value_* readers skip the
            // statement's entry and exit work that each sqlite3_column_* call repeats. The
            // connection has no mutex (NOMUTEX), so the column's value needs none either.
            for (int c = 0; c < nc; ++c) {
                sqlite3_value *v = sqlite3_column_value(st, c);
                switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER:
                    batch.putInt(sqlite3_value_int64(v));
                    break;
                case SQLITE_FLOAT:
                {
                    const double d = sqlite3_value_double(v);
                    if (!std::isfinite(d))  // past the doubles: PostgreSQL's error too
                        overflowed(st);
                    batch.putFloat(d);
                }
                    break;
                case SQLITE_TEXT: {
                    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
                    const int len = sqlite3_value_bytes(v);
                    if (len <= 0)  // Oracle: the empty text is NULL
                        batch.putNull();
                    else if (p)
                        batch.putText(p, std::size_t(len));
                    else  // SQLite ran out of memory ending the text
                        throw RowMemoryError(std::string(
                            "ORA-04030: out of process memory when trying to read a text"));
                    break;
                }
                case SQLITE_BLOB: {
                    const auto *p = static_cast<const char *>(sqlite3_value_blob(v));
                    const int len = sqlite3_value_bytes(v);
                    batch.putBlob(p, std::size_t(len));
                    break;
                }
                default:
                    batch.putNull();
                    break;
                }
            }
            batch.endRow();
            ++n;
            rc = sqlite3_step(st);
            if (rc != SQLITE_ROW)
                break;
        }
        if (rc != SQLITE_ROW) {
            closeCursor();
            if (rc != SQLITE_DONE)
                m_sh->fail(st);
            sqlite3_reset(st);
        }
    }

    [[noreturn]] void overflowed(sqlite3_stmt *st)
    {
        closeCursor();
        sqlite3_reset(st);
        throw DatabaseError(std::string("ORA-01426: numeric overflow"));
    }

    bool fetchSpill(RowBatch &batch, int maxRows)
    {
        const RowBatch &sp = *m_spill;
        const int n = std::max(0, std::min(maxRows, sp.rows - m_spillRow));
        batch.appendRows(sp, m_spillRow, n);
        m_spillRow += n;
        if (m_spillRow >= sp.rows) {
            m_spill.reset();
            if (m_spillError)
                throw RowMemoryError(*std::exchange(m_spillError, std::nullopt));
            return false;
        }
        return true;
    }

    void openCursor()
    {
        m_rowPending = true;
        m_sh->cursors.push_back(this);
    }

    void closeCursor()
    {
        if (!m_rowPending)
            return;
        m_rowPending = false;
        auto &c = m_sh->cursors;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }

    void stop()
    {
        closeCursor();
        m_spill.reset();
        m_spillError.reset();
        for (const PreparedStatement &st : m_stmts)
            if (sqlite3_stmt_busy(st.get()))
                sqlite3_reset(st.get());
    }

    // SELECT ... FOR UPDATE: the rows stay locked until commit or rollback, as on Oracle. SQLite
    // locks the whole database for writing, so a transaction is begun when none is open and the
    // write lock taken at once; NOWAIT gives up without waiting for another writer.
    void lockForUpdate()
    {
        if (!sqlite3_get_autocommit(m_sh->db))
            return;
        m_sh->drainCursors(this);
        if (m_noWait)
            sqlite3_busy_timeout(m_sh->db, 0);
        try {
            m_sh->exec("BEGIN IMMEDIATE");
        } catch (...) {
            if (m_noWait)
                sqlite3_busy_timeout(m_sh->db, kBusyTimeoutMs);
            throw;
        }
        if (m_noWait)
            sqlite3_busy_timeout(m_sh->db, kBusyTimeoutMs);
    }

    void bindHidden(sqlite3_stmt *st)
    {
        for (std::size_t h = 0; h < m_hidden.size(); ++h) {
            const int idx = int(m_params.size() + 1 + h);
            if (idx <= sqlite3_bind_parameter_count(st))
                sqlite3_bind_text64(st, idx, m_hidden[h].data(), m_hidden[h].size(),
                                    SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    }

    // SQLite prepared the statement again for a changed schema: its columns are described anew
    // and the connection's adapted texts go.
    void schemaChangedUnder(sqlite3_stmt *st)
    {
        m_sh->schemaChanged = true;
        if (m_block || m_stmts.size() != 1 || !sqlite3_column_count(st))
            return;
        m_columns.clear();
        describe(false);
    }

    // Plain columns by their declared types; expressions by what the select list says of them.
    // Names as the query writes them.
    void describe(bool hintsKnown = true)
    {
        sqlite3_stmt *st = m_stmts.front().get();
        const int n = sqlite3_column_count(st);
        if (n == 0)
            return;
        std::optional<std::vector<sql::ResultColumn>> fresh;
        if (!hintsKnown)
            fresh = sql::inferColumns(m_adapted->text, [db = m_sh->db](const std::string &table) {
                return tableColumns(db, table);
            });
        else if (!m_adapted->columns)
            m_adapted->columns =
                sql::inferColumns(m_adapted->text, [db = m_sh->db](const std::string &table) {
                    return tableColumns(db, table);
                });
        const std::vector<sql::ResultColumn> &hints = fresh ? *fresh : *m_adapted->columns;
        const bool useHints = hints.size() == std::size_t(n);
        for (int i = 0; i < n; ++i) {
            FieldDef fd;
            const sql::ResultColumn *hint = useHints ? &hints[std::size_t(i)] : nullptr;
            fd.name =
                hint && !hint->name.empty() ? hint->name : oracleName(sqlite3_column_name(st, i));
            sql::ColumnType t;
            if (const char *decl = sqlite3_column_decltype(st, i))
                t = sql::columnTypeFromDecl(decl);
            else if (hint)
                t = hint->type;
            std::tie(fd.type, fd.size) = fieldType(t);
            m_columns.push_back(std::move(fd));
        }
    }

    // Columns nothing could type take the storage class of the first row.
    void settleColumns(sqlite3_stmt *st)
    {
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            FieldDef &fd = m_columns[i];
            if (fd.type != ftUnknown)
                continue;
            const int c = int(i);
            switch (m_rowPending ? sqlite3_column_type(st, c) : SQLITE_NULL) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 v = sqlite3_column_int64(st, c);
                fd.type = (v >= INT32_MIN && v <= INT32_MAX) ? ftInteger : ftLargeint;
                break;
            }
            case SQLITE_FLOAT:
                fd.type = ftFloat;
                break;
            case SQLITE_BLOB:
                fd.type = ftBlob;
                break;
            case SQLITE_TEXT: {
                const std::string_view s(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                         std::size_t(sqlite3_column_bytes(st, c)));
                if (datetext::isStoredForm(s)) {
                    fd.type = ftDateTime;
                } else {
                    fd.type = ftString;
                    fd.size = std::max<int>(255, int(s.size()));
                }
                break;
            }
            default:
                fd.type = ftString;
                fd.size = 255;
            }
        }
    }

    std::shared_ptr<Shared> m_sh;
    std::shared_ptr<AdaptedText> m_adapted;
    std::vector<PreparedStatement> m_stmts;
    const std::vector<std::string> &m_params;
    const std::vector<std::string> &m_hidden;
    bool m_block = false;
    bool m_forUpdate = false;
    bool m_noWait = false;
    std::vector<FieldDef> m_columns;
    bool m_rowPending = false;  // the cursor is open with a row read and not yet delivered
    std::unique_ptr<RowBatch> m_spill;
    int m_spillRow = 0;
    std::optional<QString> m_spillError;
    std::size_t m_rowLimit = defaultRowMemoryLimit;
    long long m_changes = 0;
};

void Shared::drainCursors(const SqliteStatement *except)
{
    const auto open = cursors;
    for (SqliteStatement *st : open)
        if (st != except)
            st->drain();
}

class SqliteConnection final : public Connection {
public:
    SqliteConnection(std::shared_ptr<Shared> shared, sql::AdaptOptions options)
        : m_sh(std::move(shared)), m_options(std::move(options))
    {
        m_options.tables = [db = m_sh->db](const std::string &table) {
            return tableColumns(db, table);
        };
    }
    // SQLite allows nothing on a connection from inside its progress handler.
    void notWhileWaiting() const
    {
        if (m_sh->inCall && insideWaitHook())
            refuseWhileWaiting();
    }

    // Closed while a statement runs (from the window that waits for it): the statement stops.
    ~SqliteConnection() override
    {
        if (m_sh->inCall)
            sqlite3_interrupt(m_sh->db);
    }
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // A text adapted before is not checked against the schema again: its prepared statement
    // notices a change when it runs (SQLite prepares it again), and the cache goes then. Only a
    // text adapted anew reads the schema first.
    std::unique_ptr<Statement> prepare(std::string_view oracleSql) override
    {
        notWhileWaiting();
        if (m_sh->schemaChanged) {
            m_cache.clear();
            m_sh->schemaChanged = false;
        }
        std::shared_ptr<AdaptedText> adapted = m_cache.find(oracleSql);
        if (!adapted) {
            const auto version = schemaVersion();
            if (version != m_cachedVersion) {
                m_cache.clear();
                m_cachedVersion = version;
                // SQLite notices another connection's schema change only when a statement runs;
                // until then a new statement would still be prepared on the tables as they were.
                sqlite3_exec(m_sh->db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr,
                             nullptr);
            }
            sql::SqliteText text = sql::adaptOracleToSqlite(oracleSql, m_options);
            adapted = version.first >= 0 && version.second >= 0
                          ? m_cache.insert(oracleSql, std::move(text))
                          : std::make_shared<AdaptedText>(std::move(text));
            if (!adapted->text.error.empty())
                throw DatabaseError(adapted->text.error, SQLITE_ERROR);
        }
        return std::make_unique<SqliteStatement>(m_sh, std::move(adapted));
    }

    // A cursor still open holds its snapshot; a transaction that began on it could not write
    // once another connection has committed (SQLITE_BUSY_SNAPSHOT).
    void begin() override
    {
        m_sh->drainCursors();
        m_sh->exec("BEGIN IMMEDIATE");
    }
    void commit() override { m_sh->exec("COMMIT"); }
    void rollback() override
    {
        if (sqlite3_get_autocommit(m_sh->db))
            return;  // nothing to take back (SQLite may have done it when it stopped a write)
        m_sh->drainCursors();
        m_sh->exec("ROLLBACK");
    }
    bool inTransaction() const override { return sqlite3_get_autocommit(m_sh->db) == 0; }
    void savepoint(const std::string &name) override
    {
        if (sqlite3_get_autocommit(m_sh->db))
            m_sh->drainCursors();
        m_sh->exec(("SAVEPOINT " + quoteIdent(name)).c_str());
    }
    void releaseSavepoint(const std::string &name) override
    {
        m_sh->exec(("RELEASE SAVEPOINT " + quoteIdent(name)).c_str());
    }
    void rollbackToSavepoint(const std::string &name) override
    {
        m_sh->drainCursors();
        m_sh->exec(("ROLLBACK TO SAVEPOINT " + quoteIdent(name)).c_str());
    }

private:
    // What an adapted text depends on (the tables and their columns, in this file or in the
    // connection's temporary schema) changes with either schema's version.
    std::pair<int, int> schemaVersion()
    {
        if (!m_mainVersion) {
            m_mainVersion = m_sh->prepare("PRAGMA main.schema_version");
            m_tempVersion = m_sh->prepare("PRAGMA temp.schema_version");
        }
        const auto read = [](sqlite3_stmt *st) {
            const int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
            sqlite3_reset(st);
            return v;
        };
        return {read(m_mainVersion.get()), read(m_tempVersion.get())};
    }

    std::shared_ptr<Shared> m_sh;
    sql::AdaptOptions m_options;
    AdaptCache m_cache;
    std::pair<int, int> m_cachedVersion{-1, -1};
    PreparedStatement m_mainVersion, m_tempVersion;
};

constexpr int maxValueBytes = 16 * 1024 * 1024;

// The file must already be an SQLite database: opening creates nothing and changes nothing.
void requireDatabaseFile(const QString &path)
{
    const QFileInfo info(path);
    QString problem;
    if (!info.exists())
        problem = QStringLiteral("the file does not exist");
    else if (!info.isFile())
        problem = QStringLiteral("it is not a file");
    else if (info.size() == 0)
        problem = QStringLiteral("the file is empty");
    else {
        QFile file(path);
        static constexpr char magic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
        if (!file.open(QIODevice::ReadOnly))
            problem = QStringLiteral("the file cannot be read");
        else if (file.read(16) != QByteArray(magic, sizeof magic))
            problem = QStringLiteral("the file is not a database");
    }
    if (!problem.isEmpty())
        throw DatabaseError(
            QStringLiteral(
                "ORA-12154: TNS:could not resolve the connect identifier specified (%1: %2)")
                .arg(path, problem),
            SQLITE_CANTOPEN);
}

// A database in write-ahead-log mode needs its shared-memory file beside it; in a folder
// nobody may write, it is read as it stands.
bool readAsItStands(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    const bool wal = header.size() == 20 && header[18] == 2 && header[19] == 2;
    return wal && !QFileInfo(QFileInfo(path).absolutePath()).isWritable() &&
           !QFileInfo::exists(path + "-shm");
}

QByteArray fileUri(const QString &path, const char *query)
{
    return "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath()).toPercentEncoding("/") +
           query;
}

// The extension to load, its entry point and the function that logs a user on come from the
// parameters: the engine knows no database of its own.
void loadExtension(Shared &sh, const QStringList &params)
{
    const QString path = paramValue(params, "SQLITE EXTENSION").trimmed();
    if (path.isEmpty() || path.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return;
    const QByteArray entry = paramValue(params, "SQLITE EXTENSION ENTRY").trimmed().toUtf8();
    sqlite3_db_config(sh.db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *err = nullptr;
    const int rc = sqlite3_load_extension(sh.db, QFile::encodeName(path).constData(),
                                          entry.isEmpty() ? nullptr : entry.constData(), &err);
    sqlite3_db_config(sh.db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        throw DatabaseError(
            QStringLiteral("ORA-00600: internal error code, arguments: [cannot load the database "
                           "extension %1], [%2]")
                .arg(path, msg),
            rc);
    }
}

void logon(Shared &sh, const QStringList &params)
{
    const QString function = paramValue(params, "LOGON FUNCTION").trimmed();
    if (function.isEmpty())
        return;
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*$"));
    if (!plainName.match(function).hasMatch())
        throw DatabaseError(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(function),
                            SQLITE_ERROR);
    const QString user = paramValue(params, "USER NAME").trimmed();
    const PreparedStatement st = sh.prepare("SELECT " + function.toStdString() + "(?1, ?2)");
    const QByteArray u = user.toUtf8(), p = paramValue(params, "PASSWORD").toUtf8();
    bindTo(st.get(), 1, Bound::text(u));
    bindTo(st.get(), 2, Bound::text(p));
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        sh.fail(st.get());
}

// SCHEMAS: the Oracle schemas whose objects the database holds as "schema__name".
sql::AdaptOptions adaptOptions(const QStringList &params, const QString &user)
{
    sql::AdaptOptions options;
    for (const QString &schema :
         paramValue(params, "SCHEMAS").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString s = schema.trimmed();
        if (!s.isEmpty())
            options.schemas.push_back(s.toStdString());
    }
    options.user = user.toUpper().toStdString();
    return options;
}

}  // namespace

std::unique_ptr<Connection> openSqlite(const QStringList &params)
{
    auto sh = std::make_shared<Shared>();
    const QString path = paramValue(params, "SERVER NAME").trimmed();
    if (path.isEmpty())
        throw DatabaseError(
            std::string(
                "ORA-12162: TNS:net service name is incorrectly specified (SERVER NAME is empty)"),
            SQLITE_CANTOPEN);
    requireDatabaseFile(path);
    const bool readOnly = paramValue(params, "OPEN MODE")
                              .trimmed()
                              .compare(QLatin1String("READ ONLY"), Qt::CaseInsensitive) == 0;
    const bool asItStands = readAsItStands(path);
    const int flags = (readOnly || asItStands ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_NOMUTEX | (asItStands ? SQLITE_OPEN_URI : 0);
    const QByteArray name = asItStands ? fileUri(path, "?immutable=1") : QFile::encodeName(path);
    const int rc = sqlite3_open_v2(name.constData(), &sh->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sh->db ? sqlite3_errmsg(sh->db) : sqlite3_errstr(rc));
        throw DatabaseError(
            QStringLiteral(
                "ORA-12154: TNS:could not resolve the connect identifier specified (%1: %2)")
                .arg(path, msg),
            rc);
    }
    sh->schemas = engine::sqlite::SchemaNames(paramValue(params, "SCHEMAS").toStdString());
    sqlite3_extended_result_codes(sh->db, 1);
    sqlite3_db_config(sh->db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(sh->db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(sh->db, kBusyTimeoutMs);
    sh->limit = statementTimeLimit(params);
    sqlite3_progress_handler(sh->db, 4096, progress, sh.get());
    // No text or blob, stored or computed, grows past this: a function asked for a billion
    // characters fails at once instead of eating the memory.
    sqlite3_limit(sh->db, SQLITE_LIMIT_LENGTH, maxValueBytes);
    // Nothing here writes to the file: the journal mode is the database's own.
    sh->exec("PRAGMA foreign_keys = ON");
    sh->exec("PRAGMA case_sensitive_like = ON");
    // A damaged file that passed the header check fails here, before anything else.
    try {
        sh->exec("PRAGMA schema_version");
    } catch (const DatabaseError &e) {
        throw DatabaseError(
            QStringLiteral(
                "ORA-12154: TNS:could not resolve the connect identifier specified (%1: %2)")
                .arg(path, e.message()),
            e.code());
    }
    if (engine::sqlite::registerOracleFunctions(sh->db) != SQLITE_OK ||
        engine::sqlite::registerAdapterFunctions(sh->db) != SQLITE_OK)
        sh->fail();
    loadExtension(*sh, params);
    logon(*sh, params);
    return std::make_unique<SqliteConnection>(
        std::move(sh), adaptOptions(params, paramValue(params, "USER NAME").trimmed()));
}

}  // namespace engine::driver
