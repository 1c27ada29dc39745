#include "client_session.h"

#include <engine/dataset.h>
#include <engine/paths.h>
#include <erpdb/connection.h>

#include "host_texts.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <cstring>
#include <stdexcept>

namespace {

QString env(const char *name) { return QString::fromLocal8Bit(qgetenv(name)); }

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

const OptionDef optionDefs[] = {
    {"database", HostText::HelpDatabase, HostText::ValueFile},
    {"postgres", HostText::HelpPostgres, HostText::ValueConninfo},
    {"user", HostText::HelpUser, HostText::ValueName},
    {"language", HostText::HelpLanguage, HostText::Count},
    {"module", HostText::HelpModule, HostText::ValueFile},
    {"no-create", HostText::HelpNoCreate, HostText::Count},
};

QString optionValueName(const OptionDef &d, int language)
{
    if (QLatin1String(d.name) == QLatin1String("language"))
        return QStringLiteral("1|2|3");
    return d.value == HostText::Count ? QString() : hostText(d.value, language);
}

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
    for (auto it = authority.globalMatch(conninfo); it.hasNext();) {
        const QString part = QUrl::fromPercentEncoding(it.next().captured(2).toUtf8());
        const qsizetype at = part.lastIndexOf(QLatin1Char('@'));
        if (at >= 0 && part.left(at).contains(QLatin1Char(':')))
            return true;
    }
    return false;
}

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
        o.database =
            fileGiven ? parser.value(QStringLiteral("database")) : env("VEXAL_SERVER_NAME");
        if (o.database.isEmpty())
            o.database = QStringLiteral("plant.db");
        o.database = QFileInfo(o.database).absoluteFilePath();
    }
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
}

QString ClientSession::demoGeneratorPath()
{
    return QDir(engine::executableFolder()).filePath(QStringLiteral("vexal-demo"));
}

void ClientSession::ensureDatabase()
{
    if (m_options.onServer() || QFileInfo::exists(m_options.database))
        return;
    if (!m_options.createIfMissing)
        throw std::runtime_error(hostText(HostText::DatabaseMissing, m_options.language)
                                     .arg(m_options.database)
                                     .toStdString());
    requireSetting("VEXAL_PASSWORD", m_options.language);
    requireSetting("VEXAL_ROLE_PASSWORD", m_options.language);
    const QString generator = demoGeneratorPath();
    if (!QFileInfo(generator).isExecutable())
        throw std::runtime_error(
            hostText(HostText::GeneratorMissing, m_options.language).arg(generator).toStdString());
    QDir().mkpath(QFileInfo(m_options.database).absolutePath());
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(generator, {QStringLiteral("--out"), m_options.database, QStringLiteral("--seed"),
                        QStringLiteral("1"), QStringLiteral("--today"),
                        QDate::currentDate().toString(Qt::ISODate)});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(hostText(HostText::GeneratorFailed, m_options.language)
                                     .arg(m_options.database)
                                     .toStdString());
}

QStringList ClientSession::plantParams() const
{
    if (m_options.onServer())
        return erpdb::postgresConnectionParams(m_options.postgres);
    return QStringList{QStringLiteral("SERVER NAME=") + m_options.database} +
           erpdb::sqliteConnectionParams(engine::executableFolder());
}

bool ClientSession::isConnectionLost(const std::exception &e)
{
    return std::strstr(e.what(), "ORA-03113") != nullptr;
}

QString ClientSession::explainConnectFailure(const std::exception &e) const
{
    const QString technical = QString::fromUtf8(e.what());
    const int lang = m_options.language;
    QString lead;
    if (technical.startsWith(QLatin1String("ORA-01017")))
        lead = hostText(HostText::LogonDenied, lang).arg(m_options.user);
    else if (technical.startsWith(QLatin1String("ORA-01979")))
        lead = hostText(HostText::RolePasswordRefused, lang);
    else if (technical.startsWith(QLatin1String("ORA-28000")))
        lead = hostText(HostText::AccountLocked, lang).arg(m_options.user);
    else if (isConnectionLost(e))
        lead = hostText(HostText::ConnectionLost, lang);
    else if (m_options.onServer() && technical.startsWith(QLatin1String("ORA-12154")))
        lead = hostText(HostText::ServerUnreachable, lang).arg(m_options.postgres);
    // The log-on function is the first thing of the ERP the connection calls.
    else if (m_options.onServer() && (technical.startsWith(QLatin1String("ORA-00904: \"LOGON\"")) ||
                                      technical.startsWith(QLatin1String("ORA-00942"))))
        lead = hostText(HostText::ErpMissing, lang).arg(m_options.postgres);
    else
        lead = hostText(HostText::CannotConnect, lang).arg(m_options.where());
    return lead + QLatin1Char('\n') + technical;
}

void ClientSession::connect()
{
    requireSetting("VEXAL_PASSWORD", m_options.language);
    requireSetting("VEXAL_ROLE_PASSWORD", m_options.language);
    m_db = std::make_unique<engine::Database>();
    m_db->setDatabaseName(aliasName());
    m_db->setParams(plantParams() +
                    QStringList{QStringLiteral("USER NAME=") + m_options.user,
                                QStringLiteral("PASSWORD=") + env("VEXAL_PASSWORD")});
    m_db->afterConnect = [](engine::Database &db) {
        engine::Query q;
        q.setDatabaseName(db.databaseName());
        // The password travels as a bound value: whatever it holds, it never becomes SQL.
        q.sql().add(QStringLiteral("SET ROLE VEXAL_USER IDENTIFIED BY :password"));
        q.paramByName(QStringLiteral("password")).setAsString(env("VEXAL_ROLE_PASSWORD"));
        q.execSQL();
        q.sql().clear();
        q.sql().add(QStringLiteral("BEGIN VEXAL.SET_NLS_PARAMETERS; END;"));
        q.execSQL();
    };
    try {
        m_db->open();
    } catch (const engine::DatabaseError &e) {
        m_db.reset();
        throw std::runtime_error(explainConnectFailure(e).toStdString());
    }
}

void ClientSession::reconnect()
{
    if (m_db) {
        m_db->close();
        m_db.reset();
    }
    connect();
}

void ClientSession::writeSessionRows()
{
    const QStringList rows =
        QStringList{
            QStringLiteral("USER NAME=") + m_options.user,
            QStringLiteral("PASSWORD=") + env("VEXAL_PASSWORD"),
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
        const qsizetype eq = row.indexOf(QLatin1Char('='));
        q.paramByName(QStringLiteral("name")).setAsString(QStringLiteral("*BDE*") + row.left(eq));
        q.paramByName(QStringLiteral("n_value")).setAsInteger(i + 1);
        q.paramByName(QStringLiteral("c_value")).setAsString(row.mid(eq + 1));
        q.execSQL();
    }
}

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
    q.paramByName(QStringLiteral("empresa")).setAsFloat(double(companyCode()));
    q.open();
    return q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("NOME")).asString();
}
