/*
 * Takes the client from its command line to a logged-on session on an SQLite file or a PostgreSQL
 * server. Arguments are parsed first, with environment settings filling the gaps; a missing plant
 * file can then be built by a separate program, and a file can be probed and tested for writing
 * before the log-on. Connecting sets the role and session parameters and turns database errors
 * into messages for the user. The session rows and company queries run on that same named
 * connection, so they need it open. A typed password is kept for reconnecting and wiped with the
 * session object.
 */
#include "client_session.h"

#include <engine/dataset.h>
#include <engine/paths.h>
#include <erpdb/connection.h>

#include "host_texts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace {

QString env(const char *name) { return QString::fromLocal8Bit(qgetenv(name)); }

// The plant is built whatever the user presses: Escape or the window's close button would only
// hide the progress and leave a client that seems to do nothing.
class KeepOpen : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning true keeps the event from the dialog; ignore() is needed as well, because a
        // close event counts as accepted by default and the window would still be hidden.
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

void requireSetting(const char *name, int language)
{
    if (qgetenv(name).isEmpty())
        throw std::runtime_error(
            hostText(HostText::SettingEmpty, language).arg(QLatin1String(name)).toStdString());
}

}  // namespace

namespace {

struct OptionDef {
    const char *name;
    HostText help;
    HostText value;  // HostText::Count: a switch
};

// One table drives the parser, the check for a missing value and the help text, so a new option is
// described here; parse() must still read it.
const OptionDef optionDefs[] = {
    {"database", HostText::HelpDatabase, HostText::ValueFile},
    {"postgres", HostText::HelpPostgres, HostText::ValueConninfo},
    {"user", HostText::HelpUser, HostText::ValueName},
    {"language", HostText::HelpLanguage, HostText::Count},
    {"module", HostText::HelpModule, HostText::ValueFile},
    {"no-create", HostText::HelpNoCreate, HostText::Count},
};

// A non-empty name is what makes an option take a value, for Qt's parser too. The language entry
// is therefore caught here before its Count would make it a switch.
QString optionValueName(const OptionDef &d, int language)
{
    if (QLatin1String(d.name) == QLatin1String("language"))
        return QStringLiteral("1|2|3");
    return d.value == HostText::Count ? QString() : hostText(d.value, language);
}

// Returns the exception for the caller to throw. The place marker is looked for first because
// QString::arg warns on a text without one.
std::invalid_argument usageError(HostText text, int language, const QString &arg = QString())
{
    QString message = hostText(text, language);
    if (message.contains(QLatin1String("%1")))
        message = message.arg(arg);
    return std::invalid_argument(message.toStdString());
}

}  // namespace

bool conninfoHoldsPassword(const QString &conninfo)
{
    // libpq decodes a URI's keys and values, and expands a dbname that is itself a conninfo
    // or URI: look at every form at once. The client key's passphrase is a secret as well.
    static const QRegularExpression keyword(QStringLiteral("(^|[\\s?&'])(ssl)?password\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    if (QUrl::fromPercentEncoding(conninfo.toUtf8()).contains(keyword))
        return true;
    static const QRegularExpression authority(QStringLiteral("postgres(ql)?://([^/?#\\s']*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The authority is cut out before decoding, so an encoded slash inside a password does not end
    // it early.
    for (auto it = authority.globalMatch(conninfo); it.hasNext();) {
        const QString part = QUrl::fromPercentEncoding(it.next().captured(2).toUtf8());
        // Only a colon before the last @ marks a password: in "user@db:5432" the part before it is
        // "user", and the colon belongs to the port.
        const qsizetype at = part.lastIndexOf(QLatin1Char('@'));
        if (at >= 0 && part.left(at).contains(QLatin1Char(':')))
            return true;
    }
    return false;
}

// Looks for the language ahead of the real parsing, so that even a parse error can be told in it.
// The last mention wins; a missing value, a non-number or one outside 1 to 3 gives 1, and parse()
// refuses the bad value afterwards.
int ClientOptions::requestedLanguage(const QStringList &arguments)
{
    QString value;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--language") && i + 1 < arguments.size())
            value = arguments.at(i + 1);
        else if (arg.startsWith(QLatin1String("--language=")))
            value = arg.mid(11);
    }
    bool ok = false;
    const int language = value.toInt(&ok);
    return ok && language >= 1 && language <= 3 ? language : 1;
}

ClientOptions ClientOptions::parse(const QStringList &arguments)
{
    const int language = requestedLanguage(arguments);
    QCommandLineParser parser;
    // Without this Qt would read -user as the four switches -u -s -e -r.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        hostText(HostText::HelpHelp, language));
    parser.addOption(helpOption);
    for (const OptionDef &d : optionDefs)
        parser.addOption(QCommandLineOption(QString::fromLatin1(d.name), hostText(d.help, language),
                                            optionValueName(d, language)));
    // A value option at the end has no value: QCommandLineParser's own words are English only.
    if (arguments.size() > 1) {
        const QString last = arguments.last();
        for (const OptionDef &d : optionDefs)
            if (!optionValueName(d, language).isEmpty() &&
                last == QLatin1String("--") + QLatin1String(d.name))
                throw usageError(HostText::OptionNeedsValue, language, last);
    }
    if (!parser.parse(arguments)) {
        // Qt reports unknown names without their dashes, so they are put back: one for a single
        // letter, two for a word.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            throw usageError(
                HostText::OptionUnknown, language,
                (unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) +
                    unknown.first());
        throw std::invalid_argument(parser.errorText().toStdString());
    }
    if (!parser.positionalArguments().isEmpty())
        throw usageError(HostText::OptionUnexpected, language,
                         parser.positionalArguments().first());

    ClientOptions o;
    o.language = language;
    o.languageGiven = parser.isSet(QStringLiteral("language"));
    o.userGiven = parser.isSet(QStringLiteral("user"));
    o.help = parser.isSet(helpOption);
    if (parser.isSet(QStringLiteral("language"))) {
        const QString v = parser.value(QStringLiteral("language"));
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok || n < 1 || n > 3)
            throw usageError(HostText::OptionBadLanguage, language, v);
    }
    const bool fileGiven = parser.isSet(QStringLiteral("database"));
    const bool serverGiven = parser.isSet(QStringLiteral("postgres"));
    if (fileGiven && serverGiven)
        throw usageError(HostText::OptionDatabaseAndPostgres, language);
    // The command line goes before the environment: an unknown driver name is an error only when
    // neither --database nor --postgres is given. An empty one means a file.
    const QString driver = env("VEXAL_DRIVER_NAME").trimmed();
    const bool serverByDefault =
        driver.compare(QLatin1String("POSTGRESQL"), Qt::CaseInsensitive) == 0;
    if (!serverByDefault && !driver.isEmpty() &&
        driver.compare(QLatin1String("SQLITE"), Qt::CaseInsensitive) != 0 && !fileGiven &&
        !serverGiven)
        throw usageError(HostText::OptionBadDriver, language, driver);
    if (serverGiven) {
        o.postgres = parser.value(QStringLiteral("postgres")).trimmed();
        if (o.postgres.isEmpty())
            throw usageError(HostText::OptionNeedsValue, language, QStringLiteral("--postgres"));
    } else if (serverByDefault && !fileGiven) {
        o.postgres = env("VEXAL_SERVER_NAME").trimmed();
        if (o.postgres.isEmpty())
            throw usageError(HostText::SettingEmpty, language, QStringLiteral("VEXAL_SERVER_NAME"));
    }
    // Refused without repeating it: a password typed there must not be echoed as well.
    if (conninfoHoldsPassword(o.postgres))
        throw usageError(HostText::ConninfoHoldsPassword, language);
    if (o.postgres.contains(QLatin1Char('\n')) || o.postgres.contains(QLatin1Char('\r')))
        throw usageError(HostText::ConninfoLineBreak, language);
    if (!o.onServer()) {
        // A --database with an empty value falls back to plant.db just like an unset variable. The
        // path is made absolute at once, so after a change of working folder it still means the
        // same file.
        o.database =
            fileGiven ? parser.value(QStringLiteral("database")) : env("VEXAL_SERVER_NAME");
        if (o.database.isEmpty())
            o.database = QStringLiteral("plant.db");
        o.database = QFileInfo(o.database).absoluteFilePath();
    }
    // COMPRADOR stands in only when --user is absent and the variable is empty. An explicit empty
    // name, or one of blanks, stays as it is and is refused below, unless help was asked for,
    // which needs no user.
    o.user = parser.isSet(QStringLiteral("user")) ? parser.value(QStringLiteral("user"))
                                                  : env("VEXAL_USER_NAME");
    if (!parser.isSet(QStringLiteral("user")) && o.user.isEmpty())
        o.user = QStringLiteral("COMPRADOR");
    o.modulePath = parser.value(QStringLiteral("module"));
    o.createIfMissing = !parser.isSet(QStringLiteral("no-create"));
    if (o.user.trimmed().isEmpty() && !o.help)
        throw usageError(HostText::OptionEmptyUser, language);
    return o;
}

QString ClientOptions::helpText(int language, const QString &program)
{
    QString text = hostText(HostText::HelpUsage, language).arg(program) + QStringLiteral("\n\n") +
                   hostText(HostText::HelpDescription, language) + QStringLiteral("\n\n") +
                   hostText(HostText::HelpOptions, language) + QLatin1Char('\n');
    auto add = [&text](const QString &names, const QString &description) {
        text += QStringLiteral("  ") + names.leftJustified(26) + QLatin1Char(' ') + description +
                QLatin1Char('\n');
    };
    for (const OptionDef &d : optionDefs) {
        const QString value = optionValueName(d, language);
        add(QStringLiteral("--") + QLatin1String(d.name) +
                (value.isEmpty() ? QString() : QLatin1Char(' ') + value),
            hostText(d.help, language));
    }
    add(QStringLiteral("-h, --help"), hostText(HostText::HelpHelp, language));
    return text + QLatin1Char('\n') + hostText(HostText::HelpEnvironment, language) +
           QLatin1Char('\n');
}

ClientSession::ClientSession(ClientOptions options) : m_options(std::move(options)) {}

ClientSession::~ClientSession()
{
    if (m_db)
        m_db->close();
    wipe(m_password);
}

void wipe(QString &secret)
{
    // Overwritten in place only when this is the last copy; a shared one is merely dropped.
    if (!secret.isDetached()) {
        secret.clear();
        return;
    }
    // On a shared string begin() would first make a copy and the zeros would land in that copy
    // alone; the test above rules this out. clear() by itself would release the memory with the
    // letters still in it.
    std::fill(secret.begin(), secret.end(), QChar(u'\0'));
    secret.clear();
}

QString ClientSession::demoGeneratorPath()
{
    return QDir(engine::executableFolder()).filePath(QStringLiteral("vexal-demo"));
}

// Leaves an existing file as it is and does not look inside; checkDatabaseFile() does that. The
// settings and the generator are tested before the process starts, so each of them fails with its
// own message.
void ClientSession::ensureDatabase()
{
    if (m_options.onServer() || QFileInfo::exists(m_options.database))
        return;
    const int lang = m_options.language;
    if (!m_options.createIfMissing)
        throw std::runtime_error(
            hostText(HostText::DatabaseMissing, lang).arg(m_options.database).toStdString());
    requireSetting("VEXAL_PASSWORD", lang);
    requireSetting("VEXAL_ROLE_PASSWORD", lang);
    const QString generator = demoGeneratorPath();
    if (!QFileInfo(generator).isExecutable())
        throw std::runtime_error(
            hostText(HostText::GeneratorMissing, lang).arg(generator).toStdString());
    QDir().mkpath(QFileInfo(m_options.database).absolutePath());
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Its summary is for a person at a terminal running it by hand, not for the client's output.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(generator, {QStringLiteral("--out"), m_options.database, QStringLiteral("--seed"),
                        QStringLiteral("1"), QStringLiteral("--today"),
                        QDate::currentDate().toString(Qt::ISODate)});
    if (!p.waitForStarted(-1))
        throw std::runtime_error(
            hostText(HostText::GeneratorFailed, lang).arg(m_options.database).toStdString());
    // The cast gives null when the application has no widgets or does not exist; the other branch
    // then simply blocks until the generator ends.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // The plant takes seconds to build: the user sees what happens and the window
        // system sees a client that answers.
        QProgressDialog progress;
        progress.setObjectName(QStringLiteral("DemoProgress"));
        progress.setWindowTitle(QStringLiteral("Vexal ERP"));
        progress.setCancelButton(nullptr);
        progress.setRange(0, 0);
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setWindowModality(Qt::ApplicationModal);
        KeepOpen keepOpen;
        progress.installEventFilter(&keepOpen);
        const QString lead = hostText(HostText::DemoCreating, lang).arg(m_options.database);
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("lblProgresso"));
        // A path may hold characters that Qt would otherwise take for markup.
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(linesWidth(label->fontMetrics(), lead, progress.screen()));
        progress.setLabel(label);
        QElapsedTimer clock;
        clock.start();
        auto update = [&] {
            progress.setLabelText(
                lead + QLatin1Char('\n') +
                hostText(HostText::DemoElapsed, lang).arg(clock.elapsed() / 1000));
        };
        update();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &progress, update);
        tick.start(1000);
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        progress.show();
        // The signal is connected first and the state tested afterwards: had the process ended
        // while the dialog was being shown, quit() would have found no running loop and exec()
        // would wait for good.
        if (p.state() != QProcess::NotRunning)
            loop.exec();
    } else {
        p.waitForFinished(-1);
    }
    if (p.state() != QProcess::NotRunning || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0)
        throw std::runtime_error(
            hostText(HostText::GeneratorFailed, lang).arg(m_options.database).toStdString());
}

int linesWidth(const QFontMetrics &metrics, const QString &text, const QScreen *screen)
{
    // The widest line plus 8 pixels, held to the screen's width less 120: on 1920 pixels a line of
    // 2500 gives 1800. On a screen of 300 the limit of 180 is raised to 200, and without a screen
    // it is 1000.
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Beyond the screen the longest lines wrap after all.
    const int cap = screen ? screen->availableGeometry().width() - 120 : 1000;
    return std::min(widest + 8, std::max(cap, 200));
}

// Chooses the message by whether the file can be read; a file that does not exist counts as
// unreadable.
QString ClientSession::fileProblem() const
{
    return hostText(QFileInfo(m_options.database).isReadable() ? HostText::NotADatabase
                                                               : HostText::DatabaseUnreadable,
                    m_options.language)
        .arg(m_options.database);
}

void ClientSession::checkDatabaseFile() const
{
    if (m_options.onServer())
        return;
    {
        // The engine's own reading of the file, without a log-on: its words go beneath ours.
        engine::Database probe;
        // A name of its own keeps the probe apart from the session's database, which goes by the
        // plain alias.
        probe.setDatabaseName(aliasName() + QStringLiteral("_Probe"));
        probe.setParams({QStringLiteral("SERVER NAME=") + m_options.database});
        try {
            probe.open();
            probe.close();
        } catch (const engine::DatabaseError &e) {
            throw std::runtime_error(
                (fileProblem() + QLatin1Char('\n') + QString::fromUtf8(e.what())).toStdString());
        }
    }
    // Refused rather than opened read-only: the session rows the module reads are written to
    // the file before it starts, and every save of its screen writes there too.
    const QString folder = QFileInfo(m_options.database).absolutePath();
    // The folder must be writable too, since SQLite creates its journal beside the database file.
    for (const QString &path : {m_options.database, folder}) {
        if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
            continue;
        // Kept at once: building the message may make calls that overwrite errno.
        const int error = errno;
        throw std::runtime_error(
            (hostText(HostText::DatabaseReadOnly, m_options.language).arg(m_options.database) +
             QLatin1Char('\n') + path + QStringLiteral(": ") +
             QString::fromLocal8Bit(std::strerror(error)))
                .toStdString());
    }
}

// Used both to open the connection and to fill the session rows, so the module reads the same
// settings the client connected with. open() adds the user and the password itself.
QStringList ClientSession::plantParams() const
{
    if (m_options.onServer())
        return erpdb::postgresConnectionParams(m_options.postgres);
    return QStringList{QStringLiteral("SERVER NAME=") + m_options.database} +
           erpdb::sqliteConnectionParams(engine::executableFolder());
}

// Searches the whole text, where explainConnectFailure() tests the other codes at the start only,
// so this code counts wherever it stands.
bool ClientSession::isConnectionLost(const std::exception &e)
{
    return std::strstr(e.what(), "ORA-03113") != nullptr;
}

namespace {

struct RefusalKind {
    const char *code;
    HostText typed;         // in the log-on dialog
    HostText fromSettings;  // at a start-up with VEXAL_PASSWORD
};

// What the user can answer with another name or password; the log-on dialog stays open for
// them. A wrong password and an unknown user are one refusal, told alike.
const RefusalKind refusalKinds[] = {
    {"ORA-01017", HostText::LogonRefused, HostText::LogonDenied},
    {"ORA-28000", HostText::AccountLocked, HostText::AccountLocked},
};

QString withUser(HostText text, int language, const QString &user)
{
    const QString t = hostText(text, language);
    return t.contains(QLatin1String("%1")) ? t.arg(user) : t;
}

}  // namespace

// The first matching case gives the lead and the database's own text follows. ORA-12154 is told in
// two ways: on a server as unreachable, for a file as a problem with the file, where fileProblem()
// tells unreadable from not a database.
QString ClientSession::explainConnectFailure(const std::exception &e) const
{
    const QString technical = QString::fromUtf8(e.what());
    const int lang = m_options.language;
    QString lead;
    if (technical.startsWith(QLatin1String("ORA-01979")))
        lead = hostText(HostText::RolePasswordRefused, lang);
    else if (isConnectionLost(e))
        lead = hostText(HostText::ConnectionLost, lang);
    else if (m_options.onServer() && technical.startsWith(QLatin1String("ORA-12154")))
        lead = hostText(HostText::ServerUnreachable, lang).arg(m_options.postgres);
    else if (!m_options.onServer() && technical.startsWith(QLatin1String("ORA-12154")))
        lead = fileProblem();
    // The log-on function is the first thing of the ERP the connection calls.
    else if (m_options.onServer() && (technical.startsWith(QLatin1String("ORA-00904: \"LOGON\"")) ||
                                      technical.startsWith(QLatin1String("ORA-00942"))))
        lead = hostText(HostText::ErpMissing, lang).arg(m_options.postgres);
    else
        lead = hostText(HostText::CannotConnect, lang).arg(m_options.where());
    // Joined after arg() has done its work, so a %1 in the database's text is not replaced.
    return lead + QLatin1Char('\n') + technical;
}

bool ClientSession::passwordFromSettings() { return !qgetenv("VEXAL_PASSWORD").isEmpty(); }

// The password from the environment is not kept, as reconnect() reads it again through here.
// Clearing m_password drops one typed earlier.
void ClientSession::connect()
{
    requireSetting("VEXAL_PASSWORD", m_options.language);
    m_typedPassword = false;
    m_password.clear();
    open(env("VEXAL_PASSWORD"));
}

void ClientSession::connect(const QString &password)
{
    m_typedPassword = true;
    m_password = password;
    open(password);
}

void ClientSession::open(const QString &password)
{
    // Tested before the old connection is closed, so a missing setting does not cost the user a
    // working session.
    requireSetting("VEXAL_ROLE_PASSWORD", m_options.language);
    if (m_db) {
        m_db->close();
        m_db.reset();
    }
    m_db = std::make_unique<engine::Database>();
    m_db->setDatabaseName(aliasName());
    m_db->setParams(plantParams() + QStringList{QStringLiteral("USER NAME=") + m_options.user,
                                                QStringLiteral("PASSWORD=") + password});
    // Assigned before open(), so that it is in place when the connection comes up. The role is set
    // first, so the call after it already runs in a session that has the role.
    m_db->afterConnect = [](engine::Database &db) {
        engine::Query q;
        q.setDatabaseName(db.databaseName());
        // The password travels as a bound value: whatever it holds, it never becomes SQL.
        q.sql().add(QStringLiteral("SET ROLE VEXAL_USER IDENTIFIED BY :password"));
        q.paramByName(QStringLiteral("password")).setAsString(env("VEXAL_ROLE_PASSWORD"));
        q.execSQL();
        // Without this the block would be added beneath the SET ROLE line and sent with it as one
        // text.
        q.sql().clear();
        q.sql().add(QStringLiteral("BEGIN VEXAL.SET_NLS_PARAMETERS; END;"));
        q.execSQL();
    };
    try {
        m_db->open();
    } catch (const engine::DatabaseError &e) {
        // Dropped at once, so a later attempt and the destructor find no half-open database.
        m_db.reset();
        const QString technical = QString::fromUtf8(e.what());
        // No password would get past a file without this version's log-on tables.
        if (!m_options.onServer() && technical.contains(QLatin1String("(this is no ERP database")))
            throw std::runtime_error(
                (hostText(HostText::PlantOutdated, m_options.language).arg(m_options.database) +
                 QLatin1Char('\n') + technical)
                    .toStdString());
        for (const RefusalKind &k : refusalKinds)
            if (technical.startsWith(QLatin1String(k.code))) {
                const int lang = m_options.language;
                const QString fromSettings = withUser(k.fromSettings, lang, m_options.user);
                // The exception holds the full text with the database's words and a shorter one
                // without them: the dialog wording after a typed password, the settings wording
                // otherwise.
                throw LogonRefusal(fromSettings + QLatin1Char('\n') + technical,
                                   m_typedPassword ? withUser(k.typed, lang, m_options.user)
                                                   : fromSettings);
            }
        throw std::runtime_error(explainConnectFailure(e).toStdString());
    }
}

// Goes back to the way the last log-on got its password. The session rows are not written again
// here.
void ClientSession::reconnect()
{
    if (m_db) {
        m_db->close();
        m_db.reset();
    }
    if (m_typedPassword)
        open(m_password);
    else
        connect();
}

// Needs an open connection, as companyCode() already queries it. The rows are numbered from 1 in
// list order: USER NAME 1, DEFAULT COMPANY 2, LANGUAGE 3, the connection parameters from 4 on.
void ClientSession::writeSessionRows()
{
    // No password among them: a deleted row's bytes stay in an SQLite file's free pages and
    // in a server's dead rows, and the module runs on this connection, not on one of its own.
    const QStringList rows =
        QStringList{
            QStringLiteral("USER NAME=") + m_options.user,
            QStringLiteral("DEFAULT COMPANY=") + QString::number(companyCode()),
            QStringLiteral("LANGUAGE=") + QString::number(m_options.language),
        } +
        plantParams();
    engine::Query q;
    q.setDatabaseName(aliasName());
    q.sql().add(QStringLiteral("insert into vexal.vexal_session (name, n_value, c_value) values "
                               "(:name, :n_value, :c_value)"));
    for (int i = 0; i < rows.size(); ++i) {
        const QString &row = rows.at(i);
        // Split at the first equals sign, so a value may hold more of them: "SERVER
        // NAME=/a=b/plant.db" becomes *BDE*SERVER NAME and /a=b/plant.db.
        const qsizetype eq = row.indexOf(QLatin1Char('='));
        q.paramByName(QStringLiteral("name")).setAsString(QStringLiteral("*BDE*") + row.left(eq));
        q.paramByName(QStringLiteral("n_value")).setAsInteger(i + 1);
        q.paramByName(QStringLiteral("c_value")).setAsString(row.mid(eq + 1));
        q.execSQL();
    }
}

// Asks the database at each call and keeps nothing, so the answer follows what the session reports
// at that moment.
qint64 ClientSession::companyCode()
{
    engine::Query q;
    q.setDatabaseName(aliasName());
    q.sql().add(QStringLiteral("select VEXAL.PKG_VEXAL.Get_Empresa EMPRESA from dual"));
    q.open();
    return q.fieldByName(QStringLiteral("EMPRESA")).asLargeInt();
}

QString ClientSession::companyName()
{
    engine::Query q;
    q.setDatabaseName(aliasName());
    q.sql().add(QStringLiteral(
        "select RAZAO_SOCIAL NOME from VEXAL_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    // The code travels as a double, which holds whole numbers exactly up to 2 to the power 53.
    q.paramByName(QStringLiteral("empresa")).setAsFloat(double(companyCode()));
    q.open();
    return q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("NOME")).asString();
}
