/*
 * Pins down what the module's free routines return and how they fail: company names and logos, the
 * current company and server clock, session parameters, the record-changed check and the
 * conditional choice. The database tests run on both backends, with the fixture supplying the host
 * connection and the data module. Several call releaseHost() partway through to take the database
 * away, so whatever needs data has to come before that call. The Iif tests at the end need no
 * database.
 */
#include "module_fixture.h"

#include <QDateTime>

namespace {

struct NameCase {
    double code;
    const char *expected;
};

// Named by its case in the test output, not as raw bytes.
inline void PrintTo(const NameCase &c, std::ostream *os) { *os << "code " << c.code; }

class NomeEmpresaTest : public test_backend::OnBackendsWithCases<DataModuleFixture, NameCase> {};

// Only the letters a to z are raised; accented ones stay as stored, so "São" becomes "SãO".
TEST_P(NomeEmpresaTest, CapitalsOfPlainLettersOnly)
{
    EXPECT_EQ(NomeEmpresa(GetParam().code), QString::fromUtf8(GetParam().expected));
}

// The code is matched without rounding: 2.0000001 finds no company although 2 exists. An unknown
// code gives an empty name, not an error.
VEXAL_CASES_ON_BOTH_BACKENDS(Companies, NomeEmpresaTest,
                         testing::Values(NameCase{1, "FRIGORíFICO SãO JORGE LTDA"},
                                         NameCase{2, "FRIGORíFICO DO SUL S.A."},
                                         NameCase{2.0000001, ""}, NameCase{99, ""}));

TEST_P(DataModuleTest, NomeEmpresaOfAllCompaniesNeedsNoDatabase)
{
    releaseHost();  // any query would now try to connect with no settings and fail
    EXPECT_EQ(NomeEmpresa(0), "<Todas>");
    EXPECT_EQ(NomeEmpresa(-3), "<Todas>");
    EXPECT_FALSE(dm->Database1.connected());
    // The counterpart of the checks above: a real code does need the database, which proves that
    // it was out of reach while 0 and -3 were answered.
    EXPECT_THROW(NomeEmpresa(1), engine::DatabaseError);
}

TEST_P(DataModuleTest, LogotipoEmpresaIsABitmapOrNothingAndNeverFails)
{
    // The user's company (2) has a bitmap.
    const auto logo = LogotipoEmpresa();
    // An assertion that stops the test, since the lines below dereference the optional.
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->size(), QSize(2, 2));
    EXPECT_EQ(QColor(logo->pixel(1, 1)), QColor(10, 120, 200));

    for (double company : {1.0, 3.0}) {  // no logo, not a bitmap
        dm->SetEmpresa(company);
        EXPECT_FALSE(LogotipoEmpresa().has_value()) << company;
    }
    // A company that is not the user's (here none at all) the database refuses to make
    // current; the logo stays the current company's.
    EXPECT_THROW(dm->SetEmpresa(99), engine::DatabaseError);
    // The current company is still 3, the last one the loop set, and its logo bytes are not an
    // image.
    EXPECT_FALSE(LogotipoEmpresa().has_value());
    releaseHost();  // and the database cannot be reached at all
    // The failure is swallowed and reported as no logo, without a message box, whereas
    // EmpresaAtual() throws in the same situation.
    EXPECT_FALSE(LogotipoEmpresa().has_value());
    EXPECT_TRUE(boxes.empty());
}

TEST_P(DataModuleTest, EmpresaAtualAndServerClock)
{
    const QVariant company = EmpresaAtual();
    // The type is checked apart from the value because toInt() would also convert a text or a
    // double.
    EXPECT_EQ(company.typeId(), QMetaType::Int);
    EXPECT_EQ(company.toInt(), plant::userDefaultCompany);

    const QDateTime server = DataHoraServidor();
    ASSERT_TRUE(server.isValid());
    const double local = engine::toDayNumber(engine::naiveDateTime(QDateTime::currentDateTime()));
    // Day numbers count in days, so 1.0 / 24 allows one hour: a slow run passes, a clock shifted
    // by a longer time zone offset does not.
    EXPECT_LT(std::abs(engine::toDayNumber(server) - local), 1.0 / 24)
        << "the server is this machine";

    releaseHost();
    EXPECT_THROW(EmpresaAtual(), engine::DatabaseError);
    EXPECT_THROW(DataHoraServidor(), engine::DatabaseError);
}

TEST_P(DataModuleTest, LeParametrosSessaoReadsInOrderAndDeletesOnlyItsRows)
{
    // Written out of order (2, 1, 3) so that the expected text proves the sorting by n_value.
    host->writeRow("SERVER NAME", 2, "/srv/plant->db");
    host->writeRow("LANGUAGE", 1, "2");
    // Stored as "*BDE*A*BDE*B" and read back as "AB": the marker is removed wherever it occurs in
    // the name, not just at the start.
    host->writeRow("A*BDE*B", 3, "x");
    {
        engine::Query q;
        q.setDatabaseName(host->alias());
        q.sql().add(
            "insert into vexal.vexal_session (name, n_value, c_value) values ('OUTRO', 0, 'fica')");
        // This row has no marker and sorts first with 0, so it would show up at the head of the
        // text if it were read. It is the one row left afterwards.
        q.execSQL();
    }
    QString text = "old";
    LeParametrosSessao(text);
    EXPECT_EQ(text, "LANGUAGE=2\r\nSERVER NAME=/srv/plant->db\r\nAB=x\r\n");
    EXPECT_EQ(host->sessionRowCount(), 1);

    // The first call deleted the marked rows, so the second finds none and empties the text
    // instead of keeping the old one.
    LeParametrosSessao(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(host->sessionRowCount(), 1);
}

TEST_P(DataModuleTest, LeParametrosSessaoFailureKeepsTheTextAndPropagates)
{
    host->writeRow("LANGUAGE", 1, "3");
    engine::Query drop;
    drop.setDatabaseName(host->alias());
    // On the server the session's rows are a view over a table of each connection's own.
    drop.sql().add(postgres() ? "drop view vexal.vexal_session" : "drop table vexal.vexal_session");
    drop.execSQL();
    QString text = "before";
    EXPECT_THROW(LeParametrosSessao(text), engine::DatabaseError);
    // The caller's text is replaced only once reading has succeeded.
    EXPECT_EQ(text, "before");
}

// A query over the companies in cached-update mode, for the record-changed checks.
class RegistroAlteradoTest : public DataModuleTest {
protected:
    // The condition is pasted into the SQL as it stands. The tests edit or insert but never apply
    // their updates, so the plant's companies stay as built.
    void open(const char *where = "CODIGO_EMPRESA = 1")
    {
        q.sql().add("select CODIGO_EMPRESA, RAZAO_SOCIAL, CIDADE, LOGOTIPO from VEXAL_FIS.EMPRESA");
        q.sql().add(QString(" where ") + where);
        q.setCachedUpdates(true);
        q.open();
    }
    engine::Query q;
};

VEXAL_ON_BOTH_BACKENDS(RegistroAlteradoTest);

TEST_P(RegistroAlteradoTest, NothingClosedOrEmptyIsUnchanged)
{
    EXPECT_FALSE(RegistroAlterado(nullptr));
    EXPECT_FALSE(RegistroAlterado(&q));
    // A condition that is never true gives an open query without a current record, the third state
    // after null and closed.
    open("1 = 0");
    EXPECT_FALSE(RegistroAlterado(&q));
}

TEST_P(RegistroAlteradoTest, InsertCountsAnyFilledField)
{
    open();
    q.insert();
    EXPECT_FALSE(RegistroAlterado(&q)) << "all fields still null";
    q.fieldByName("CIDADE").setAsString("Goiás");
    EXPECT_TRUE(RegistroAlterado(&q));
    // Discards the city, so that in the next insert the blob is the only filled field.
    q.cancel();
    q.insert();
    q.fieldByName("LOGOTIPO").setValue(plant::bmpLogo());
    EXPECT_TRUE(RegistroAlterado(&q)) << "a blob written counts";
}

TEST_P(RegistroAlteradoTest, EditComparesTextFormsAndBlobMarks)
{
    open();
    EXPECT_FALSE(RegistroAlterado(&q)) << "browsing";
    q.edit();
    EXPECT_FALSE(RegistroAlterado(&q));
    const QString city = q.fieldByName("CIDADE").asString();
    q.fieldByName("CIDADE").setAsString("Anápolis");
    EXPECT_TRUE(RegistroAlterado(&q));
    q.fieldByName("CIDADE").setAsString(city);
    EXPECT_FALSE(RegistroAlterado(&q)) << "changed and changed back";
    // The field already holds 1, and writing 1.0 gives the same text form, so this is no change.
    q.fieldByName("CODIGO_EMPRESA").setAsFloat(1.0);
    EXPECT_FALSE(RegistroAlterado(&q)) << "same number";
    q.fieldByName("CIDADE").clear();
    EXPECT_TRUE(RegistroAlterado(&q)) << "a value made null";
    // Drops the cleared city; otherwise it would count as a change and hide what the blob check
    // below is after.
    q.cancel();

    q.edit();
    // Company 1 has no logo, so the content is as empty as before; it is the act of writing the
    // blob that counts.
    q.fieldByName("LOGOTIPO").setValue(QByteArray());
    EXPECT_TRUE(RegistroAlterado(&q)) << "blob marked modified, everything else unchanged";
}

struct IifCase {
    const char *name;
    QVariant condition;
    bool pickFirst;
};

// Named by its case in the test output, not as raw bytes.
inline void PrintTo(const IifCase &c, std::ostream *os) { *os << c.name; }

class IifTest : public testing::TestWithParam<IifCase> {};

TEST_P(IifTest, ChoosesByTheConditionsTruth)
{
    // The two choices differ in type as well as value, so a result converted on its way through
    // Iif would show.
    const QVariant a = QStringLiteral("sim"), b = 7;
    const QVariant r = Iif(GetParam().condition, a, b);
    EXPECT_EQ(r, GetParam().pickFirst ? a : b);
    EXPECT_EQ(a, QVariant(QStringLiteral("sim")));
}

// Any number other than zero is true, and 0.5 is not cut down to 0 first. Text may be a truth word
// in any case or a number, so "0" is false. An unassigned variant picks the second value.
INSTANTIATE_TEST_SUITE_P(Conditions, IifTest,
                         testing::Values(IifCase{"True", true, true},
                                         IifCase{"False", false, false}, IifCase{"One", 1, true},
                                         IifCase{"Zero", 0, false}, IifCase{"Negative", -2, true},
                                         IifCase{"Fraction", 0.5, true},
                                         IifCase{"TextTrue", QStringLiteral("TRUE"), true},
                                         IifCase{"TextFalse", QStringLiteral("false"), false},
                                         IifCase{"TextNumber", QStringLiteral("0"), false},
                                         IifCase{"Unassigned", QVariant(), false}),
                         [](const testing::TestParamInfo<IifCase> &i) {
                             // The name becomes part of the test's own name, so it must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(i.param.name);
                         });

TEST(IifErrors, UnconvertibleConditionsFail)
{
    EXPECT_THROW(Iif(QStringLiteral("talvez"), 1, 2), std::runtime_error);
    // A variant holding a null pointer is refused, unlike the unassigned QVariant() above, which
    // counts as false.
    EXPECT_THROW(Iif(QVariant::fromValue(nullptr), 1, 2), std::runtime_error);
    EXPECT_THROW(Iif(QDateTime::currentDateTime(), 1, 2), std::runtime_error);
}

}  // namespace
