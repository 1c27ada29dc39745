#pragma once
// The client's side of a working session: the plant's database file (made with demo data on
// first run) or PostgreSQL server, the user's log-on, and the session-parameter rows the
// module reads.

#include <engine/database.h>

#include <QString>

#include <memory>

struct ClientOptions {
    QString database;  // --database; default $VEXAL_SERVER_NAME, else ./plant.db
    // --postgres: a libpq conninfo or URI, never holding a password; default $VEXAL_SERVER_NAME
    // when $VEXAL_DRIVER_NAME is POSTGRESQL. Empty: the SQLite file above.
    QString postgres;
    QString user;        // --user; default $VEXAL_USER_NAME, else COMPRADOR
    int language = 1;    // --language: 1 Portuguese, 2 Spanish, 3 English
    QString modulePath;  // --module; default ModuleLibrary::defaultPath()
    bool createIfMissing = true;
    bool help = false;  // -h, --help

    // Throws std::invalid_argument with the reason for a bad command line, in the language
    // the command line asks for (Portuguese when it names none).
    static ClientOptions parse(const QStringList &arguments);
    static QString helpText(int language, const QString &program = QStringLiteral("vexal-client"));
    // The --language of a command line that may be invalid otherwise; 1 when it has none.
    static int requestedLanguage(const QStringList &arguments);

    bool onServer() const { return !postgres.isEmpty(); }
    // Where the plant is, as the user gave it: the file or the server's conninfo.
    QString where() const { return onServer() ? postgres : database; }
};

// True when a conninfo or URI could carry a password (errs on the side of yes).
bool conninfoHoldsPassword(const QString &conninfo);

class ClientSession {
public:
    explicit ClientSession(ClientOptions options);
    ~ClientSession();

    const ClientOptions &options() const { return m_options; }

    // Runs vexal-demo (beside the executable) when the database file does not exist. A server
    // is never filled here: connect() says how when it holds no ERP.
    void ensureDatabase();
    // Logs the user on, enables the role and the national-language settings. A failure says,
    // in the user's language, what went wrong and what to do, above the database's text.
    void connect();
    // Closes a connection the server dropped and logs on again.
    void reconnect();
    static bool isConnectionLost(const std::exception &e);
    // The connection parameters and the language, as "*BDE*" rows for the module.
    void writeSessionRows();

    engine::Database &database() { return *m_db; }
    bool connected() const { return m_db != nullptr; }
    void *handle() const { return m_db ? m_db->handle() : nullptr; }

    QString companyName();
    qint64 companyCode();

    static QString demoGeneratorPath();
    static QString aliasName() { return QStringLiteral("Vexal_Client"); }

private:
    // The engine's parameters that reach the plant: server, driver, log-on call, schemas.
    QStringList plantParams() const;
    QString explainConnectFailure(const std::exception &e) const;

    ClientOptions m_options;
    std::unique_ptr<engine::Database> m_db;
};
