#include "plant_fixture.h"

#include <engine/paths.h>
#include <erpdb/connection.h>
#include <erpdb/password.h>
#include <erpdb/plant.h>
#include <erpdb/schema.h>

#include <QBuffer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <stdexcept>

namespace plant {

QByteArray bmpLogo()
{
    QImage img(2, 2, QImage::Format_RGB888);
    img.fill(QColor(10, 120, 200));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return bytes;
}

namespace {

QByteArray hash(const char *password)
{
    return erpdb::hashPassword(password, erpdb::newSalt(), erpdb::minKdfIterations);
}

}  // namespace

Plant::Plant()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    m_path = m_dir.filePath(QStringLiteral("plant.db"));
    sqlite3 *db = nullptr;
    if (sqlite3_open(m_path.toUtf8().constData(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create the plant file");
    try {
        erpdb::createSchema(db);
        erpdb::exec(db, "BEGIN");
        erpdb::addCompany(
            db,
            {1, "Frigorífico São Jorge Ltda", "São Jorge", "11111111000111", "Goiânia", "GO", {}});
        erpdb::addCompany(db, {2, "frigorífico do sul s.a.", "Sul", "22222222000122",
                               "Campo Grande", "MS", bmpLogo()});
        erpdb::addCompany(db, {3, "Matadouro Três", "Três", "33333333000133", "Cuiabá", "MT",
                               QByteArray("\x89PNG not a bitmap")});
        erpdb::addRole(db, "VEXAL_USER", hash(rolePassword()));
        erpdb::User u;
        u.name = userName();
        u.fullName = "Comprador de Gado";
        u.defaultCompany = userDefaultCompany;
        u.companies = {1, 2, 3};
        erpdb::addUser(db, u, hash(userPassword()));
        erpdb::exec(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

void Plant::exportSettings(const char *password) const
{
    setenv("VEXAL_SERVER_NAME", m_path.toLocal8Bit().constData(), 1);
    setenv("VEXAL_USER_NAME", userName(), 1);
    setenv("VEXAL_PASSWORD", password, 1);
    setenv("VEXAL_ROLE_PASSWORD", rolePassword(), 1);
}

void Plant::clearSettings()
{
    for (const char *name :
         {"VEXAL_SERVER_NAME", "VEXAL_USER_NAME", "VEXAL_PASSWORD", "VEXAL_ROLE_PASSWORD"})
        unsetenv(name);
}

HostConnection::HostConnection(const Plant &plant, engine::Session &session, const QString &alias)
    : m_db(std::make_unique<engine::Database>(session))
{
    m_db->setDatabaseName(alias);
    m_db->setParams(QStringList{QStringLiteral("SERVER NAME=") + plant.path(),
                                QStringLiteral("USER NAME=") + QString::fromLatin1(userName()),
                                QStringLiteral("PASSWORD=") + QString::fromLatin1(userPassword())} +
                    erpdb::sqliteConnectionParams(engine::executableFolder()));
    m_db->open();
}

HostConnection::~HostConnection() { m_db->close(); }

void HostConnection::writeRow(const QString &name, int order, const QString &value)
{
    engine::Query q(m_db->session());
    q.setDatabaseName(alias());
    q.sql().add(QStringLiteral(
        "insert into vexal.vexal_session (name, n_value, c_value) values (:name, :n, :v)"));
    q.paramByName(QStringLiteral("name")).setAsString(QStringLiteral("*BDE*") + name);
    q.paramByName(QStringLiteral("n")).setAsInteger(order);
    q.paramByName(QStringLiteral("v")).setAsString(value);
    q.execSQL();
}

int HostConnection::sessionRowCount()
{
    return scalar(QStringLiteral("select count(*) N from vexal.vexal_session")).toInt();
}

QVariant HostConnection::scalar(const QString &sql)
{
    engine::Query q(m_db->session());
    q.setDatabaseName(alias());
    q.sql().add(sql);
    q.open();
    return q.field(0).value();
}

}  // namespace plant
