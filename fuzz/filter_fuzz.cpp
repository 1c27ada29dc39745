// libFuzzer target over the filter's condition builder.
//
// An input is a list of criteria rows (0x1E between rows, 0x1F between the five columns:
// connective, field, operator, first value, second value). A column of one digit stands for
// an item of the row's drop-down list, so the run reaches every operator and field kind.
//
// The judge, for every input: the builder refuses the criteria, or both texts it leads to
// (the check with its always-false condition, and the list query itself) pass the Oracle
// adapter and SQLite prepares each as exactly one read-only statement with the list's four
// columns and no parameter. A single text criterion on NOME returns exactly the rows that
// hold the typed text (equal, starting, ending, containing, different).

#include "../platform/engine/src/sqlite/adapter_functions.h"
#include "../platform/engine/src/sqlite/oracle_functions.h"
#include "oracle_sqlite.h"
#include "sqltokens.h"

#include <U_CriterioFiltro.h>

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void finding(const char *what, const QString &detail)
{
    std::fprintf(stderr, "FINDING: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

// Called after about every 1000 instructions, so a query stops near 100 million. The call that
// interrupts leaves the counter at 100001, which the entry function reads to know that the rows
// are incomplete.
int stopLongRuns(void *steps) { return ++*static_cast<int *>(steps) > 100000 ? 1 : 0; }

// The fourth name holds a double quote, which has to be doubled inside a quoted identifier.
// fieldKind refers to these names by index, so their order matters.
const QStringList fieldNames{QStringLiteral("NOME"), QStringLiteral("DATA"),
                             QStringLiteral("VALOR"), QStringLiteral("A\"B")};

std::optional<TTipoCampo> fieldKind(const QString &name)
{
    if (name == fieldNames[0] || name == fieldNames[3])
        return TTipoCampo::Texto;
    if (name == fieldNames[1])
        return TTipoCampo::DataHora;
    if (name == fieldNames[2])
        return TTipoCampo::Outro;
    return std::nullopt;
}

// These texts hold what a careless condition would misread: quotes, the LIKE wildcards % and _, a
// backslash, comment marks, a semicolon, and pairs that differ in case or only by an ending. None
// is empty, as an empty text counts as null in Oracle.
const char *const storedNames[] = {"abc",  "a'b", "a''b", "50%", "a_b",  "a\\b",
                                   "x/*y", "--",  ";",    "ABC", "abcd", " "};

struct Database {
    sqlite3 *db = nullptr;
    int steps = 0;

    Database()
    {
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            std::abort();
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
        if (engine::sqlite::registerOracleFunctions(db) != SQLITE_OK ||
            engine::sqlite::registerAdapterFunctions(db) != SQLITE_OK)
            std::abort();
        const char *schema =
            "PRAGMA case_sensitive_like = ON;"
            "create table vexal_pec__filtro (id integer primary key, nome varchar2(40), data date,"
            " valor number(15,2), \"A\"\"B\" varchar2(10));"
            "insert into vexal_pec__filtro values (100, null, '2026-02-01 00:00:00', 1.5, 'x');";
        if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "insert into vexal_pec__filtro (nome, valor) values (?1, 2)", -1,
                           &st, nullptr);
        for (const char *n : storedNames) {
            sqlite3_bind_text(st, 1, n, -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_progress_handler(db, 1000, stopLongRuns, &steps);
    }
};

std::vector<engine::sql::TableColumn> tableColumns(sqlite3 *db, const std::string &table)
{
    std::vector<engine::sql::TableColumn> cols;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &st, nullptr) !=
        SQLITE_OK)
        return cols;
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        const auto *type = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        cols.push_back({name ? name : "", type ? type : ""});
    }
    sqlite3_finalize(st);
    return cols;
}

// One digit chooses by remainder, so with four items 7 gives items[3]; a longer column, or an
// empty one, is taken as typed. The list must not be empty, since its size is the divisor.
QString pick(const QByteArray &column, const QStringList &items)
{
    if (column.size() == 1 && column[0] >= '0' && column[0] <= '9')
        return items[(column[0] - '0') % items.size()];
    return QString::fromUtf8(column);
}

// Prepares the text as the engine would: adapted, then exactly one statement. Returns the
// statement, null for a number the engine refuses, or aborts with a finding.
sqlite3_stmt *prepareOne(Database &d, const QStringList &lines, const QString &why)
{
    const std::string text = lines.join(u'\n').toStdString();
    engine::sql::AdaptOptions options;
    options.schemas = {"VEXAL", "VEXAL_PEC", "VEXAL_FIN", "VEXAL_FIS"};
    options.tables = [db = d.db](const std::string &table) { return tableColumns(db, table); };
    const engine::sql::SqliteText out = engine::sql::adaptOracleToSqlite(text, options);
    // A number past what the engine holds exactly is refused by name, never changed.
    if (out.error.rfind("ORA-01426", 0) == 0)
        return nullptr;
    if (!out.error.empty())
        finding("the adapter refuses accepted criteria",
                why + u'\n' + QString::fromStdString(out.error) + u'\n' + lines.join(u'\n'));
    if (out.statements.size() != 1 || !out.params.empty())
        finding("not one statement without parameters", lines.join(u'\n'));
    const std::string &s = out.statements.front();
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(d.db, s.data(), int(s.size()), 0, &st, &tail);
    if (rc != SQLITE_OK || !st)
        finding("SQLite refuses accepted criteria",
                QString::fromUtf8(sqlite3_errmsg(d.db)) + u'\n' + QString::fromStdString(s));
    if (tail && !engine::sql::isBlank(tail))
        finding("SQLite reads more than one statement", QString::fromStdString(s));
    // A typed value that ended its literal early could add a column, a parameter or a write; the
    // fixed shape shows that it stayed a value.
    if (!sqlite3_stmt_readonly(st) || sqlite3_column_count(st) != 4 ||
        sqlite3_bind_parameter_count(st) != 0)
        finding("the statement changed its shape", QString::fromStdString(s));
    // The caller owns the statement and must finalize it.
    return st;
}

// Rows whose NOME matches one criterion, as the user means it.
int expectedRows(const QString &op, const QString &v, const std::vector<QString> &names)
{
    // An empty text equals nothing and differs from nothing, as in Oracle, where it is null; for
    // the three pattern operators it matches each name. With the typed text abc inserted as well,
    // the 13 names give IGUAL 2, DIFERENTE 11 and INICIADO 3 (abc twice and abcd).
    int n = 0;
    for (const QString &name : names) {
        if (op == QLatin1String("IGUAL"))
            n += !v.isEmpty() && name == v;
        else if (op == QLatin1String("DIFERENTE"))
            n += !v.isEmpty() && name != v;
        else if (op == QLatin1String("INICIADO"))
            n += name.startsWith(v);
        else if (op == QLatin1String("FINALIZADO"))
            n += name.endsWith(v);
        else if (op == QLatin1String("CONTENDO"))
            n += name.contains(v);
    }
    return n;
}

// Strips every character up to the space, control characters included, and unlike QString::trimmed
// leaves a no-break space in place. A text of nothing else gives an empty string, because b runs
// up to e.
QString trimmed(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= u' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= u' ')
        --e;
    return s.mid(b, e - b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Database d;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<TCriterio> criteria;
    // Columns left out come back from value() as empty arrays, so a short row is still a
    // criterion. At most sixteen rows are kept, which bounds the size of the condition.
    for (const QByteArray &row : input.split('\x1e')) {
        if (criteria.size() >= 16)
            break;
        const QList<QByteArray> cols = row.split('\x1f');
        TCriterio c;
        c.CONECTOR = pick(cols.value(0), ConectoresFiltro());
        c.CAMPO = pick(cols.value(1), fieldNames);
        c.OPERADOR = pick(cols.value(2), OperadoresFiltro());
        c.VALOR1 = QString::fromUtf8(cols.value(3));
        c.VALOR2 = QString::fromUtf8(cols.value(4));
        criteria << c;
    }
    // Splitting an empty array gives one empty part and so one blank criterion; clearing it lets
    // the empty input stand for a filter without criteria.
    if (input.isEmpty())
        criteria.clear();

    const TCondicoes cond = MontaCondicoes(criteria, fieldKind);
    if (cond.resultado != TResultadoCriterio::Valido)
        return 0;
    if (criteria.isEmpty() != cond.linhas.isEmpty())
        finding("rows and lines disagree", cond.linhas.join(u'\n'));

    const QStringList sql{QStringLiteral("SELECT nome, data, valor, \"A\"\"B\""),
                          QStringLiteral("  FROM vexal_pec.filtro"),
                          QStringLiteral("/* Clausula WHERE */"),
                          QStringLiteral("WHERE \"NOME\" = 'old'"),
                          QStringLiteral("/* Clausula ORDER BY */"),
                          QStringLiteral("ORDER BY \"NOME\"")};
    const TSecoesSql secoes = SeparaSecoes(sql);
    QStringList check = secoes.corpo + cond.linhas;
    // The condition that is never true is joined by AND only when the criteria have already opened
    // a WHERE.
    check << (criteria.isEmpty() ? QStringLiteral("WHERE 1 = 0") : QStringLiteral("AND 1 = 0"));
    sqlite3_stmt *checked = prepareOne(d, check, QStringLiteral("check"));
    if (!checked)
        return 0;
    sqlite3_finalize(checked);
    const QStringList list = secoes.corpo + cond.linhas + secoes.cauda;
    // The next filter and the next sort must find the same sections again.
    const TSecoesSql again = SeparaSecoes(list);
    if (again.corpo != secoes.corpo || again.cauda != secoes.cauda)
        finding("a condition line moved a section marker", list.join(u'\n'));

    // Rows are compared only in a case that expectedRows can work out: one criterion on NOME with
    // one of its five operators. Field and operator are trimmed first because the input may put
    // blanks around them.
    const bool oneTextRow = criteria.size() == 1 &&
                            trimmed(criteria[0].CAMPO) == QLatin1String("NOME") &&
                            QStringList({QStringLiteral("IGUAL"), QStringLiteral("DIFERENTE"),
                                         QStringLiteral("INICIADO"), QStringLiteral("FINALIZADO"),
                                         QStringLiteral("CONTENDO")})
                                .contains(trimmed(criteria[0].OPERADOR));
    sqlite3_exec(d.db, "SAVEPOINT fuzz", nullptr, nullptr, nullptr);
    std::vector<QString> names;
    for (const char *n : storedNames)
        names.push_back(QString::fromUtf8(n));
    if (oneTextRow) {
        const QString v = trimmed(criteria[0].VALOR1);
        // Inserting the typed text gives the four matching operators a row to find, since
        // generated text would rarely equal a stored name. It goes into names as well, which keeps
        // both counts in step.
        if (!v.isEmpty()) {
            sqlite3_stmt *ins = nullptr;
            sqlite3_prepare_v2(d.db, "insert into vexal_pec__filtro (nome) values (?1)", -1, &ins,
                               nullptr);
            const QByteArray utf8 = v.toUtf8();
            sqlite3_bind_text(ins, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_finalize(ins);
            names.push_back(v);
        }
    }
    sqlite3_stmt *st = prepareOne(d, list, QStringLiteral("list"));
    // The conditions are the same as in the check, so their numbers must be taken here too.
    if (!st)
        finding("the list refuses a number its check took", list.join(u'\n'));
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        ++rows;
    // Noted before the counter is cleared: a query cut short has fewer rows than it should and is
    // not compared.
    const bool interrupted = d.steps > 100000;
    d.steps = 0;
    // Finalized before the rollback, so no read is still open when the inserted row is taken back;
    // the next input then finds the stored rows only.
    sqlite3_finalize(st);
    sqlite3_exec(d.db, "ROLLBACK TO fuzz", nullptr, nullptr, nullptr);
    sqlite3_exec(d.db, "RELEASE fuzz", nullptr, nullptr, nullptr);
    if (oneTextRow && !interrupted) {
        const int expected =
            expectedRows(trimmed(criteria[0].OPERADOR), trimmed(criteria[0].VALOR1), names);
        if (rows != expected)
            finding("the rows do not match the typed text",
                    QStringLiteral("%1 rows, %2 expected\n").arg(rows).arg(expected) +
                        list.join(u'\n'));
    }
    return 0;
}
