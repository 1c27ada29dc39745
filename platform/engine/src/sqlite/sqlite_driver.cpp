// The SQLite driver: Oracle-dialect text adapted to SQLite, run through the sqlite3 C API.

#include "adapter_functions.h"
#include "driver.h"
#include "oracle_functions.h"
#include "oracle_sqlite.h"
#include "sqltokens.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTime>

#include <sqlite3.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine::driver {

namespace {

// What the statements of a connection share with it; outlives the connection object while a
// statement still holds it (sqlite3_close_v2 waits for the last statement).
class SqliteStatement;

struct Shared {
    sqlite3 *db = nullptr;
    std::vector<QString> secrets;
    // Statements whose cursor is still open on the database.
    std::vector<SqliteStatement *> cursors;

    // An open cursor keeps the rows as they were when it opened, as Oracle's do: before the
    // connection changes anything, the other cursors read their remaining rows into memory.
    void drainCursors(const SqliteStatement *except = nullptr);

    ~Shared()
    {
        if (db)
            sqlite3_close_v2(db);
    }

    void addSecret(const QString &s)
    {
        if (!s.isEmpty() && std::find(secrets.begin(), secrets.end(), s) == secrets.end())
            secrets.push_back(s);
    }

    QString scrub(QString message) const
    {
        for (const QString &s : secrets)
            message.replace(s, QStringLiteral("********"), Qt::CaseInsensitive);
        return message;
    }

    [[noreturn]] void fail(int code, const char *message) const
    {
        throw DatabaseError(scrub(QString::fromUtf8(message ? message : "unknown SQLite error")), code);
    }

    [[noreturn]] void failLast() const { fail(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); }

    void exec(const char *sql) const
    {
        char *err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
            sqlite3_free(err);
            throw DatabaseError(scrub(msg), sqlite3_extended_errcode(db));
        }
    }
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

bool looksLikeIsoDate(std::string_view s)
{
    if (s.size() != 19)
        return false;
    static constexpr char pattern[] = "dddd-dd-dd dd:dd:dd";
    for (std::size_t i = 0; i < 19; ++i) {
        if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != pattern[i])
            return false;
    }
    return true;
}

QByteArray isoText(const QDate &d, const QTime &t)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    return QByteArray(buf);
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
        return sqlite3_bind_text64(st, idx, v.bytes.constData(), sqlite3_uint64(v.bytes.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    case Bound::Kind::Blob:
        return sqlite3_bind_blob64(st, idx, v.bytes.constData(), sqlite3_uint64(v.bytes.size()), SQLITE_TRANSIENT);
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
        const std::string part = table.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        if (!from.empty())
            from += '.';
        from += quoteIdent(part);
        if (dot == std::string::npos)
            break;
        at = dot + 1;
    }
    const std::string sql = "SELECT * FROM " + from;
    sqlite3_stmt *st = nullptr;
    std::vector<sql::TableColumn> cols;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) == SQLITE_OK && st) {
        for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
            const char *decl = sqlite3_column_decltype(st, i);
            cols.push_back({sqlite3_column_name(st, i), decl ? decl : ""});
        }
    }
    sqlite3_finalize(st);
    return cols;
}

// A statement text SQLite may run: exactly one statement, nothing after it but blanks.
bool onlyBlanks(const char *tail)
{
    return !tail || sql::isBlank(tail);
}

class SqliteStatement final : public Statement {
public:
    SqliteStatement(std::shared_ptr<Shared> shared, sql::SqliteText text)
        : m_sh(std::move(shared)), m_params(std::move(text.params)), m_hidden(std::move(text.hiddenValues)),
          m_block(text.block || text.statements.size() > 1), m_forUpdate(text.forUpdate), m_noWait(text.noWait)
    {
        for (const std::string &s : text.statements) {
            sqlite3_stmt *st = nullptr;
            const char *tail = nullptr;
            const int rc = sqlite3_prepare_v3(m_sh->db, s.data(), int(s.size()), 0, &st, &tail);
            if (rc == SQLITE_OK && !onlyBlanks(tail)) {
                sqlite3_finalize(st);
                finalizeAll();
                throw DatabaseError(QStringLiteral("ORA-00933: SQL command not properly ended"), SQLITE_ERROR);
            }
            if (rc != SQLITE_OK) {
                const QString msg = QString::fromUtf8(sqlite3_errmsg(m_sh->db));
                const int code = sqlite3_extended_errcode(m_sh->db);
                sqlite3_finalize(st);
                finalizeAll();
                throw DatabaseError(m_sh->scrub(msg), code);
            }
            if (st)
                m_stmts.push_back(st);
        }
        if (!m_block && m_stmts.size() == 1)
            describe(text);
    }

    ~SqliteStatement() override
    {
        closeCursor();
        finalizeAll();
    }

    const std::vector<std::string> &paramNames() const override { return m_params; }

    void bind(int index, const QVariant &value, TFieldType type) override
    {
        if (index < 0 || std::size_t(index) >= m_params.size())
            throw DatabaseError(QStringLiteral("Parameter index %1 out of range").arg(index), SQLITE_RANGE);
        stop();
        const Bound v = convert(value, type);
        for (sqlite3_stmt *st : m_stmts) {
            if (index + 1 > sqlite3_bind_parameter_count(st))
                continue;
            const int rc = bindTo(st, index + 1, v);
            if (rc != SQLITE_OK)
                m_sh->failLast();
        }
    }

    void execute() override
    {
        stop();
        m_changes = 0;
        if (m_stmts.empty())
            return;
        if (!m_block) {
            sqlite3_stmt *st = m_stmts.front();
            if (m_forUpdate)
                lockForUpdate();
            bindHidden(st);
            if (!sqlite3_stmt_readonly(st))
                m_sh->drainCursors(this);
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                openCursor();
            } else if (rc == SQLITE_DONE) {
                if (!sqlite3_stmt_readonly(st))
                    m_changes = sqlite3_changes64(m_sh->db);
            } else {
                failStep(st);
            }
            settleColumns(st);
            if (!m_rowPending)
                sqlite3_reset(st);
            return;
        }
        // A block is one statement: all of it or nothing. Its procedures may write.
        m_sh->drainCursors(this);
        m_sh->exec("SAVEPOINT vexal_block");
        for (sqlite3_stmt *st : m_stmts) {
            bindHidden(st);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE) {
                const QString msg = QString::fromUtf8(sqlite3_errmsg(m_sh->db));
                const int code = sqlite3_extended_errcode(m_sh->db);
                sqlite3_reset(st);
                try {
                    m_sh->exec("ROLLBACK TO vexal_block");
                    m_sh->exec("RELEASE vexal_block");
                } catch (const DatabaseError &) {
                }
                throw DatabaseError(m_sh->scrub(msg), code);
            }
            if (!sqlite3_stmt_readonly(st))
                m_changes += sqlite3_changes64(m_sh->db);
            sqlite3_reset(st);
        }
        m_sh->exec("RELEASE vexal_block");
    }

    const std::vector<FieldDef> &columns() const override { return m_columns; }

    bool fetch(RowBatch &batch, int maxRows) override
    {
        batch.columns = int(m_columns.size());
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
        while (m_rowPending)
            readRows(*spill, 4096);
        m_spill = std::move(spill);
        m_spillRow = 0;
    }

    long long rowsAffected() const override { return m_changes; }

private:
    void readRows(RowBatch &batch, int maxRows)
    {
        sqlite3_stmt *st = m_stmts.front();
        const int nc = int(m_columns.size());
        const std::size_t want = std::size_t(std::max(maxRows, 0));
        batch.cells.reserve(batch.cells.size() + want * std::size_t(nc));
        // Growing the arena by doubling would copy it again and again: reserve what rows of
        // this query have needed so far.
        const std::size_t arenaStart = batch.arena.size();
        batch.arena.reserve(arenaStart + std::size_t(double(want) * m_bytesPerRow * 1.15) + 256);
        int n = 0;
        while (n < maxRows) {
            for (int c = 0; c < nc; ++c) {
                Cell cell;
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    cell.kind = CellKind::Int;
                    cell.i = sqlite3_column_int64(st, c);
                    break;
                case SQLITE_FLOAT:
                    cell.kind = CellKind::Float;
                    cell.d = sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT: {
                    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                    const int len = sqlite3_column_bytes(st, c);
                    if (len > 0) {  // Oracle: the empty text is NULL
                        cell.kind = CellKind::Text;
                        cell.off = batch.arena.size();
                        cell.len = std::uint32_t(len);
                        batch.arena.append(p, std::size_t(len));
                    }
                    break;
                }
                case SQLITE_BLOB: {
                    const auto *p = static_cast<const char *>(sqlite3_column_blob(st, c));
                    const int len = sqlite3_column_bytes(st, c);
                    cell.kind = CellKind::Blob;
                    cell.off = batch.arena.size();
                    cell.len = std::uint32_t(len);
                    if (len > 0)
                        batch.arena.append(p, std::size_t(len));
                    break;
                }
                default:
                    break;
                }
                batch.cells.push_back(cell);
            }
            ++n;
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW)
                continue;
            closeCursor();
            if (rc != SQLITE_DONE) {
                batch.rows += n;
                failStep(st);
            }
            sqlite3_reset(st);
            break;
        }
        batch.rows += n;
        if (n > 0)
            m_bytesPerRow = std::max(m_bytesPerRow, double(batch.arena.size() - arenaStart) / n);
    }

    bool fetchSpill(RowBatch &batch, int maxRows)
    {
        const RowBatch &sp = *m_spill;
        const int nc = int(m_columns.size());
        const int n = std::min(maxRows, sp.rows - m_spillRow);
        batch.cells.reserve(batch.cells.size() + std::size_t(std::max(n, 0)) * std::size_t(nc));
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < nc; ++c) {
                Cell cell = sp.at(m_spillRow + r, c);
                if (cell.kind == CellKind::Text || cell.kind == CellKind::Blob) {
                    const std::string_view bytes = sp.bytes(cell);
                    cell.off = batch.arena.size();
                    batch.arena.append(bytes.data(), bytes.size());
                }
                batch.cells.push_back(cell);
            }
        }
        batch.rows += std::max(n, 0);
        m_spillRow += std::max(n, 0);
        if (m_spillRow >= sp.rows) {
            m_spill.reset();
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

    void finalizeAll()
    {
        for (sqlite3_stmt *st : m_stmts)
            sqlite3_finalize(st);
        m_stmts.clear();
    }

    void stop()
    {
        closeCursor();
        m_spill.reset();
        for (sqlite3_stmt *st : m_stmts)
            if (sqlite3_stmt_busy(st))
                sqlite3_reset(st);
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
                sqlite3_bind_text64(st, idx, m_hidden[h].data(), m_hidden[h].size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    }

    [[noreturn]] void failStep(sqlite3_stmt *st)
    {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_sh->db));
        const int code = sqlite3_extended_errcode(m_sh->db);
        sqlite3_reset(st);
        throw DatabaseError(m_sh->scrub(msg), code);
    }

    // Plain columns by their declared types; expressions by what the select list says of them.
    // Names as the query writes them.
    void describe(const sql::SqliteText &text)
    {
        sqlite3_stmt *st = m_stmts.front();
        const int n = sqlite3_column_count(st);
        if (n == 0)
            return;
        std::vector<sql::ResultColumn> hints =
            sql::inferColumns(text, [db = m_sh->db](const std::string &table) { return tableColumns(db, table); });
        if (hints.size() != std::size_t(n))
            hints.clear();
        for (int i = 0; i < n; ++i) {
            FieldDef fd;
            const sql::ResultColumn *hint = hints.empty() ? nullptr : &hints[std::size_t(i)];
            fd.name = hint && !hint->name.empty() ? hint->name : oracleName(sqlite3_column_name(st, i));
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
                if (looksLikeIsoDate(s)) {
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
    std::vector<sqlite3_stmt *> m_stmts;
    std::vector<std::string> m_params;
    std::vector<std::string> m_hidden;
    bool m_block = false;
    bool m_forUpdate = false;
    bool m_noWait = false;
    std::vector<FieldDef> m_columns;
    bool m_rowPending = false;  // the cursor is open with a row read and not yet delivered
    std::unique_ptr<RowBatch> m_spill;
    int m_spillRow = 0;
    double m_bytesPerRow = 16;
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
        m_options.tables = [db = m_sh->db](const std::string &table) { return tableColumns(db, table); };
    }

    std::unique_ptr<Statement> prepare(std::string_view oracleSql) override
    {
        sql::SqliteText text = sql::adaptOracleToSqlite(oracleSql, m_options);
        for (const std::string &s : text.secrets)
            m_sh->addSecret(QString::fromStdString(s));
        if (!text.error.empty())
            throw DatabaseError(text.error, SQLITE_ERROR);
        return std::make_unique<SqliteStatement>(m_sh, std::move(text));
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
    std::shared_ptr<Shared> m_sh;
    sql::AdaptOptions m_options;
};

QString paramValue(const QStringList &params, const char *name)
{
    for (const QString &line : params) {
        const auto eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

QString besideEngine(const char *file)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&openSqlite), &info) == 0 || !info.dli_fname)
        return {};
    const QString path = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QLatin1Char('/')
                         + QLatin1String(file);
    return QFileInfo::exists(path) ? path : QString();
}

void loadExtension(Shared &sh, const QStringList &params)
{
    QString path = paramValue(params, "SQLITE EXTENSION").trimmed();
    if (path.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return;  // a plain SQLite database, without the ERP's objects
    if (path.isEmpty())
        path = qEnvironmentVariable("VEXAL_SQLITE_EXTENSION").trimmed();
    if (path.isEmpty())
        path = besideEngine("libvexal_erpdb_sqlite.so");
    if (path.isEmpty())
        return;
    sqlite3_db_config(sh.db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *err = nullptr;
    const int rc = sqlite3_load_extension(sh.db, QFile::encodeName(path).constData(), "sqlite3_vexal_erpdb_init", &err);
    sqlite3_db_config(sh.db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        throw DatabaseError(sh.scrub(QStringLiteral("Cannot load the database extension %1: %2").arg(path, msg)), rc);
    }
}

bool hasFunction(Shared &sh, const char *name)
{
    sqlite3_stmt *st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(sh.db, "SELECT 1 FROM pragma_function_list WHERE name = ?1", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

void logon(Shared &sh, const QString &user, const QString &password)
{
    if (user.isEmpty() || !hasFunction(sh, "logon"))
        return;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(sh.db, "SELECT logon(?1, ?2)", -1, &st, nullptr) != SQLITE_OK)
        sh.failLast();
    const QByteArray u = user.toUtf8(), p = password.toUtf8();
    sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    if (p.isEmpty())
        sqlite3_bind_null(st, 2);
    else
        sqlite3_bind_text(st, 2, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(sh.db));
        const int code = sqlite3_extended_errcode(sh.db);
        sqlite3_finalize(st);
        throw DatabaseError(sh.scrub(msg), code);
    }
    sqlite3_finalize(st);
}

// SCHEMAS: the Oracle schemas whose objects the database holds as "schema__name".
sql::AdaptOptions adaptOptions(const QStringList &params, const QString &user)
{
    sql::AdaptOptions options;
    for (const QString &schema : paramValue(params, "SCHEMAS").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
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
    const QString password = paramValue(params, "PASSWORD");
    sh->addSecret(password);
    const QString path = paramValue(params, "SERVER NAME").trimmed();
    if (path.isEmpty())
        throw DatabaseError(QStringLiteral("No database file given (SERVER NAME)"));
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &sh->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sh->db ? sqlite3_errmsg(sh->db) : sqlite3_errstr(rc));
        const int code = sh->db ? sqlite3_extended_errcode(sh->db) : rc;
        throw DatabaseError(sh->scrub(QStringLiteral("Cannot open the database %1: %2").arg(path, msg)), code);
    }
    sqlite3_extended_result_codes(sh->db, 1);
    sqlite3_db_config(sh->db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(sh->db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(sh->db, kBusyTimeoutMs);
    sh->exec("PRAGMA foreign_keys = ON");
    sh->exec("PRAGMA journal_mode = WAL");
    sh->exec("PRAGMA case_sensitive_like = ON");
    if (engine::sqlite::registerOracleFunctions(sh->db) != SQLITE_OK
        || engine::sqlite::registerAdapterFunctions(sh->db) != SQLITE_OK)
        sh->failLast();
    loadExtension(*sh, params);
    const QString user = paramValue(params, "USER NAME").trimmed();
    logon(*sh, user, password);
    return std::make_unique<SqliteConnection>(std::move(sh), adaptOptions(params, user));
}

}  // namespace engine::driver
