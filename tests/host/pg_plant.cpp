#include "pg_plant.h"

#include "client_session.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <unistd.h>

#include <atomic>

namespace hostpg {

namespace {

bool isUri(const QString &conninfo)
{
    return conninfo.startsWith(QLatin1String("postgresql://")) ||
           conninfo.startsWith(QLatin1String("postgres://"));
}

}  // namespace

QString testServer() { return qEnvironmentVariable("VEXAL_TEST_PG"); }

QString withDatabase(const QString &conninfo, const QString &database)
{
    if (!isUri(conninfo))
        return conninfo + QStringLiteral(" dbname=") + database;  // the last keyword wins
    QUrl url(conninfo);
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

QString withoutAccount(const QString &conninfo)
{
    if (!isUri(conninfo)) {
        QString out = conninfo;
        out.remove(QRegularExpression(QStringLiteral("(^|\\s)user\\s*=\\s*\\S+")));
        return out.trimmed();
    }
    QUrl url(conninfo);
    url.setUserName(QString());
    return url.toString();
}

ServerPlant::ServerPlant()
{
    static std::atomic<int> counter{0};
    const QString stem = QStringLiteral("vexal_host_%1_%2").arg(getpid()).arg(counter++);
    m_database = stem;
    m_empty = stem + QStringLiteral("_empty");
    try {
        m_admin = std::make_unique<erpdb::pg::Connection>(testServer().toStdString());
        for (const QString &db : {m_database, m_empty})
            m_admin->exec("DROP DATABASE IF EXISTS " + db.toStdString() + " WITH (FORCE)");
        m_admin->exec("CREATE DATABASE " + m_database.toStdString() +
                      " TEMPLATE template0 ENCODING 'UTF8'");
    } catch (const std::exception &e) {
        m_failure = QStringLiteral("cannot make a database on the server: ") + e.what();
        return;
    }
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEXAL_PASSWORD"), QString::fromLatin1(userPassword()));
    env.insert(QStringLiteral("VEXAL_ROLE_PASSWORD"), QString::fromLatin1(rolePassword()));
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(ClientSession::demoGeneratorPath(),
               {QStringLiteral("--postgres"), conninfo(), QStringLiteral("--today"),
                QDate::currentDate().toString(Qt::ISODate), QStringLiteral("--kdf-iterations"),
                QStringLiteral("1000")});
    if (!demo.waitForFinished(120000) || demo.exitStatus() != QProcess::NormalExit ||
        demo.exitCode() != 0)
        m_failure = QStringLiteral("vexal-demo --postgres failed: ") +
                    QString::fromLocal8Bit(demo.readAll());
}

QString ServerPlant::emptyDatabase()
{
    m_admin->exec("CREATE DATABASE " + m_empty.toStdString() + " TEMPLATE template0");
    return withDatabase(testServer(), m_empty);
}

ServerPlant::~ServerPlant()
{
    if (!m_admin)
        return;
    for (const QString &db : {m_database, m_empty}) {
        try {
            m_admin->exec("DROP DATABASE IF EXISTS " + db.toStdString() + " WITH (FORCE)");
        } catch (const std::exception &) {
            // A server gone away takes its databases with it.
        }
    }
}

}  // namespace hostpg
