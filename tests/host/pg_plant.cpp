/*
 * Makes a throwaway database on the test server, has the demo generator fill it in a child
 * process, and hands out the strings that connect to it. The constructor turns a failed connection
 * or generator run into text in m_failure instead of throwing, so callers read failure() first:
 * after an early failure m_database or m_admin can be null, and conninfo() or admin() would
 * dereference it.
 */
#include "pg_plant.h"

#include "client_session.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace hostpg {

QString withoutAccount(const QString &conninfo)
{
    if (!conninfo.startsWith(QLatin1String("postgresql://")) &&
        !conninfo.startsWith(QLatin1String("postgres://"))) {
        QString out = conninfo;
        // The name must begin the string or follow a blank, so a longer word ending in "user" is
        // left alone: "host=db user=erp port=5" becomes "host=db port=5".
        out.remove(QRegularExpression(QStringLiteral("(^|\\s)user\\s*=\\s*\\S+")));
        return out.trimmed();
    }
    QUrl url(conninfo);
    url.setUserName(QString());
    return url.toString();
}

ServerPlant::ServerPlant()
{
    try {
        m_admin = std::make_unique<erpdb::pg::Connection>(test_backend::testServer());
        m_database = std::make_unique<test_backend::ServerDatabase>();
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
    // exitCode() has a meaning only after a normal exit, hence the order of the tests; a program
    // that could not start makes waitForFinished() return false.
    if (!demo.waitForFinished(120000) || demo.exitStatus() != QProcess::NormalExit ||
        demo.exitCode() != 0)
        m_failure = QStringLiteral("vexal-demo --postgres failed: ") +
                    QString::fromLocal8Bit(demo.readAll());
}

QString ServerPlant::emptyDatabase()
{
    if (!m_empty)
        m_empty.emplace();
    return QString::fromStdString(m_empty->conninfo());
}

ServerPlant::~ServerPlant() = default;

}  // namespace hostpg
