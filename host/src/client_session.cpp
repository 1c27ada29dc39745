#include "client_session.h"

#include <engine/dataset.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace {

QString env(const char *name) { return QString::fromLocal8Bit(qgetenv(name)); }

QString exeFolder() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

void requireSetting(const char *name) {
    if (qgetenv(name).isEmpty())
        throw std::runtime_error(std::string("The setting ") + name +
                                 " is empty: set it in the environment before starting the client");
}

}  // namespace

ClientOptions ClientOptions::parse(const QStringList &arguments) {
    ClientOptions o;
    o.database = env("VEXAL_SERVER_NAME");
    if (o.database.isEmpty())
        o.database = QStringLiteral("plant.db");
    o.user = env("VEXAL_USER_NAME");
    if (o.user.isEmpty())
        o.user = QStringLiteral("COMPRADOR");
    for (int i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(arg.toStdString() + " needs a value");
            return arguments.at(++i);
        };
        if (arg == QLatin1String("--database")) {
            o.database = value();
        } else if (arg == QLatin1String("--user")) {
            o.user = value();
        } else if (arg == QLatin1String("--language")) {
            const QString v = value();
            bool ok = false;
            o.language = v.toInt(&ok);
            if (!ok || o.language < 1 || o.language > 3)
                throw std::invalid_argument("--language must be 1 (Portuguese), 2 (Spanish) or 3 (English), not \"" +
                                            v.toStdString() + "\"");
        } else if (arg == QLatin1String("--module")) {
            o.modulePath = value();
        } else if (arg == QLatin1String("--no-create")) {
            o.createIfMissing = false;
        } else {
            throw std::invalid_argument("unknown option \"" + arg.toStdString() + "\"");
        }
    }
    if (o.user.trimmed().isEmpty())
        throw std::invalid_argument("--user needs a user name");
    o.database = QFileInfo(o.database).absoluteFilePath();
    return o;
}

QString ClientOptions::usage() {
    return QStringLiteral(
        "usage: vexal-client [--database FILE] [--user NAME] [--language 1|2|3] [--module FILE] [--no-create]\n"
        "  the user's password comes from VEXAL_PASSWORD, the role's from VEXAL_ROLE_PASSWORD\n");
}

ClientSession::ClientSession(ClientOptions options) : m_options(std::move(options)) {}

ClientSession::~ClientSession() {
    if (m_db)
        m_db->close();
}

QString ClientSession::demoGeneratorPath() {
    return QDir(exeFolder()).filePath(QStringLiteral("vexal-demo"));
}

void ClientSession::ensureDatabase() {
    if (QFileInfo::exists(m_options.database))
        return;
    if (!m_options.createIfMissing)
        throw std::runtime_error("The database file " + m_options.database.toStdString() + " does not exist");
    requireSetting("VEXAL_PASSWORD");
    requireSetting("VEXAL_ROLE_PASSWORD");
    const QString generator = demoGeneratorPath();
    if (!QFileInfo(generator).isExecutable())
        throw std::runtime_error("The demo generator " + generator.toStdString() + " is missing: build it first");
    QDir().mkpath(QFileInfo(m_options.database).absolutePath());
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(generator, {QStringLiteral("--out"), m_options.database, QStringLiteral("--seed"), QStringLiteral("1"),
                        QStringLiteral("--today"), QDate::currentDate().toString(Qt::ISODate)});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("The demo generator could not create " + m_options.database.toStdString());
}

void ClientSession::connect() {
    requireSetting("VEXAL_PASSWORD");
    requireSetting("VEXAL_ROLE_PASSWORD");
    m_db = std::make_unique<engine::Database>();
    m_db->setDatabaseName(aliasName());
    m_db->setParams({QStringLiteral("SERVER NAME=") + m_options.database,
                     QStringLiteral("USER NAME=") + m_options.user,
                     QStringLiteral("PASSWORD=") + env("VEXAL_PASSWORD"),
                     QStringLiteral("SCHEMAS=VEXAL,VEXAL_PEC,VEXAL_FIN,VEXAL_FIS")});
    m_db->afterConnect = [](engine::Database &db) {
        engine::Query q;
        q.setDatabaseName(db.databaseName());
        q.sql().add(QStringLiteral("SET ROLE VEXAL_USER IDENTIFIED BY ") + env("VEXAL_ROLE_PASSWORD"));
        q.execSQL();
        q.sql().clear();
        q.sql().add(QStringLiteral("BEGIN VEXAL.SET_NLS_PARAMETERS; END;"));
        q.execSQL();
    };
    m_db->open();
}

void ClientSession::writeSessionRows() {
    const QStringList rows = {
        QStringLiteral("SERVER NAME=") + m_options.database,
        QStringLiteral("USER NAME=") + m_options.user,
        QStringLiteral("PASSWORD=") + env("VEXAL_PASSWORD"),
        QStringLiteral("DEFAULT COMPANY=") + QString::number(companyCode()),
        QStringLiteral("LANGUAGE=") + QString::number(m_options.language),
    };
    engine::Query q;
    q.setDatabaseName(aliasName());
    q.sql().add(QStringLiteral("insert into vexal.vexal_session (name, n_value, c_value) values (:name, :n_value, :c_value)"));
    for (int i = 0; i < rows.size(); ++i) {
        const QString &row = rows.at(i);
        const qsizetype eq = row.indexOf(QLatin1Char('='));
        q.paramByName(QStringLiteral("name")).setAsString(QStringLiteral("*BDE*") + row.left(eq));
        q.paramByName(QStringLiteral("n_value")).setAsInteger(i + 1);
        q.paramByName(QStringLiteral("c_value")).setAsString(row.mid(eq + 1));
        q.execSQL();
    }
}

qint64 ClientSession::companyCode() {
    engine::Query q;
    q.setDatabaseName(aliasName());
    q.sql().add(QStringLiteral("select VEXAL.PKG_VEXAL.Get_Empresa EMPRESA from dual"));
    q.open();
    return q.fieldByName(QStringLiteral("EMPRESA")).asLargeInt();
}

QString ClientSession::companyName() {
    engine::Query q;
    q.setDatabaseName(aliasName());
    q.sql().add(QStringLiteral("select RAZAO_SOCIAL NOME from VEXAL_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(double(companyCode()));
    q.open();
    return q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("NOME")).asString();
}
