// vexal-sql: runs Oracle-dialect statements through the engine exactly as the module does,
// and prints the rows or the error.
//
//   vexal-sql [--plain] [--user NAME] [--param NAME[:TYPE]=VALUE]... DATABASE [STATEMENT]...
//   vexal-sql [--user NAME] [--param NAME[:TYPE]=VALUE]... --postgres CONNINFO [STATEMENT]...
//
// DATABASE is an SQLite file; CONNINFO a PostgreSQL server's libpq conninfo or URI. Without
// statements on the command line they are read from standard input, each ended by ";" at the
// end of a line, or by a line holding only "/" (PL/SQL blocks end only that way or with
// "END;"). The password comes from VEXAL_PASSWORD.
// The ERP database's extension is loaded unless --plain asks for a bare SQLite database.

#include "engine/dataset.h"
#include "engine/paths.h"
#include "erpdb/connection.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

void usage()
{
    std::fputs(
        "usage: vexal-sql [--plain] [--user NAME] [--param NAME[:TYPE]=VALUE]... DATABASE "
        "[STATEMENT]...\n"
        "       vexal-sql [--user NAME] [--param NAME[:TYPE]=VALUE]... --postgres CONNINFO "
        "[STATEMENT]...\n"
        "Statements are Oracle's dialect; without them, standard input is read.\n"
        "--param binds :NAME of the statements; TYPE is text (the default), number (digits with\n"
        "a decimal point: 1234.56), integer, date (2026-12-15) or datetime (2026-12-15 08:30:00),\n"
        "for example --param d:date=2026-12-15; an empty VALUE binds NULL.\n"
        "The account's password is taken from the environment variable VEXAL_PASSWORD.\n"
        "--plain opens any SQLite database, without the ERP database's extension.\n"
        "--postgres runs them on the ERP database of a PostgreSQL server instead: CONNINFO is\n"
        "a libpq connection string (\"host=... port=... dbname=... user=...\") or a\n"
        "postgresql:// URI, without a password (PGPASSWORD or ~/.pgpass give the server's).\n",
        stderr);
}

// Judges by the first word, in lower case, to choose between opening a cursor and executing. The
// test for "(select" is on the start of the word, so a parenthesis directly before it is accepted
// too.
bool returnsRows(const QString &sql)
{
    const QString head =
        sql.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0).toLower();
    return head == QLatin1String("select") || head == QLatin1String("with") ||
           head.startsWith(QLatin1String("(select"));
}

// Expects an open query and goes from its current row to the end, leaving the closing to the
// caller.
void printRows(engine::Query &q)
{
    QStringList header;
    for (int i = 0; i < q.fieldCount(); ++i)
        header << q.field(i).fieldName();
    std::cout << header.join(QStringLiteral(" | ")).toStdString() << '\n';
    long long n = 0;
    for (; !q.eof(); q.next(), ++n) {
        QStringList row;
        for (int i = 0; i < q.fieldCount(); ++i) {
            const engine::Field &f = q.field(i);
            // Null is tested first, so a null blob prints NULL and not a size. Other blobs print
            // their length in bytes, except memos, which hold text and are printed as such.
            if (f.isNull())
                row << QStringLiteral("NULL");
            else if (f.isBlob() && f.dataType() != engine::ftMemo)
                row << QStringLiteral("<%1 bytes>").arg(f.asBytes().size());
            else
                row << f.asString();
        }
        std::cout << row.join(QStringLiteral(" | ")).toStdString() << '\n';
    }
    std::cout << '(' << n << (n == 1 ? " row)" : " rows)") << '\n';
}

// A value given on the command line, with the type it binds as.
struct TypedParam {
    QString name;
    QVariant value;
    // Stays as it is for the type "text", which has no assignment of its own in typedParam().
    engine::TFieldType type = engine::ftString;
};

// NAME[:TYPE]=VALUE; nothing, with the reason, when the value is not of its type.
std::optional<TypedParam> typedParam(const QString &arg, QString &problem)
{
    // The split is at the first "=", so the value may hold more of them: x=a=b gives the name x
    // and the value a=b. In d:date=2026-12-15 the left part is then split at its colon into d and
    // date.
    const QString left = arg.section(QLatin1Char('='), 0, 0);
    const QString text = arg.section(QLatin1Char('='), 1);
    TypedParam p;
    p.name = left.section(QLatin1Char(':'), 0, 0);
    const QString type = left.contains(QLatin1Char(':'))
                             ? left.section(QLatin1Char(':'), 1).toLower()
                             : QStringLiteral("text");
    if (p.name.isEmpty()) {
        problem = QStringLiteral("a parameter needs a name");
        return std::nullopt;
    }
    // Takes 1234.56 and -5 but not .5, 5. or 1e3: a point needs digits on both sides.
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?$"));
    // At most 18 digits, which always fit in 64 bits, so the conversion below cannot overflow.
    static const QRegularExpression integer(QStringLiteral("^[-+]?[0-9]{1,18}$"));
    if (type == QLatin1String("text")) {
        p.value = text;
    } else if (type == QLatin1String("number")) {
        p.type = engine::ftBCD;  // the digits as written, never through binary floating point
        if (!text.isEmpty() && !number.match(text).hasMatch())
            problem = QStringLiteral("not a number: %1").arg(text);
        p.value = text;
    } else if (type == QLatin1String("integer")) {
        p.type = engine::ftLargeint;
        if (!text.isEmpty() && !integer.match(text).hasMatch())
            problem = QStringLiteral("not an integer: %1").arg(text);
        // An empty text becomes a null variant, which run() turns into a cleared parameter.
        p.value = text.isEmpty() ? QVariant() : QVariant(text.toLongLong());
    } else if (type == QLatin1String("date") || type == QLatin1String("datetime")) {
        p.type = type == QLatin1String("date") ? engine::ftDate : engine::ftDateTime;
        const QDateTime dt =
            type == QLatin1String("date")
                ? QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0))
                : QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // An empty text gives an invalid date too, so it is let through here and made null below.
        if (!text.isEmpty() && !dt.isValid())
            problem =
                QStringLiteral("not a %1 (%2): %3")
                    .arg(type,
                         type == QLatin1String("date") ? QStringLiteral("YYYY-MM-DD")
                                                       : QStringLiteral("YYYY-MM-DD HH:MM:SS"),
                         text);
        p.value = text.isEmpty() ? QVariant() : QVariant(dt);
    } else {
        problem =
            QStringLiteral("unknown type %1 (text, number, integer, date, datetime)").arg(type);
    }
    // Tests the caller's string, not a local flag, so problem has to be empty on entry or a good
    // value is refused.
    if (!problem.isEmpty())
        return std::nullopt;
    return p;
}

// Runs one statement and reports a database error on the error stream, returning false so that
// main can go on with the next one. Other exceptions pass through.
bool run(engine::Query &q, const QString &sql, const QList<TypedParam> &params)
{
    try {
        // The text comes first, because the parameters are then looked up by name in the query.
        // Those the statement does not use are skipped, which lets one --param list serve several
        // statements.
        q.sql().setText(sql);
        for (const TypedParam &tp : params)
            if (engine::Param *p = q.params().find(tp.name)) {
                // The type is set even for a null value, so the parameter is a typed NULL.
                p->setDataType(tp.type);
                if (tp.value.isNull())
                    p->clear();
                else
                    p->setValue(tp.value);
            }
        if (returnsRows(sql)) {
            q.open();
            printRows(q);
            q.close();
        } else {
            // A negative count stands for no count to report, and then just "ok" is printed.
            const long long n = q.execSQL();
            std::cout << "ok"
                      << (n >= 0 ? ", " + std::to_string(n) + " rows affected" : std::string())
                      << '\n';
        }
        return true;
    } catch (const engine::DatabaseError &e) {
        std::cerr << "error: " << e.what() << '\n';
        return false;
    }
}

// Bytes that are not UTF-8 would become U+FFFD on the way in and be stored so: refused.
QString utf8OrExit(const std::string &bytes, const QString &where)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Qt's decoder does its work when the result is converted to a QString, so hasError() has a
    // meaning only after this line.
    const QString text = decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decode.hasError()) {
        std::cerr << "vexal-sql: ORA-29275: partial multibyte character (" << where.toStdString()
                  << " is not valid UTF-8)\n";
        // Ends the whole program from here, so callers need not handle a failure.
        std::exit(1);
    }
    return text;
}

// Reads to the end of the input and splits it, returning the statements in order. Lines are
// gathered in current until a terminator is seen: "select 1" followed by "from dual;" becomes one
// statement of two lines without its semicolon.
std::vector<QString> readStatements(std::istream &in)
{
    std::vector<QString> out;
    QString current;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        const QString l = utf8OrExit(line, QStringLiteral("line %1 of the input").arg(++number));
        const QString t = l.trimmed();
        // After a statement already ended by a semicolon, current is empty and the slash adds
        // nothing, so a script may use both.
        if (t == QLatin1String("/")) {
            if (!current.trimmed().isEmpty())
                out.push_back(current);
            current.clear();
            continue;
        }
        current += l + QLatin1Char('\n');
        // Taken from the start of the text gathered so far, not from this line, so a block is
        // still known as one many lines later. Its inner semicolons then do not split it.
        const QString head = current.trimmed().toUpper();
        const bool block =
            head.startsWith(QLatin1String("BEGIN")) || head.startsWith(QLatin1String("DECLARE"));
        if (block ? t.toUpper().endsWith(QLatin1String("END;")) : t.endsWith(QLatin1Char(';'))) {
            // A plain statement loses its semicolon; a block keeps the one after END, which is
            // part of its syntax.
            QString s = current.trimmed();
            if (!block)
                s.chop(1);
            out.push_back(s);
            current.clear();
        }
    }
    // A last statement without a terminator is still run.
    if (!current.trimmed().isEmpty())
        out.push_back(current.trimmed());
    return out;
}

}  // namespace

// Reads the options, opens the database, collects the statements and runs them in order. Exit code
// 2 means wrong usage or connection settings, 1 a failed open, a failed statement or text that is
// not UTF-8, and 0 success.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Looks at the raw bytes, since in the arguments Qt has already converted the damage could no
    // longer be told from real text.
    for (int i = 1; i < argc; ++i)
        utf8OrExit(argv[i], QStringLiteral("argument %1").arg(i));
    QStringList args = app.arguments().mid(1);
    QString user;
    QString conninfo;
    bool postgres = false;
    bool plain = false;
    QList<TypedParam> params;
    // Stops at the first argument without "--", so options have to come before DATABASE, and a
    // later statement may itself begin with a "--" comment.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--help")) {
            usage();
            return 0;
        }
        if (opt == QLatin1String("--plain")) {
            plain = true;
            continue;
        }
        // The options from here on take a value, so one at the very end of the line is an error.
        if (args.isEmpty()) {
            usage();
            return 2;
        }
        const QString value = args.takeFirst();
        if (opt == QLatin1String("--user")) {
            user = value;
        } else if (opt == QLatin1String("--postgres") && !postgres) {
            // A second --postgres does not get here but falls to the usage message, as does a
            // --param without "=".
            conninfo = value;
            postgres = true;
        } else if (opt == QLatin1String("--param") && value.contains(QLatin1Char('='))) {
            // Fresh for each parameter, as typedParam() relies on.
            QString problem;
            const auto p = typedParam(value, problem);
            if (!p) {
                std::cerr << "vexal-sql: --param " << problem.toStdString() << '\n';
                return 2;
            }
            params.append(*p);
        } else {
            usage();
            return 2;
        }
    }
    // An SQLite run needs DATABASE as its next argument, while --plain has no meaning for a
    // PostgreSQL server.
    if ((!postgres && args.isEmpty()) || (postgres && plain)) {
        usage();
        return 2;
    }
    engine::Database db;
    db.setDatabaseName(QStringLiteral("Data_Base"));
    QStringList dbParams;
    try {
        // Taking DATABASE off the list here leaves just the statements in args for the code below.
        const QStringList erp =
            postgres ? erpdb::postgresConnectionParams(conninfo)
                     : QStringList{QStringLiteral("SERVER NAME=") + args.takeFirst()} +
                           (plain ? QStringList()
                                  : erpdb::sqliteConnectionParams(engine::executableFolder()));
        // Without --user there is no name or password to log on with, so the LOGON FUNCTION line
        // is left out.
        for (const QString &line : erp)
            if (!user.isEmpty() || !line.startsWith(QLatin1String("LOGON FUNCTION=")))
                dbParams << line;
    } catch (const std::invalid_argument &e) {
        // Settings that cannot be used count as wrong usage, unlike a database that fails to open,
        // which gives 1.
        std::cerr << "error: " << e.what() << '\n';
        return 2;
    }
    if (!user.isEmpty()) {
        dbParams << QStringLiteral("USER NAME=") + user
                 << QStringLiteral("PASSWORD=") + qEnvironmentVariable("VEXAL_PASSWORD");
    }
    db.setParams(dbParams);
    try {
        db.open();
    } catch (const engine::DatabaseError &e) {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }
    std::vector<QString> statements;
    for (const QString &a : args)
        statements.push_back(a);
    // Standard input is read in full before the first statement runs, so a bad byte in its last
    // line means that none of them is executed.
    if (statements.empty())
        statements = readStatements(std::cin);
    engine::Query q;
    bool ok = true;
    // run() stands on the left of && so that it is called even after a failure. The other way
    // round, the first error would skip the remaining statements.
    for (const QString &s : statements)
        ok = run(q, s, params) && ok;
    return ok ? 0 : 1;
}
