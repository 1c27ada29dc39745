// Log-on, the role's password and the permission functions, through the engine as the module
// and the host use them. No error text may carry a password.

#include "erpdb_fixture.h"

using namespace erpdb_test;

namespace {

// Checks who may log on, which permission flags a user gets and when the role is enabled, mostly
// through the engine and, where one SQLite connection must be watched closely, through
// RawConnection. Tests use build() to change user and role rows behind an open log-on or before a
// new one. databaseError() captures the text of a refusal, which is then compared with the
// expected message. The statement below turns null flags into 0, and readPermissions() reads its
// single row.
const QString permissions =
    QStringLiteral("SELECT NVL(vexal.pkg_vexal.get_NO_INSERT,0) NO_INSERT, "
                   "NVL(vexal.pkg_vexal.get_NO_UPDATE,0) NO_UPDATE, "
                   "NVL(vexal.pkg_vexal.get_NO_DELETE,0) NO_DELETE from DUAL");

// Each flag is a denial: 1 forbids the operation and 0 permits it. The order insert, update,
// delete matters, because expected values are written as bare triples such as {0, 1, 0}.
struct Flags {
    int noInsert, noUpdate, noDelete;
};

// Names neither a session nor a database, so the query works on the defaults; callers must be
// logged on there and keep that connection alive while reading.
Flags readPermissions()
{
    auto q = std::make_unique<engine::Query>();
    q->sql().add(permissions);
    q->open();
    return {q->fieldByName(QStringLiteral("NO_INSERT")).asInteger(),
            q->fieldByName(QStringLiteral("NO_UPDATE")).asInteger(),
            q->fieldByName(QStringLiteral("NO_DELETE")).asInteger()};
}

class Security : public PlantTest {};

TEST_F(Security, EachUserGetsTheirOwnPermissionFlags)
{
    // Each restricted user is denied exactly one operation, so two swapped columns would show up
    // as a mismatch.
    const struct {
        const char *user;
        Flags expected;
    } users[] = {
        {fullUser, {0, 0, 0}},
        {"SEM_INCLUSAO", {1, 0, 0}},
        {"SEM_ALTERACAO", {0, 1, 0}},
        {"SEM_EXCLUSAO", {0, 0, 1}},
    };
    for (const auto &u : users) {
        SCOPED_TRACE(u.user);
        // Nothing uses db directly, but it has to live until the flags are read, and it ends with
        // the loop body so that the next user starts with a new log-on.
        auto db = connect(QString::fromUtf8(u.user), userPassword());
        const Flags f = readPermissions();
        EXPECT_EQ(f.noInsert, u.expected.noInsert);
        EXPECT_EQ(f.noUpdate, u.expected.noUpdate);
        EXPECT_EQ(f.noDelete, u.expected.noDelete);
    }
}

TEST_F(Security, UserNamesAreComparedInCapitals)
{
    // The lower-case name must reach the SEM_EXCLUSAO row: noDelete is 1 for that user, and
    // get_usuario reports the name in capitals.
    auto db = connect(QStringLiteral("sem_exclusao"), userPassword());
    EXPECT_EQ(readPermissions().noDelete, 1);
    auto q = query({QStringLiteral("select vexal.pkg_vexal.get_usuario usuario from dual")});
    q->open();
    EXPECT_EQ(q->fieldByName(QStringLiteral("USUARIO")).asString(), QStringLiteral("SEM_EXCLUSAO"));
}

TEST_F(Security, NobodyLoggedOnMayDoNothing)
{
    RawConnection c(file());
    EXPECT_EQ(c.scalar("SELECT vexal__pkg_vexal__get_usuario()"), "NULL");
    // Joining the flags checks all three at once. A null among them would make the whole result
    // NULL, so 111 also means that each flag has a value without a log-on.
    EXPECT_EQ(
        c.scalar("SELECT vexal__pkg_vexal__get_no_insert() || vexal__pkg_vexal__get_no_update() || "
                 "vexal__pkg_vexal__get_no_delete()"),
        "111");
}

TEST_F(Security, PermissionsFollowTheUsersRowAtOnce)
{
    auto db = connect(QString::fromUtf8(fullUser), userPassword());
    EXPECT_EQ(readPermissions().noUpdate, 0);
    // The row changes while the user stays logged on. The next read must already give 1, so the
    // flags cannot be a copy taken at log-on.
    build("UPDATE vexal__usuario SET no_update = 1 WHERE nome_usuario = 'COMPLETO'");
    EXPECT_EQ(readPermissions().noUpdate, 1);
    build("UPDATE vexal__usuario SET ativo = 0 WHERE nome_usuario = 'COMPLETO'");
    const Flags locked = readPermissions();
    // With flags of 0 or 1 a sum of 3 means all are set. Locking thus denies insert and delete as
    // well, although only no_update was set in the row.
    EXPECT_EQ(locked.noInsert + locked.noUpdate + locked.noDelete, 3)
        << "a user locked meanwhile may do nothing";
}

// An unknown user and a wrong password read alike, so a refusal tells nobody which accounts
// exist; only the right password learns that an account is locked.
TEST_F(Security, RefusedLogOnsTellNothingButTheRightPasswordLearnsOfALock)
{
    const QString denied = QStringLiteral("ORA-01017: invalid username/password; logon denied");
    // The last two rows differ only in the password. The locked account with a wrong one reads
    // like any refusal, so the password has to be checked before the lock is disclosed.
    const struct {
        const char *user;
        QString password;
        QString expected;
    } cases[] = {
        {"NINGUEM", userPassword(), denied},
        {fullUser, rolePassword(), denied},
        {fullUser, userPassword() + QStringLiteral("x"), denied},
        {fullUser, QString(), denied},
        {"", userPassword(), denied},
        {lockedUser, rolePassword(), denied},
        {lockedUser, userPassword(), QStringLiteral("ORA-28000: the account is locked")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        // The returned connection is dropped at once; what counts is the error text that
        // databaseError() hands back.
        const QString error =
            databaseError([&] { connect(QString::fromUtf8(c.user), c.password); });
        EXPECT_EQ(error, c.expected);
        expectNoPassword(error);
    }
}

TEST_F(Security, AStoredHashThatIsNoHashRefusesTheLogOn)
{
    // The stored text equals the password typed below, so a log-on that fell back to comparing
    // plain text would succeed here.
    build("UPDATE vexal__usuario SET senha_hash = 'plain-text' WHERE nome_usuario = 'COMPLETO'");
    const QString error =
        databaseError([&] { connect(QString::fromUtf8(fullUser), QStringLiteral("plain-text")); });
    EXPECT_EQ(error, QStringLiteral("ORA-01017: invalid username/password; logon denied"));
}

TEST_F(Security, ADatabaseWithoutUsersSaysSo)
{
    build("DROP TABLE vexal__usuario_empresa; DROP VIEW vexal__empresas_permitidas; DROP TABLE "
          "vexal__usuario");
    const QString error =
        databaseError([&] { connect(QString::fromUtf8(fullUser), userPassword()); });
    // The code is the one of an ordinary refusal, but an explanation follows it, so the beginning
    // and a fragment are checked instead of the whole text.
    EXPECT_TRUE(error.startsWith(QStringLiteral("ORA-01017"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("this is no ERP database"))) << error.toStdString();
}

// Passwords of any characters log on and enable the role: each is one value, never SQL.
TEST_F(Security, PasswordsOfAnyCharactersAreOneValue)
{
    // The passwords hold a second statement, both kinds of quotes with a comment marker, outer
    // blanks that trimming would lose, and characters of several UTF-8 bytes.
    const QString passwords[] = {
        QStringLiteral("x; delete from vexal_pec.alcada_compra_diaria"),
        QStringLiteral("it's \"quoted\" -- and commented"),
        QStringLiteral(" blanks  inside and around "),
        QStringLiteral("senha-ação-ñ-€-日本"),
    };
    // This is the row the first password would delete if it ever ran as SQL; it is counted again
    // after the loop.
    build("INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data, caixa_previsto, "
          "valor_comprado,"
          " valor_faturado, caixa_disponivel) VALUES (1, '2025-06-10 00:00:00', 1, 0, 0, 1)");
    for (const QString &password : passwords) {
        SCOPED_TRACE(password.toStdString());
        // The smallest permitted iteration count keeps the four rounds short. One hash serves both
        // the user and the role, so each password is tried at log-on and at SET ROLE.
        const std::string hash =
            erpdb::hashPassword(password.toUtf8(), erpdb::newSalt(), erpdb::minKdfIterations)
                .toStdString();
        build("UPDATE vexal__usuario SET senha_hash = '" + hash +
              "' WHERE nome_usuario = 'COMPLETO'");
        build("UPDATE vexal__papel SET senha_hash = '" + hash +
              "' WHERE nome_papel = 'VEXAL_USER'");
        auto db = connect(QString::fromUtf8(fullUser), password);
        auto role = query({QStringLiteral("SET ROLE VEXAL_USER IDENTIFIED BY :password")});
        // The password is bound as a value, so the statement's text is the same whatever
        // characters it holds.
        role->paramByName(QStringLiteral("password")).setAsString(password);
        EXPECT_NO_THROW(role->execSQL());
        auto on = query({QStringLiteral(
            "select vexal.pkg_vexal.papel_habilitado('VEXAL_USER') on_ from dual")});
        on->open();
        EXPECT_EQ(on->fieldByName(QStringLiteral("ON_")).asInteger(), 1);
        // One extra character must be enough for a refusal, even though the role was enabled a
        // moment ago with the right password.
        role->paramByName(QStringLiteral("password")).setAsString(password + QStringLiteral("x"));
        const QString error = databaseError([&] { role->execSQL(); });
        EXPECT_EQ(error,
                  QStringLiteral("ORA-01979: missing or invalid password for role 'VEXAL_USER'"));
        EXPECT_FALSE(error.contains(password)) << error.toStdString();
    }
    RawConnection c(file());
    EXPECT_EQ(c.scalar("SELECT count(*) FROM vexal_pec__alcada_compra_diaria"), "1")
        << "no password ran as SQL";
}

TEST_F(Security, AFailedLogOnLeavesNobodyLoggedOn)
{
    RawConnection c(file());
    sqlite3_stmt *st = nullptr;
    // Both log-ons have to happen on one connection to show what the second does to the first,
    // hence a bare statement that can be stepped twice.
    ASSERT_EQ(sqlite3_prepare_v2(c.db(), "SELECT logon(?1, ?2)", -1, &st, nullptr), SQLITE_OK);
    const QByteArray right = userPassword().toUtf8();
    sqlite3_bind_text(st, 1, "COMPLETO", -1, SQLITE_STATIC);
    // SQLITE_STATIC means SQLite keeps the pointer without copying, so the byte array must outlive
    // the step. The length is in bytes, not characters.
    sqlite3_bind_text(st, 2, right.constData(), int(right.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(c.scalar("SELECT vexal__pkg_vexal__get_usuario()"), "COMPLETO");
    // A statement that has been stepped must be reset before it can be bound again. Resetting
    // keeps the bindings, so the user is still COMPLETO and only the password changes.
    sqlite3_reset(st);
    sqlite3_bind_text(st, 2, "wrong", -1, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(st), SQLITE_AUTH);
    sqlite3_finalize(st);
    // The refused attempt must also end the log-on that succeeded before it, so the name is gone
    // and insert is denied.
    EXPECT_EQ(c.scalar("SELECT vexal__pkg_vexal__get_usuario()"), "NULL");
    EXPECT_EQ(c.scalar("SELECT vexal__pkg_vexal__get_no_insert()"), "1");
}

// Starts each test logged on as the unrestricted user, so that a refusal comes from the role and
// not from the account.
class Role : public PlantTest {
protected:
    void SetUp() override
    {
        PlantTest::SetUp();
        m_db = connect(QString::fromUtf8(fullUser), userPassword());
    }
    // The role's name is an identifier, which cannot be bound, so it goes into the statement's
    // text; the password is bound. A refusal leaves this method as a database error.
    void setRole(const QString &role, const QString &password)
    {
        auto q = query({QStringLiteral("SET ROLE %1 IDENTIFIED BY :password").arg(role)});
        q->paramByName(QStringLiteral("password")).setAsString(password);
        q->execSQL();
    }
    // Asks the database anew on each call, so it can be compared before and after setRole(): 1
    // when the role is on, 0 when it is not.
    int enabled()
    {
        auto q = query({QStringLiteral(
            "select vexal.pkg_vexal.papel_habilitado('VEXAL_USER') on_ from dual")});
        q->open();
        return q->fieldByName(QStringLiteral("ON_")).asInteger();
    }
    // Holds the log-on for the whole test; the queries of setRole() and enabled() run on it.
    std::unique_ptr<engine::Database> m_db;
};

TEST_F(Role, TheRightPasswordEnablesTheRole)
{
    // Logging on alone does not enable the role.
    EXPECT_EQ(enabled(), 0);
    setRole(QStringLiteral("VEXAL_USER"), rolePassword());
    EXPECT_EQ(enabled(), 1);
}

TEST_F(Role, AWrongPasswordIsRefusedWithoutShowingIt)
{
    const QString wrong = userPassword();  // a real password, only not the role's
    const QString error = databaseError([&] { setRole(QStringLiteral("VEXAL_USER"), wrong); });
    EXPECT_EQ(error,
              QStringLiteral("ORA-01979: missing or invalid password for role 'VEXAL_USER'"));
    EXPECT_EQ(enabled(), 0);
}

TEST_F(Role, AnUnknownRoleIsNamed)
{
    // The password given is right for VEXAL_USER, so only the name can be at fault. Unlike an
    // unknown user, an unknown role is told apart from a wrong password.
    const QString error =
        databaseError([&] { setRole(QStringLiteral("VEXAL_ADMIN"), rolePassword()); });
    EXPECT_EQ(error, QStringLiteral("ORA-01919: role 'VEXAL_ADMIN' does not exist"));
}

TEST_F(Role, StoredHashesAreSaltedAndHoldNoPassword)
{
    // Every user has the same password, yet no two stored hashes are alike.
    RawConnection c(file());
    // count(DISTINCT) skips nulls while count(*) does not, so 5/5 means five users, all with a
    // hash and no two alike.
    EXPECT_EQ(c.scalar("SELECT count(DISTINCT senha_hash) || '/' || count(*) FROM vexal__usuario"),
              "5/5");
    const std::string password = userPassword().toStdString(), role = rolePassword().toStdString();
    // Counts offenders among the hashes of users and roles together: one without the expected
    // prefix, or one containing either password as plain text. Zero is therefore the passing
    // result.
    EXPECT_EQ(c.scalar("SELECT count(*) FROM (SELECT senha_hash h FROM vexal__usuario UNION ALL"
                       " SELECT senha_hash FROM vexal__papel) WHERE h NOT LIKE 'pbkdf2-sha256$%' "
                       "OR instr(h, '" +
                       password + "') > 0 OR instr(h, '" + role + "') > 0"),
              "0");
}

}  // namespace
