// The PostgreSQL driver: Oracle-dialect text adapted to PostgreSQL, run through libpq.
// Rows come lazily through a cursor; a statement inside a transaction runs behind a savepoint,
// so that its failure leaves the transaction usable, as Oracle's does.

#include "adaptcache.h"
#include "driver.h"
#include "oracle_compat.h"
#include "oracle_sqlite.h"
#include "pg_errors.h"
#include "wait.h"

#include <QByteArray>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

namespace engine::driver {

namespace {

constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
              kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
              kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700;

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string quoteIdent(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// How a column's text is kept in a cell.
enum class Read : std::uint8_t { Int, Bool, Float, Text, Date, Blob };

struct Column {
    Read read = Read::Text;
};

class PgStatement;

struct Shared {
    PGconn *conn = nullptr;
    bool userTxn = false;           // a transaction the engine began
    bool readTxn = false;           // one this driver began for cursors outside any
    std::string implicitSavepoint;  // a savepoint that began the transaction it lives in
    std::vector<PgStatement *> cursors;
    // A cursor whose next FETCH is on the way: its rows come in before anything else is sent.
    PgStatement *ahead = nullptr;
    unsigned serial = 0;
    std::vector<std::string> schemas;                             // lower case
    bool compatSchema = false;  // the database holds this build's vexal_compat
    std::map<std::string, std::vector<sql::TableColumn>> tables;  // declared columns, by name asked

    std::vector<sql::TableColumn> tableColumns(const std::string &name);

    Shared() = default;
    Shared(const Shared &) = delete;
    Shared &operator=(const Shared &) = delete;
    ~Shared()
    {
        if (conn) {
            // a statement still at work on the server stops with us, not when it is done
            if (PQtransactionStatus(conn) == PQTRANS_ACTIVE)
                cancel();
            PQfinish(conn);
        }
    }

    // A command is on its way and the wait hook runs: nothing else may use the connection.
    bool inFlight = false;
    std::chrono::milliseconds limit{0};  // the server's statement_timeout

    void cancel() const
    {
        if (PGcancel *c = PQgetCancel(conn)) {
            char why[256];
            PQcancel(c, why, int(sizeof why));
            PQfreeCancel(c);
        }
    }

    // PQexec and PQexecParams; while a window waits with a hook, the hook is called as the
    // server works, and the statement is cancelled on the server when it asks.
    PGresult *exec(const std::string &sql)
    {
        if (inFlight)
            refuseWhileWaiting();
        if (!waitHookInstalled())
            return PQexec(conn, sql.c_str());
        return awaitLast(PQsendQuery(conn, sql.c_str()) == 1);
    }
    PGresult *execParams(const std::string &sql, int n, const Oid *types, const char *const *values)
    {
        if (inFlight)
            refuseWhileWaiting();
        if (!waitHookInstalled())
            return PQexecParams(conn, sql.c_str(), n, types, values, nullptr, nullptr, 0);
        return awaitLast(
            PQsendQueryParams(conn, sql.c_str(), n, types, values, nullptr, nullptr, 0) == 1);
    }

    // The result of what was sent, as PQexec gives it: the last one, a failure over any other.
    PGresult *awaitLast(bool sent)
    {
        if (!sent)
            return nullptr;
        inFlight = true;
        const auto start = std::chrono::steady_clock::now();
        bool cancelled = false;
        PGresult *last = nullptr;
        for (;;) {
            while (PQisBusy(conn)) {
                pollfd pfd{PQsocket(conn), POLLIN, 0};
                ::poll(&pfd, 1, 100);
                if (!PQconsumeInput(conn))
                    break;
                if (!cancelled && PQisBusy(conn) &&
                    askToCancel(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start))) {
                    cancel();
                    cancelled = true;
                }
            }
            PGresult *r = PQgetResult(conn);
            if (!r)
                break;
            if (last && PQresultStatus(last) == PGRES_FATAL_ERROR) {
                PQclear(r);
            } else {
                PQclear(last);
                last = r;
            }
        }
        inFlight = false;
        return last;
    }

    [[noreturn]] void fail(const PGresult *r) const
    {
        throw postgres::oracleError(postgres::failureOf(r, PQerrorMessage(conn)));
    }

    // Takes in the rows a cursor asked for ahead: the connection carries one command at a time.
    void settle();

    Result run(const std::string &sql)
    {
        settle();
        Result r(exec(sql));
        const auto st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            fail(r.get());
        return r;
    }

    // Runs without throwing: the way back from a failure must not fail again.
    void quietly(const std::string &sql)
    {
        if (inFlight)
            return;
        settle();
        Result r(exec(sql));
    }

    void drainCursors(const PgStatement *except = nullptr);

    // Ends the transaction this driver opened for reading, its cursors read to the end first.
    void endRead()
    {
        if (!readTxn)
            return;
        drainCursors();
        readTxn = false;
        run("COMMIT");
    }

    void beginRead()
    {
        if (userTxn || readTxn)
            return;
        run("BEGIN");
        readTxn = true;
    }

    void cursorClosed()
    {
        if (readTxn && cursors.empty()) {
            readTxn = false;
            quietly("COMMIT");
        }
    }
};

// A value as sent: text or NULL, with the type PostgreSQL should take it for (0: from context).
struct Bound {
    std::optional<std::string> text;
    Oid type = 0;
};

// The shortest decimal that reads back as the same double: 0.1 goes as "0.1".
std::string decimalText(double d)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

std::optional<std::string> decimalFromText(QString s)
{
    s = s.trimmed();
    if (s.count(QLatin1Char(',')) == 1 && !s.contains(QLatin1Char('.')))
        s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    s.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return s.toStdString();
}

std::string dateText(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string byteaText(const QByteArray &b) { return "\\x" + b.toHex().toStdString(); }

Bound convert(const QVariant &value, TFieldType type)
{
    Bound b;
    if (!value.isValid() || value.isNull()) {
        // A null date is still a date: TRUNC(:d) and the like must find their function.
        if (type == ftDate || type == ftDateTime)
            b.type = kTimestamp;
        return b;
    }
    const int id = value.typeId();
    const bool isText = id == QMetaType::QString || id == QMetaType::QChar;
    if (isText && value.toString().isEmpty())
        return b;  // Oracle: the empty text is NULL
    switch (id) {
    case QMetaType::QDateTime:
        if (value.toDateTime().isValid())
            b = {dateText(value.toDateTime()), kTimestamp};
        return b;
    case QMetaType::QDate:
        if (value.toDate().isValid())
            b = {dateText(QDateTime(value.toDate(), QTime(0, 0))), kTimestamp};
        return b;
    case QMetaType::QByteArray:
        if (!value.toByteArray().isEmpty())
            b = {byteaText(value.toByteArray()), kBytea};
        return b;
    case QMetaType::Bool:
        return {std::string(value.toBool() ? "1" : "0"), 0};
    case QMetaType::Double:
    case QMetaType::Float:
        if (!std::isfinite(value.toDouble()))
            throw DatabaseError(std::string("ORA-01426: numeric overflow"));
        if (type == ftInteger || type == ftSmallint || type == ftWord || type == ftLargeint)
            return {std::to_string(std::llround(value.toDouble())), 0};
        // A fraction next to an integer column is compared as a number, as Oracle does,
        // rather than read as an integer and refused.
        if (const double d = value.toDouble(); d != std::trunc(d))
            return {decimalText(d), kNumeric};
        return {decimalText(value.toDouble()), 0};
    default:
        break;
    }
    if (isText) {
        const QString s = value.toString();
        if (s.contains(QChar(0)))
            throw DatabaseError(
                std::string("ORA-00911: invalid character (a text holds a zero character)"));
        switch (type) {
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftInteger:
        case ftSmallint:
        case ftWord:
        case ftLargeint:
            if (s.trimmed().isEmpty())
                return b;
            if (auto d = decimalFromText(s))
                return {*d, 0};
            break;
        case ftBlob:
        case ftGraphic:
            return {byteaText(s.toUtf8()), kBytea};
        default:
            break;
        }
        return {s.toStdString(), 0};
    }
    // numbers of every integral kind, and anything else by its text
    return {value.toString().toStdString(), 0};
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

class PgStatement final : public Statement {
public:
    PgStatement(std::shared_ptr<Shared> shared, std::shared_ptr<AdaptedText> adapted)
        : m_sh(std::move(shared)), m_adapted(std::move(adapted)), m_text(m_adapted->text)
    {
        m_values.resize(m_text.params.size() + m_text.hiddenValues.size());
        for (std::size_t h = 0; h < m_text.hiddenValues.size(); ++h)
            m_values[m_text.params.size() + h] = {m_text.hiddenValues[h], 0};
        m_block = m_text.block || m_text.statements.size() > 1;
        if (!m_block && m_text.statements.size() == 1)
            m_query = isQuery(m_text.statements.front());
    }

    ~PgStatement() override
    {
        try {
            stop();
        } catch (...) {
        }
    }
    PgStatement(const PgStatement &) = delete;
    PgStatement &operator=(const PgStatement &) = delete;

    const std::vector<std::string> &paramNames() const override { return m_text.params; }

    void bind(int index, const QVariant &value, TFieldType type) override
    {
        if (index < 0 || std::size_t(index) >= m_text.params.size())
            throw DatabaseError(QStringLiteral("Parameter index %1 out of range").arg(index));
        stop();
        m_values[std::size_t(index)] = convert(value, type);
    }

    void execute() override
    {
        stop();
        m_readAhead = false;
        m_changes = 0;
        m_columns.clear();
        m_reads.clear();
        if (m_text.statements.empty())
            return;
        if (m_query && !m_text.forUpdate) {
            openCursor();
            return;
        }
        // Everything else changes data or locks rows: the other cursors read their rows first.
        m_sh->drainCursors(this);
        const bool ownTxn = !m_sh->userTxn;
        if (ownTxn) {
            m_sh->endRead();
            if (m_block || m_text.forUpdate) {
                // a block is one statement; FOR UPDATE keeps its locks until commit or rollback
                m_sh->run("BEGIN");
                m_sh->userTxn = m_text.forUpdate;
            }
        }
        const bool savepoint = !ownTxn;
        if (savepoint)
            m_sh->run("SAVEPOINT vx_statement");
        try {
            for (std::size_t i = 0; i < m_text.statements.size(); ++i) {
                Result r = runStatement(m_text.statements[i], i);
                if (m_query) {
                    describe(r.get());
                    m_spill = std::make_unique<RowBatch>();
                    m_spill->columns = int(m_columns.size());
                    appendRows(r.get(), *m_spill);
                    m_spillRow = 0;
                } else if (const char *n = PQcmdTuples(r.get());
                           n && *n && !isQuery(PQcmdStatus(r.get()))) {
                    m_changes += std::atoll(
                        n);  // rows written; a procedure call's SELECT writes none itself
                }
            }
        } catch (...) {
            if (savepoint)
                m_sh->quietly("ROLLBACK TO SAVEPOINT vx_statement; RELEASE SAVEPOINT vx_statement");
            else if (ownTxn && (m_block || m_text.forUpdate)) {
                m_sh->quietly("ROLLBACK");
                m_sh->userTxn = false;
            }
            throw;
        }
        if (savepoint)
            m_sh->run("RELEASE SAVEPOINT vx_statement");
        else if (ownTxn && m_block)
            m_sh->run("COMMIT");
    }

    const std::vector<FieldDef> &columns() const override { return m_columns; }

    bool fetch(RowBatch &batch, int maxRows) override
    {
        batch.columns = int(m_columns.size());
        m_rowLimit = batch.limit;
        if (m_spill)
            return fetchSpill(batch, maxRows);
        // The server bounds each FETCH; reading every row is bounded as one statement.
        if (m_readAhead && m_open && m_sh->limit.count() > 0 &&
            std::chrono::steady_clock::now() - m_wholeSince > m_sh->limit) {
            stop();
            throw DatabaseError(
                std::string("ORA-01013: user requested cancel of current operation"));
        }
        int want = maxRows;
        while (want > 0) {
            if (!m_pending && !takeNext(want))
                return false;
            const int took = appendRows(m_pending.get(), batch, m_pendingRow, want);
            m_pendingRow += took;
            want -= took;
            if (m_pendingRow >= PQntuples(m_pending.get())) {
                const bool last = PQntuples(m_pending.get()) < m_pendingAsked;
                m_pending.reset();
                if (last) {
                    closeCursor();
                    return false;
                }
            }
        }
        return true;
    }

    void readAhead() override
    {
        if (!m_readAhead)
            m_wholeSince = std::chrono::steady_clock::now();
        m_readAhead = true;
    }

    // A FETCH sent ahead comes in: its rows wait for the next fetch(), or its failure does.
    void collectAhead()
    {
        Result r(m_sh->awaitLast(true));
        if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK) {
            m_ahead = std::move(r);
            return;
        }
        m_failedAhead =
            postgres::oracleError(postgres::failureOf(r.get(), PQerrorMessage(m_sh->conn)));
        // the rows read before the failure are still given
        Result unread = std::move(m_pending);
        recoverFromFailure();
        m_pending = std::move(unread);
    }

    long long rowsAffected() const override { return m_changes; }

    // Reads what is left of the cursor into memory and closes it.
    void drain()
    {
        if (!m_open || m_spill)
            return;
        auto spill = std::make_unique<RowBatch>();
        spill->columns = int(m_columns.size());
        spill->limit = m_rowLimit;
        try {
            while (fetch(*spill, 4096)) {
            }
        } catch (const RowMemoryError &e) {
            // the reader gets the rows that fitted, then the error, as from its own fetch
            m_spillError = e.message();
            closeCursor();
        }
        m_spill = std::move(spill);
        m_spillRow = 0;
    }

    // The cursor is gone with its transaction: whatever was read stays readable.
    void abandon()
    {
        m_pending.reset();
        m_ahead.reset();
        m_open = false;
        m_savepoint.clear();
    }

private:
    static bool isQuery(const std::string &text)
    {
        std::size_t i = 0;
        while (i < text.size() &&
               (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '('))
            ++i;
        const auto word = [&](const char *w) {
            const std::size_t n = std::strlen(w);
            return text.size() >= i + n && strncasecmp(text.c_str() + i, w, n) == 0 &&
                   (text.size() == i + n || !std::isalnum(static_cast<unsigned char>(text[i + n])));
        };
        return word("select") || word("with");
    }

    Result runStatement(const std::string &text, std::size_t index)
    {
        std::vector<const char *> values;
        std::vector<Oid> types;
        if (index < m_text.statementParams.size())
            for (const int g : m_text.statementParams[index]) {
                const Bound &b = m_values.at(std::size_t(g));
                values.push_back(b.text ? b.text->c_str() : nullptr);
                types.push_back(b.type);
            }
        m_sh->settle();
        Result r(m_sh->execParams(text, int(values.size()), types.data(), values.data()));
        const auto st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            m_sh->fail(r.get());
        return r;
    }

    void openCursor()
    {
        m_name = "vx_cursor_" + std::to_string(++m_sh->serial);
        const std::string declare =
            "DECLARE " + m_name + " NO SCROLL CURSOR FOR " + m_text.statements.front();
        if (m_sh->userTxn) {
            // inside the engine's transaction the cursor's savepoint is the newest while it reads
            m_sh->drainCursors(this);
            m_savepoint = m_name;
            m_sh->run("SAVEPOINT " + m_savepoint);
        } else {
            m_sh->beginRead();
            if (!m_sh->cursors.empty()) {
                m_savepoint = m_name;
                m_sh->run("SAVEPOINT " + m_savepoint);
            }
        }
        try {
            runStatement(declare, 0);
            m_open = true;
            m_sh->cursors.push_back(this);
            // The first rows come with the columns' description.
            m_pendingAsked = kFirstRows;
            m_pending = fetchRows(m_pendingAsked);
            m_pendingRow = 0;
            describe(m_pending.get());
            m_fetchRows = fetchRowsFor(m_pending.get(), m_pendingAsked);
        } catch (...) {
            recoverFromFailure();
            throw;
        }
        if (!m_sh->userTxn && !m_savepoint.empty()) {
            m_sh->run("RELEASE SAVEPOINT " + m_savepoint);
            m_savepoint.clear();
        }
    }

    // Makes m_pending the cursor's next rows; false when it has none left.
    bool takeNext(int want)
    {
        if (m_sh->ahead == this)
            m_sh->settle();
        if (m_failedAhead) {
            const DatabaseError e = std::move(*m_failedAhead);
            m_failedAhead.reset();
            throw e;
        }
        if (m_ahead) {
            m_pending = std::move(m_ahead);
            m_pendingAsked = m_fetchRows;  // what it was sent with: changed only below
        } else {
            if (!m_open)
                return false;
            m_pendingAsked = m_readAhead ? m_fetchRows : std::min(want, m_fetchRows);
            m_pending = fetchRows(m_pendingAsked);
        }
        m_pendingRow = 0;
        m_fetchRows = fetchRowsFor(m_pending.get(), m_pendingAsked);
        // While these rows are copied, the server reads the next ones.
        if (m_readAhead && m_open && PQntuples(m_pending.get()) == m_pendingAsked &&
            PQsendQuery(m_sh->conn, fetchText(m_fetchRows).c_str()))
            m_sh->ahead = this;
        return true;
    }

    std::string fetchText(int n) const
    {
        return "FETCH FORWARD " + std::to_string(std::max(n, 1)) + " FROM " + m_name;
    }

    Result fetchRows(int n)
    {
        m_sh->settle();
        Result r(m_sh->exec(fetchText(n)));
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            const DatabaseError e =
                postgres::oracleError(postgres::failureOf(r.get(), PQerrorMessage(m_sh->conn)));
            recoverFromFailure();
            throw e;
        }
        return r;
    }

    // After a failed DECLARE or FETCH: back to where the cursor began, the transaction usable.
    void recoverFromFailure()
    {
        removeFromCursors();
        m_open = false;
        m_pending.reset();
        if (!m_savepoint.empty()) {
            m_sh->quietly("ROLLBACK TO SAVEPOINT " + m_savepoint + "; RELEASE SAVEPOINT " +
                          m_savepoint);
            m_savepoint.clear();
        } else if (m_sh->readTxn) {
            // the read transaction is lost, and the other cursors with it
            const auto others = m_sh->cursors;
            for (PgStatement *s : others)
                s->abandon();
            m_sh->cursors.clear();
            m_sh->readTxn = false;
            m_sh->quietly("ROLLBACK");
        }
    }

    void removeFromCursors()
    {
        auto &c = m_sh->cursors;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }

    void closeCursor()
    {
        if (m_sh->ahead == this)
            m_sh->settle();
        m_ahead.reset();
        if (!m_open)
            return;
        m_open = false;
        m_pending.reset();
        removeFromCursors();
        if (PQstatus(m_sh->conn) == CONNECTION_OK &&
            PQtransactionStatus(m_sh->conn) == PQTRANS_INTRANS) {
            m_sh->quietly("CLOSE " + m_name);
            if (!m_savepoint.empty())
                m_sh->quietly("RELEASE SAVEPOINT " + m_savepoint);
        }
        m_savepoint.clear();
        m_sh->cursorClosed();
    }

    void stop()
    {
        closeCursor();
        m_spill.reset();
        m_spillError.reset();
    }

    void describe(const PGresult *r)
    {
        const int n = PQnfields(r);
        m_columns.clear();
        m_reads.clear();
        // Names as Oracle gives them, from the select list; the server's where it cannot tell.
        if (!m_adapted->columns)
            m_adapted->columns = sql::inferColumns(
                m_text, [sh = m_sh.get()](const std::string &t) { return sh->tableColumns(t); });
        const std::vector<sql::ResultColumn> &hints = *m_adapted->columns;
        const bool useHints = hints.size() == std::size_t(n);
        for (int c = 0; c < n; ++c) {
            FieldDef fd;
            const sql::ResultColumn *hint = useHints ? &hints[std::size_t(c)] : nullptr;
            std::string name = hint && !hint->name.empty() ? hint->name : PQfname(r, c);
            bool folded = true;
            for (const char ch : name)
                if (!(std::islower(static_cast<unsigned char>(ch)) ||
                      std::isdigit(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$' ||
                      ch == '#'))
                    folded = false;
            if (folded)
                for (char &ch : name)
                    ch = char(std::toupper(static_cast<unsigned char>(ch)));
            fd.name = name;
            const Oid type = PQftype(r, c);
            const int mod = PQfmod(r, c);
            Read read = Read::Text;
            switch (type) {
            case kBool:
                fd.type = ftBoolean;
                read = Read::Bool;
                break;
            case kInt2:
                fd.type = ftSmallint;
                read = Read::Int;
                break;
            case kInt4:
            case kOid:
                fd.type = ftInteger;
                read = Read::Int;
                break;
            case kInt8:
                fd.type = ftLargeint;
                read = Read::Int;
                break;
            case kFloat4:
            case kFloat8:
                fd.type = ftFloat;
                read = Read::Float;
                break;
            case kNumeric: {
                // exact digits stay text; whole numbers that fit are integers
                const int precision = mod >= 4 ? ((mod - 4) >> 16) & 0xffff : 0;
                const int scale = mod >= 4 ? (mod - 4) & 0xffff : -1;
                if (scale == 0 && precision <= 9) {
                    fd.type = ftInteger;
                    read = Read::Int;
                } else if (scale == 0 && precision <= 18) {
                    fd.type = ftLargeint;
                    read = Read::Int;
                } else {
                    fd.type = ftFloat;
                    read = Read::Text;
                }
                break;
            }
            case kDate:
            case kTimestamp:
            case kTimestamptz:
                fd.type = ftDateTime;
                read = Read::Date;
                break;
            case kBytea:
                fd.type = ftBlob;
                read = Read::Blob;
                break;
            case kVarchar:
            case kBpchar:
                fd.type = ftString;
                fd.size = mod > 4 ? mod - 4 : 255;
                break;
            case kText:
            default:
                fd.type = ftString;
                fd.size = hint && hint->type.kind == sql::ValueKind::Text && hint->type.size > 0
                              ? hint->type.size
                              : 255;
                break;
            }
            m_columns.push_back(std::move(fd));
            m_reads.push_back({read});
        }
    }

    int appendRows(const PGresult *r, RowBatch &batch, int from = 0, int maxRows = -1)
    {
        const int total = PQntuples(r);
        const int nc = int(m_columns.size());
        const int n = maxRows < 0 ? total - from : std::min(total - from, maxRows);
        if (n <= 0)
            return 0;
        std::string bytes;
        for (int row = from; row < from + n; ++row) {
            batch.beginRow();
            for (int c = 0; c < nc; ++c) {
                if (PQgetisnull(r, row, c)) {
                    batch.putNull();
                    continue;
                }
                const char *v = PQgetvalue(r, row, c);
                const int len = PQgetlength(r, row, c);
                switch (m_reads[std::size_t(c)].read) {
                case Read::Int: {
                    std::int64_t i = 0;
                    std::from_chars(v, v + len, i);
                    batch.putInt(i);
                    break;
                }
                case Read::Bool:
                    batch.putInt(v[0] == 't' ? 1 : 0);
                    break;
                case Read::Float:
                    batch.putFloat(std::strtod(v, nullptr));
                    break;
                case Read::Date:
                    // "YYYY-MM-DD[ HH:MM:SS[.ffffff][+zz]]" -> "YYYY-MM-DD HH:MM:SS"
                    if (len >= 10) {
                        char text[dateTextLength];
                        std::memcpy(text, v, 10);
                        if (len >= 19 && v[10] == ' ')
                            std::memcpy(text + 10, v + 10, 9);
                        else
                            std::memcpy(text + 10, " 00:00:00", 9);
                        batch.putText(text, dateTextLength);
                    } else {
                        batch.putNull();
                    }
                    break;
                case Read::Blob:
                    bytes.clear();
                    if (len >= 2 && v[0] == '\\' && v[1] == 'x') {
                        const int count = (len - 2) / 2;
                        bytes.resize(std::size_t(count));
                        for (int b = 0; b < count; ++b)
                            bytes[std::size_t(b)] =
                                char(hexValue(v[2 + 2 * b]) * 16 + hexValue(v[3 + 2 * b]));
                    }
                    batch.putBlob(bytes.data(), bytes.size());
                    break;
                case Read::Text:
                    if (len > 0)  // Oracle: the empty text is NULL
                        batch.putText(v, std::size_t(len));
                    else
                        batch.putNull();
                    break;
                }
            }
            batch.endRow();
        }
        return n;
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

    static constexpr int kFirstRows = 64;  // a dataset's first batch
    static constexpr int kMaxFetchRows = 4096;
    // The server keeps the rows of a FETCH in memory until all are sent. Past about 128 KB its
    // allocator maps that memory anew for every FETCH, and the page faults make a long read
    // take half as long again; so a FETCH asks for about this many bytes of rows.
    static constexpr std::size_t kFetchBytes = 96 * 1024;

    static constexpr int kMinFetchRows = 16;

    // Rows per FETCH for rows as wide as those of `r` (judged from 64 of them spread over it),
    // `r` having asked for `asked`: each FETCH is sized by the one before, and asks for at most
    // twice as many, so rows that widen part-way are not asked thousands at once.
    static int fetchRowsFor(const PGresult *r, int asked)
    {
        const int rows = PQntuples(r), cols = PQnfields(r);
        if (rows == 0)
            return kMaxFetchRows;
        const int sample = std::min(rows, kFirstRows);
        std::size_t bytes = 0;
        for (int k = 0; k < sample; ++k) {
            const int row = int(static_cast<long long>(k) * rows / sample);
            for (int c = 0; c < cols; ++c)
                bytes += std::size_t(PQgetlength(r, row, c)) + 8;
        }
        const std::size_t perRow = std::max<std::size_t>(1, bytes / std::size_t(sample));
        const int byWidth =
            int(std::clamp<std::size_t>(kFetchBytes / perRow, kMinFetchRows, kMaxFetchRows));
        return std::min(byWidth, std::max(2 * asked, kMinFetchRows));
    }

    std::shared_ptr<Shared> m_sh;
    std::shared_ptr<AdaptedText> m_adapted;
    const sql::PostgresText &m_text;
    std::vector<Bound> m_values;
    bool m_block = false;
    bool m_query = false;
    std::vector<FieldDef> m_columns;
    std::vector<Column> m_reads;
    std::string m_name;
    std::string m_savepoint;
    bool m_open = false;
    Result m_pending;
    int m_pendingRow = 0;
    int m_pendingAsked = 0;
    int m_fetchRows = kMaxFetchRows;
    bool m_readAhead = false;
    std::chrono::steady_clock::time_point m_wholeSince{};
    Result m_ahead;
    std::optional<DatabaseError> m_failedAhead;
    std::unique_ptr<RowBatch> m_spill;
    int m_spillRow = 0;
    std::optional<QString> m_spillError;
    std::size_t m_rowLimit = defaultRowMemoryLimit;
    long long m_changes = 0;
};

// A column type as the adapter's typing reads declared types.
std::string declaredType(std::string t)
{
    if (t.rfind("timestamp", 0) == 0 || t == "date")
        return "DATE";
    if (t.rfind("numeric", 0) == 0)
        return "NUMBER" + t.substr(7);
    if (t.rfind("character varying", 0) == 0)
        return "VARCHAR" + t.substr(17);
    if (t.rfind("character", 0) == 0)
        return "CHAR" + t.substr(9);
    if (t == "double precision" || t == "real")
        return "FLOAT";
    return t;
}

std::vector<sql::TableColumn> Shared::tableColumns(const std::string &name)
{
    if (const auto it = tables.find(name); it != tables.end())
        return it->second;
    // the adapter names a schema's table schema__table
    std::string regclass = name;
    if (const auto sep = name.find("__"); sep != std::string::npos) {
        const QString schema = QString::fromStdString(name.substr(0, sep)).toLower();
        if (std::find(schemas.begin(), schemas.end(), schema.toStdString()) != schemas.end())
            regclass = schema.toStdString() + "." + name.substr(sep + 2);
    }
    std::vector<sql::TableColumn> cols;
    const char *value = regclass.c_str();
    settle();
    Result r(
        PQexecParams(conn,
                     "SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                     "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped "
                     "ORDER BY a.attnum",
                     1, nullptr, &value, nullptr, nullptr, 0));
    if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK)
        for (int i = 0; i < PQntuples(r.get()); ++i)
            cols.push_back({PQgetvalue(r.get(), i, 0), declaredType(PQgetvalue(r.get(), i, 1))});
    tables.emplace(name, cols);
    return cols;
}

void Shared::settle()
{
    if (PgStatement *st = std::exchange(ahead, nullptr))
        st->collectAhead();
}

void Shared::drainCursors(const PgStatement *except)
{
    const auto open = cursors;
    for (PgStatement *st : open)
        if (st != except)
            st->drain();
}

class PgConnection final : public Connection {
public:
    PgConnection(std::shared_ptr<Shared> shared, sql::AdaptOptions options)
        : m_sh(std::move(shared)), m_options(std::move(options))
    {
        m_options.tables = [sh = m_sh.get()](const std::string &t) { return sh->tableColumns(t); };
    }
    // Closed while a statement runs (from the window that waits for it): the server stops it.
    ~PgConnection() override
    {
        if (m_sh->conn && PQtransactionStatus(m_sh->conn) == PQTRANS_ACTIVE)
            m_sh->cancel();
    }
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    std::unique_ptr<Statement> prepare(std::string_view oracleSql) override
    {
        if (m_sh->inFlight)
            refuseWhileWaiting();
        std::size_t i = 0;
        while (i < oracleSql.size() && std::isspace(static_cast<unsigned char>(oracleSql[i])))
            ++i;
        for (const char *ddl : {"create", "alter", "drop"})
            if (oracleSql.size() - i >= std::strlen(ddl) &&
                strncasecmp(oracleSql.data() + i, ddl, std::strlen(ddl)) == 0) {
                m_sh->tables.clear();
                m_cache.clear();
            }
        std::shared_ptr<AdaptedText> adapted = m_cache.find(oracleSql);
        if (!adapted) {
            sql::SqliteText text = sql::adaptOracleToPostgres(oracleSql, m_options);
            if (m_sh->compatSchema)
                for (std::string &statement : text.statements)
                    statement = postgres::callingCompatSchema(statement);
            adapted = m_cache.insert(oracleSql, std::move(text));
            if (!adapted->text.error.empty())
                throw DatabaseError(adapted->text.error);
        }
        return std::make_unique<PgStatement>(m_sh, std::move(adapted));
    }

    void begin() override
    {
        if (m_sh->userTxn)
            throw DatabaseError(
                std::string("ORA-01453: SET TRANSACTION must be first statement of transaction"));
        m_sh->endRead();
        m_sh->run("BEGIN");
        m_sh->userTxn = true;
    }
    void commit() override
    {
        m_sh->drainCursors();
        m_sh->run("COMMIT");
        m_sh->userTxn = false;
        m_sh->implicitSavepoint.clear();
    }
    void rollback() override
    {
        try {
            m_sh->drainCursors();
        } catch (const DatabaseError &) {
            // an aborted transaction reads nothing more; its cursors go with it
        }
        m_sh->userTxn = false;
        m_sh->implicitSavepoint.clear();
        // A lost connection took its transaction with it: nothing is left to undo, and the
        // failure that lost it has been reported already.
        if (PQstatus(m_sh->conn) != CONNECTION_OK)
            return;
        m_sh->run("ROLLBACK");
    }
    bool inTransaction() const override { return m_sh->userTxn; }
    void savepoint(const std::string &name) override
    {
        m_sh->drainCursors();
        if (!m_sh->userTxn) {
            m_sh->endRead();
            m_sh->run("BEGIN");
            m_sh->userTxn = true;
            m_sh->implicitSavepoint = name;
        }
        m_sh->run("SAVEPOINT " + quoteIdent(name));
    }
    void releaseSavepoint(const std::string &name) override
    {
        m_sh->drainCursors();
        m_sh->run("RELEASE SAVEPOINT " + quoteIdent(name));
        if (m_sh->implicitSavepoint == name) {
            m_sh->implicitSavepoint.clear();
            m_sh->userTxn = false;
            m_sh->run("COMMIT");
        }
    }
    void rollbackToSavepoint(const std::string &name) override
    {
        try {
            m_sh->drainCursors();
        } catch (const DatabaseError &) {
        }
        m_sh->run("ROLLBACK TO SAVEPOINT " + quoteIdent(name));
    }

private:
    std::shared_ptr<Shared> m_sh;
    sql::AdaptOptions m_options;
    AdaptCache m_cache;  // cleared with the tables whenever this connection changes the schema
};

std::vector<std::string> schemaList(const QStringList &params)
{
    std::vector<std::string> out;
    for (const QString &s :
         paramValue(params, "SCHEMAS")
             .split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts))
        out.push_back(s.trimmed().toStdString());
    return out;
}

bool plainName(const std::string &s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
    });
}

[[noreturn]] void refuseConnection(const std::string &why)
{
    throw DatabaseError("ORA-12154: TNS:could not resolve the connect identifier specified (" +
                        why + ")");
}

}  // namespace

std::unique_ptr<Connection> openPostgres(const QStringList &params)
{
    const QByteArray server = paramValue(params, "SERVER NAME").trimmed().toUtf8();
    const QByteArray user = paramValue(params, "USER NAME").trimmed().toUtf8();
    const QByteArray password = paramValue(params, "PASSWORD").toUtf8();

    // USER NAME and PASSWORD are the server account, unless SERVER NAME names the account
    // itself (user=...): then they are the ERP's own user, for the LOGON FUNCTION alone.
    bool namesAccount = false;
    bool ownKeepalives = false;
    // The server's address must not carry a password: it would end up wherever it is shown.
    // A bare word is a database name.
    if (server.contains('=') || server.contains("://")) {
        char *err = nullptr;
        PQconninfoOption *opts = PQconninfoParse(server.constData(), &err);
        if (!opts) {
            std::string why = err ? err : "SERVER NAME is not a connection string";
            PQfreemem(err);
            while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back())))
                why.pop_back();
            refuseConnection(why);
        }
        bool hasPassword = false;
        for (PQconninfoOption *o = opts; o->keyword; ++o) {
            if (std::strncmp(o->keyword, "keepalives", 10) == 0 && o->val && *o->val)
                ownKeepalives = true;
            if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val)
                hasPassword = true;
            if (std::strcmp(o->keyword, "user") == 0 && o->val && *o->val)
                namesAccount = true;
        }
        PQconninfoFree(opts);
        if (hasPassword)
            refuseConnection("SERVER NAME must not hold a password; give it as PASSWORD");
    }

    std::vector<const char *> keys{"dbname", "client_encoding", "fallback_application_name"};
    std::vector<const char *> values{server.constData(), "UTF8", "vexal"};
    if (!user.isEmpty() && !namesAccount) {
        keys.push_back("user");
        values.push_back(user.constData());
    }
    if (!password.isEmpty() && !namesAccount) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    // A client that vanishes (a machine switched off, a cable pulled) leaves no backend behind
    // for long: the server's TCP asks, and gives up on a silent peer.
    if (!ownKeepalives)
        for (const auto &[key, value] :
             {std::pair{"keepalives", "1"}, std::pair{"keepalives_idle", "60"},
              std::pair{"keepalives_interval", "10"}, std::pair{"keepalives_count", "6"}}) {
            keys.push_back(key);
            values.push_back(value);
        }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    const auto limit = statementTimeLimit(params);

    auto sh = std::make_shared<Shared>();
    sh->conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!sh->conn)
        throw DatabaseError(std::string("ORA-04030: out of process memory"));
    if (PQstatus(sh->conn) != CONNECTION_OK) {
        std::string message = PQerrorMessage(sh->conn);
        while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
            message.pop_back();
        if (!password.isEmpty())
            for (std::size_t at; (at = message.find(password.constData())) != std::string::npos;)
                message.replace(at, std::size_t(password.size()), "***");
        if (message.find("password authentication failed") != std::string::npos ||
            message.find("no password supplied") != std::string::npos)
            throw DatabaseError(std::string("ORA-01017: invalid username/password; logon denied"));
        refuseConnection(message);
    }
    // Oracle reads a backslash in a literal as itself; so must the server.
    const char *scs = PQparameterStatus(sh->conn, "standard_conforming_strings");
    if (!scs || std::strcmp(scs, "on") != 0)
        throw DatabaseError(
            std::string("ORA-12154: TNS:could not resolve the connect identifier specified "
                        "(the server must have standard_conforming_strings on)"));

    sql::AdaptOptions options;
    options.dialect = sql::Dialect::Postgres;
    options.schemas = schemaList(params);
    options.user = QString::fromUtf8(user).toUpper().toStdString();

    PQsetNoticeProcessor(
        sh->conn, [](void *, const char *) {}, nullptr);
    // Dates as the engine reads them, whatever the server's defaults.
    std::string setup =
        "SET DateStyle = ISO, YMD; SET IntervalStyle = postgres; SET extra_float_digits = 1;";
    std::string path;
    for (const std::string &s : options.schemas) {
        if (!plainName(s))
            throw DatabaseError("ORA-00904: \"" + s + "\": invalid identifier");
        sh->schemas.push_back(QString::fromStdString(s).toLower().toStdString());
        path += (path.empty() ? "" : ", ") + quoteIdent(sh->schemas.back());
    }
    // DUAL is found through the path: the connection's temporary view first, when it made one.
    setup += "SET search_path TO " + (path.empty() ? std::string("\"$user\"") : path) + ", public, " +
             postgres::kCompatSchema + ";";
    sh->limit = limit;
    setup += "SET statement_timeout = " + std::to_string(limit.count()) + ";";
    // A backend whose client died mid-statement notices it while the statement runs.
    if (PQserverVersion(sh->conn) >= 140000)
        setup += "SET client_connection_check_interval = 5000;";
    // Oracle's functions: the database's own copy when it holds this build's, else the
    // connection's (one round trip more, and about fifty functions made for it alone).
    {
        const Result r = sh->run(setup + "SELECT pg_catalog.obj_description(n.oid, 'pg_namespace')"
                                         " FROM pg_catalog.pg_namespace n WHERE n.nspname = '" +
                                 postgres::kCompatSchema + "'");
        sh->compatSchema = PQntuples(r.get()) == 1 && !PQgetisnull(r.get(), 0, 0) &&
                           postgres::oracleCompatibilityVersion() == PQgetvalue(r.get(), 0, 0);
    }
    if (!sh->compatSchema)
        sh->run(postgres::oracleCompatibilityScript());

    const QString logon = paramValue(params, "LOGON FUNCTION").trimmed();
    if (!logon.isEmpty()) {
        if (!plainName(logon.toStdString()))
            throw DatabaseError(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(logon));
        const std::string sql = "SELECT " + logon.toLower().toStdString() + "($1, $2)";
        const char *vals[2] = {user.isEmpty() ? nullptr : user.constData(),
                               password.isEmpty() ? nullptr : password.constData()};
        const Oid types[2] = {kText, kText};
        Result r(sh->execParams(sql, 2, types, vals));
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
            sh->fail(r.get());
    }
    return std::make_unique<PgConnection>(std::move(sh), std::move(options));
}

}  // namespace engine::driver
