#pragma once
// The client's side of a working session: the plant's database file (made with demo data on
// first run), the user's log-on, and the session-parameter rows the module reads.

#include <engine/database.h>

#include <QString>

#include <memory>

struct ClientOptions {
    QString database;    // --database; default $VEXAL_SERVER_NAME, else ./plant.db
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
};

class ClientSession {
public:
    explicit ClientSession(ClientOptions options);
    ~ClientSession();

    const ClientOptions &options() const { return m_options; }

    // Runs vexal-demo (beside the executable) when the database file does not exist.
    void ensureDatabase();
    // Logs the user on, enables the role and the national-language settings.
    void connect();
    // The connection parameters and the language, as "*BDE*" rows for the module.
    void writeSessionRows();

    engine::Database &database() { return *m_db; }
    void *handle() const { return m_db->handle(); }

    QString companyName();
    qint64 companyCode();

    static QString demoGeneratorPath();
    static QString aliasName() { return QStringLiteral("Vexal_Client"); }

private:
    ClientOptions m_options;
    std::unique_ptr<engine::Database> m_db;
};
