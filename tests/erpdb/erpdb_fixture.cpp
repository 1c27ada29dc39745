/*
 * Builds a small plant of three companies, five users and one role in a temporary SQLite file, and
 * offers ways to connect to it. PlantTest::SetUp creates the schema through the builder
 * connection, then adds the companies before the users that refer to them; TearDown closes that
 * connection. RawConnection opens the existing file again with the extension loaded, while
 * connect() and query() go through the engine and find each other by session and alias.
 */
#include "erpdb_fixture.h"

#include <erpdb/connection.h>

namespace erpdb_test {

RawConnection::RawConnection(const QString &file)
{
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new, empty database.
    if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        throw std::runtime_error("cannot open " + file.toStdString());
    // Extension loading is off by default; this switch allows the C call below but not the SQL
    // function load_extension().
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *error = nullptr;
    if (sqlite3_load_extension(m_db, VEXAL_ERPDB_EXTENSION, "sqlite3_vexal_erpdb_init", &error) !=
        SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("cannot load the extension: " + message);
    }
    // SQLite keeps this setting per connection, so it has to be made on each one opened.
    sqlite3_exec(m_db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
}

RawConnection::~RawConnection() { sqlite3_close(m_db); }

std::string RawConnection::tryExec(const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
        return {};
    std::string message = error ? error : sqlite3_errmsg(m_db);
    sqlite3_free(error);
    expectNoPassword(QString::fromStdString(message));
    return message;
}

void RawConnection::exec(const std::string &sql)
{
    const std::string error = tryExec(sql);
    EXPECT_EQ(error, "") << sql;
}

std::string RawConnection::scalar(const std::string &sql)
{
    sqlite3_stmt *st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
        return out;
    }
    const int rc = sqlite3_step(st);
    // A statement that yields no row ends in SQLITE_DONE and fails the test as well, so callers
    // need a query that returns one.
    if (rc == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        out = text ? std::string(text, std::size_t(sqlite3_column_bytes(st, 0))) : "NULL";
    } else {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
    }
    sqlite3_finalize(st);
    return out;
}

void PlantTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_EQ(sqlite3_open_v2(file().toUtf8().constData(), &m_builder,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    erpdb::createSchema(m_builder);
    for (int code : {1, 2, 3}) {
        erpdb::Company c;
        c.code = code;
        c.name = "Frigorífico Teste " + std::to_string(code) + " Ltda";
        // Company 1 alone gets a logo, of 62 bytes (2 + 60); the other two keep the field's
        // default.
        if (code == 1)
            c.logo = QByteArray("BM") + QByteArray(60, '\0');
        erpdb::addCompany(m_builder, c);
    }
    const auto hash = [](const QString &password) {
        return erpdb::hashPassword(password.toUtf8(), erpdb::newSalt(), erpdb::minKdfIterations);
    };
    // After name and description come the no_insert, no_update and no_delete flags, the active
    // flag, the default company (which may be absent) and the permitted companies. The backend
    // tests expect these very values: SEM_INCLUSAO reads back as flags "100" with company 2.
    const std::vector<erpdb::User> users = {
        {fullUser, "Todos os direitos", false, false, false, true, 1, {1, 2}},
        {"SEM_INCLUSAO", "Não inclui", true, false, false, true, 2, {2}},
        {"SEM_ALTERACAO", "Não altera", false, true, false, true, std::nullopt, {1}},
        {"SEM_EXCLUSAO", "Não exclui", false, false, true, true, 1, {1, 3}},
        {lockedUser, "Bloqueado", false, false, false, false, 1, {1}},
    };
    for (const auto &u : users)
        erpdb::addUser(m_builder, u, hash(userPassword()));
    erpdb::addRole(m_builder, "VEXAL_USER", hash(rolePassword()));
}

void PlantTest::TearDown()
{
    sqlite3_close(m_builder);
    m_builder = nullptr;
}

QStringList connectionParams(const QString &file, const QString &user, const QString &password)
{
    QStringList params = {QStringLiteral("SERVER NAME=") + file,
                          QStringLiteral("USER NAME=") + user,
                          QStringLiteral("PASSWORD=") + password};
    // The ERP's own parameter lines are kept, except that the extension line is replaced by one
    // naming the library this build made.
    for (const QString &line : erpdb::sqliteConnectionParams(QString()))
        params << (line.startsWith(QLatin1String("SQLITE EXTENSION="))
                       ? QStringLiteral("SQLITE EXTENSION=") + QStringLiteral(VEXAL_ERPDB_EXTENSION)
                       : line);
    return params;
}

std::unique_ptr<engine::Database> PlantTest::connect(const QString &user, const QString &password,
                                                     engine::Session &session, const QString &alias)
{
    auto db = std::make_unique<engine::Database>(session);
    // The alias set here is the one query() must be given to reach this database; name and
    // parameters are in place before open() uses them.
    db->setDatabaseName(alias);
    db->setParams(connectionParams(file(), user, password));
    db->open();
    return db;
}

std::unique_ptr<engine::Query> PlantTest::query(const QStringList &lines, engine::Session &session,
                                                const QString &alias)
{
    auto q = std::make_unique<engine::Query>(session);
    q->setDatabaseName(alias);
    for (const QString &line : lines)
        q->sql().add(line);
    return q;
}

}  // namespace erpdb_test
