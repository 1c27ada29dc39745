#pragma once
// The client's side of a working session: the plant's database file (made with demo data on
// first run) or PostgreSQL server, the user's log-on, and the session-parameter rows the
// module reads.

#include <engine/database.h>

#include <QString>

class QFontMetrics;
class QScreen;

#include <memory>
#include <stdexcept>

struct ClientOptions {
    QString database;  // --database; default $VEXAL_SERVER_NAME, else ./plant.db
    // --postgres: a libpq conninfo or URI, never holding a password; default $VEXAL_SERVER_NAME
    // when $VEXAL_DRIVER_NAME is POSTGRESQL. Empty: the SQLite file above.
    QString postgres;
    QString user;      // --user; default $VEXAL_USER_NAME, else COMPRADOR
    int language = 1;  // --language: 1 Portuguese, 2 Spanish, 3 English
    // Named on the command line: they win over what the log-on dialog remembers.
    bool userGiven = false;
    bool languageGiven = false;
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

// A log-on the user can answer with another name or password (wrong password, unknown user,
// locked account): what() holds the text for a start-up failure, userText() the sentence for
// the log-on dialog.
class LogonRefusal : public std::runtime_error {
public:
    LogonRefusal(const QString &full, QString userText)
        : std::runtime_error(full.toStdString()), m_userText(std::move(userText))
    {}
    const QString &userText() const { return m_userText; }

private:
    QString m_userText;
};

// Overwrites a password's characters where this is their last copy, then empties it.
void wipe(QString &secret);

// The widest line of a text in pixels, at most what the screen leaves for a box's text.
int linesWidth(const QFontMetrics &metrics, const QString &text, const QScreen *screen);

class ClientSession {
public:
    explicit ClientSession(ClientOptions options);
    ~ClientSession();

    const ClientOptions &options() const { return m_options; }

    // Runs vexal-demo (beside the executable) when the database file does not exist, behind a
    // progress dialog when there is a QApplication. A server is never filled here: connect()
    // says how when it holds no ERP.
    void ensureDatabase();
    // Refuses, before anyone types a password, a file that is no SQLite database or that the
    // user may not write (the session rows and every save write to it). No-op on a server.
    void checkDatabaseFile() const;
    // Logs the user on with VEXAL_PASSWORD, enables the role and the national-language
    // settings. A failure says, in the user's language, what went wrong and what to do, above
    // the database's text; a refusal the user can answer is a LogonRefusal.
    void connect();
    // The same with a password the user typed.
    void connect(const QString &password);
    // Closes a connection the server dropped and logs on again with the same password.
    void reconnect();
    void setUser(const QString &user) { m_options.user = user; }
    void setLanguage(int language) { m_options.language = language; }
    // VEXAL_PASSWORD is set: scripts and tests log on without the dialog.
    static bool passwordFromSettings();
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
    // Why the file could not be read as a database, in the user's language.
    QString fileProblem() const;
    void open(const QString &password);

    ClientOptions m_options;
    std::unique_ptr<engine::Database> m_db;
    bool m_typedPassword = false;
    QString m_password;  // typed, for logging on again after the server dropped the connection
};
