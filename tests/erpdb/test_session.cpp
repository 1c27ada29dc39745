// What the database keeps per connection: the session-parameter rows, the current company,
// the national-language settings, and the companies allowed to the logged-on user.

#include "erpdb_fixture.h"

#include <alcada_sql.h>

using namespace erpdb_test;

namespace {

// Checks the state a connection keeps for itself: session rows, current company, national-language
// settings and allowed companies. The helpers take a session and an alias, so the same statement
// can be sent down two connections that are open side by side under the same alias. Tests log on
// with connect(), change something through one connection, and read it back there and, where
// isolation matters, through the other one or a later one. The returned database has to stay alive
// while the helpers are used.
class Session : public PlantTest {
protected:
    // Inserts one row with bound values; order goes into n_value, the column by which readRows()
    // sorts.
    static void insertRow(engine::Session &session, const QString &alias, const QString &name,
                          int order, const QString &value)
    {
        auto q = query({QStringLiteral("insert into vexal.vexal_session (name, n_value, c_value)"
                                       " values (:name, :n_value, :c_value)")},
                       session, alias);
        q->paramByName(QStringLiteral("name")).setAsString(name);
        q->paramByName(QStringLiteral("n_value")).setAsInteger(order);
        q->paramByName(QStringLiteral("c_value")).setAsString(value);
        q->execSQL();
    }

    // The host's rows as the module reads them: "name=value" in n_value order.
    static QStringList readRows(engine::Session &session, const QString &alias)
    {
        // In LIKE only the percent sign is a wildcard here; the asterisks are ordinary characters
        // that belong to the names.
        auto q = query(
            {QStringLiteral(
                "select * from vexal.vexal_session where name like '*BDE*%' order by n_value")},
            session, alias);
        QStringList rows;
        for (q->open(); !q->eof(); q->next())
            rows << q->fieldByName(QStringLiteral("name")).asString() + QLatin1Char('=') +
                        q->fieldByName(QStringLiteral("c_value")).asString();
        return rows;
    }

    // Uses the same name filter as readRows(), so it removes just the rows that method would show,
    // and returns how many there were.
    static long long deleteRows(engine::Session &session, const QString &alias)
    {
        auto q = query({QStringLiteral("delete vexal.vexal_session where name like '*BDE*%'")},
                       session, alias);
        return q->execSQL();
    }

    // Gives the first column of the first row, so callers need not match the column's name. The
    // defaults serve tests with a single connection.
    static QVariant scalar(const QString &sql,
                           engine::Session &session = engine::Session::defaultSession(),
                           const QString &alias = QStringLiteral("Data_Base"))
    {
        auto q = query({sql}, session, alias);
        q->open();
        return q->field(0).value();
    }
};

TEST_F(Session, RowsOfOneConnectionAreInvisibleToAnother)
{
    // Declared before the databases so that these, destroyed in reverse order, are gone before the
    // sessions they were opened on.
    engine::Session hostSession, otherSession;
    const QString alias = QStringLiteral("Data_Base");
    auto host = connect(QString::fromUtf8(fullUser), userPassword(), hostSession);
    auto other = connect(QStringLiteral("SEM_INCLUSAO"), userPassword(), otherSession);

    // The rows go in with orders 2, 1 and 0, so a result in insertion order would be wrong, and
    // OTHER would come first if the name filter failed.
    insertRow(hostSession, alias, QStringLiteral("*BDE*SERVER NAME"), 2,
              QStringLiteral("plant.db"));
    insertRow(hostSession, alias, QStringLiteral("*BDE*LANGUAGE"), 1, QStringLiteral("2"));
    insertRow(hostSession, alias, QStringLiteral("OTHER"), 0, QStringLiteral("not the module's"));
    insertRow(otherSession, alias, QStringLiteral("*BDE*LANGUAGE"), 1, QStringLiteral("3"));

    EXPECT_EQ(readRows(hostSession, alias),
              QStringList({QStringLiteral("*BDE*LANGUAGE=2"),
                           QStringLiteral("*BDE*SERVER NAME=plant.db")}));
    EXPECT_EQ(readRows(otherSession, alias), QStringList({QStringLiteral("*BDE*LANGUAGE=3")}));

    // Two of the three rows match the filter, and the other connection's row of the same name must
    // survive.
    EXPECT_EQ(deleteRows(hostSession, alias), 2);
    EXPECT_TRUE(readRows(hostSession, alias).isEmpty());
    EXPECT_EQ(readRows(otherSession, alias), QStringList({QStringLiteral("*BDE*LANGUAGE=3")}));
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) n from vexal.vexal_session"), hostSession, alias)
            .toInt(),
        1)
        << "rows not named *BDE* stay";
}

TEST_F(Session, RowsLeaveNothingInTheDatabaseFile)
{
    {
        // The inner block closes this connection before the file is opened again, so anything
        // found later could only have come from the file.
        auto db = connect(QString::fromUtf8(fullUser), userPassword());
        insertRow(engine::Session::defaultSession(), QStringLiteral("Data_Base"),
                  QStringLiteral("*BDE*PASSWORD"), 1, userPassword());
    }
    RawConnection later(file());
    // The table exists for the new connection too, but empty; the next check finds no trace of it
    // in the file's own schema.
    EXPECT_EQ(later.scalar("SELECT count(*) FROM vexal__vexal_session"), "0");
    EXPECT_EQ(later.scalar("SELECT count(*) FROM sqlite_schema WHERE name LIKE '%vexal_session%'"),
              "0");
}

TEST_F(Session, LogOnMakesTheUsersDefaultCompanyCurrent)
{
    // An empty QVariant stands for a user without a default company, for whom the query must
    // return null.
    const struct {
        const char *user;
        QVariant company;
    } cases[] = {{fullUser, 1}, {"SEM_INCLUSAO", 2}, {"SEM_ALTERACAO", QVariant()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        auto db = connect(QString::fromUtf8(c.user), userPassword());
        const QVariant company =
            scalar(QStringLiteral("select VEXAL.PKG_VEXAL.Get_Empresa EMPRESA from dual"));
        // Nullness is compared first, because toInt() turns a null into 0, which would hide the
        // difference between no company and company 0.
        EXPECT_EQ(company.isNull(), c.company.isNull());
        if (!c.company.isNull()) {
            EXPECT_EQ(company.toInt(), c.company.toInt());
        }
    }
}

TEST_F(Session, SetEmpresaChangesOnlyThisConnectionsCompany)
{
    engine::Session otherSession;
    auto db = connect(QString::fromUtf8(fullUser), userPassword());
    auto other = connect(QString::fromUtf8(fullUser), userPassword(), otherSession);

    auto set = query({QStringLiteral("BEGIN VEXAL.PKG_VEXAL.SET_EMPRESA(:empresa); END;")});
    // The code is sent as a floating-point 2, which must pass as a whole number.
    set->paramByName(QStringLiteral("empresa")).setAsFloat(2);
    set->execSQL();

    const QString get = QStringLiteral("select VEXAL.PKG_VEXAL.Get_Empresa EMPRESA from dual");
    EXPECT_EQ(scalar(get).toInt(), 2);
    // The same user is logged on twice, so 1 here is that user's default company, untouched by the
    // change on the first connection.
    EXPECT_EQ(scalar(get, otherSession).toInt(), 1);
}

TEST_F(Session, SetEmpresaRefusesWhatIsNoCompanyCode)
{
    auto db = connect(QString::fromUtf8(fullUser), userPassword());
    // One value is a number but not whole, the other is text that is no number; both must end in
    // the same message.
    for (const QVariant &bad : {QVariant(2.5), QVariant(QStringLiteral("abc"))}) {
        auto set = query({QStringLiteral("BEGIN VEXAL.PKG_VEXAL.SET_EMPRESA(:empresa); END;")});
        set->paramByName(QStringLiteral("empresa")).setValue(bad);
        const QString error = databaseError([&] { set->execSQL(); });
        EXPECT_TRUE(error.contains(QStringLiteral("set_empresa: company code: not a whole number")))
            << error.toStdString();
    }
    // A refused call must leave the company that the log-on set.
    EXPECT_EQ(
        scalar(QStringLiteral("select VEXAL.PKG_VEXAL.Get_Empresa EMPRESA from dual")).toInt(), 1);
}

TEST_F(Session, SetNlsParametersLoadsTheDatabasesSettings)
{
    auto db = connect(QString::fromUtf8(fullUser), userPassword());
    const QString get =
        QStringLiteral("select vexal.pkg_vexal.get_nls_parameter('NLS_DATE_FORMAT') f from dual");
    // the log-on made them already, and the engine's functions read them
    EXPECT_EQ(scalar(get).toString(), QStringLiteral("DD/MM/YYYY"));
    // G and D in the format stand for the group and decimal marks of the settings, so 1234.5 with
    // two decimals becomes 1.234,50.
    EXPECT_EQ(scalar(QStringLiteral("select to_char(1234.5, 'FM9G999D00') f from dual")).toString(),
              QStringLiteral("1.234,50"));
    auto set = query({QStringLiteral("BEGIN VEXAL.SET_NLS_PARAMETERS; END;")});
    set->execSQL();
    EXPECT_EQ(scalar(get).toString(), QStringLiteral("DD/MM/YYYY"));
    // The name is given in lower case and must still be found. The value lists the decimal mark
    // first and the group mark second.
    EXPECT_EQ(
        scalar(
            QStringLiteral(
                "select vexal.pkg_vexal.get_nls_parameter('nls_numeric_characters') f from dual"))
            .toString(),
        QStringLiteral(",."));
}

TEST_F(Session, AllowedCompaniesAreTheLoggedOnUsers)
{
    // The statement comes from alcada_sql and is not written out again here, so the test follows
    // it when it changes.
    const QStringList qryEmpresa = alcada_sql::empresas();
    const struct {
        const char *user;
        // Each list holds 0 next to the user's own companies. Lists are compared element by
        // element, so the order of the rows counts as well.
        QList<int> companies;
    } cases[] = {{fullUser, {0, 1, 2}}, {"SEM_INCLUSAO", {0, 2}}, {"SEM_EXCLUSAO", {0, 1, 3}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        auto db = connect(QString::fromUtf8(c.user), userPassword());
        auto q = query(qryEmpresa);
        QList<int> companies;
        for (q->open(); !q->eof(); q->next())
            companies << q->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger();
        EXPECT_EQ(companies, c.companies);
    }
}

}  // namespace
