/*
 * Writes users with hashed passwords into a plant's user table, builds client options aimed at
 * that plant, and redirects the user's QSettings while a SettingsFolder lives.
 */
#include "logon_support.h"

#include <erpdb/password.h>

#include <QSettings>

#include <stdexcept>

namespace logon {

void setPassword(const plant::Plant &plant, const char *user, const char *password, bool active)
{
    const std::string hash =
        erpdb::hashPassword(password, erpdb::newSalt(), erpdb::minKdfIterations).toStdString();
    const std::string name = user;
    const std::string flag = active ? "1" : "0";
    // The count comes back as text. An existing user gets only a new hash and active flag; its
    // default company and rights stay.
    if (plant.scalar("SELECT count(*) FROM vexal__usuario WHERE nome_usuario = '" + name + "'") ==
        "0")
        plant.exec("INSERT INTO vexal__usuario (nome_usuario, nome_completo, senha_hash, ativo, "
                   "no_insert, no_update, no_delete, codigo_empresa_padrao) VALUES ('" +
                   name + "', '" + name + "', '" + hash + "', " + flag + ", 0, 0, 0, " +
                   std::to_string(plant::userDefaultCompany) + ")");
    else
        plant.exec("UPDATE vexal__usuario SET senha_hash = '" + hash + "', ativo = " + flag +
                   " WHERE nome_usuario = '" + name + "'");
}

// userGiven and languageGiven stay unset, so a remembered log-on overrides the user and language
// given here until the test sets them.
ClientOptions optionsFor(const plant::Plant &plant, int language)
{
    ClientOptions o;
    if (plant.postgres())
        o.postgres = plant.server();
    else
        o.database = plant.path();
    o.user = QString::fromLatin1(plant::userName());
    o.language = language;
    o.modulePath = QStringLiteral(VEXAL_MODULE_FILE);
    o.createIfMissing = false;
    return o;
}

SettingsFolder::SettingsFolder()
{
    // Checked before the redirect, since a constructor that throws runs no destructor.
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    // Process-wide, but QSettings objects that already exist keep their old path.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
}

// The earlier path is not restored: later settings point below a folder that m_dir then removes.
SettingsFolder::~SettingsFolder()
{
    // Nothing of one test's settings reaches the next.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path() + "/gone");
}

}  // namespace logon
