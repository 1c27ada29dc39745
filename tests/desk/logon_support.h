#pragma once
// What the log-on tests share: a plant on either backend whose users have the passwords the
// test chooses, the client's settings in a folder of the test's own, and the client's options
// for that plant.

#include "client_session.h"
#include "plant_fixture.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace logon {

// Gives a user of the plant this password (made if missing; `active` false locks it).
void setPassword(const plant::Plant &plant, const char *user, const char *password,
                 bool active = true);

// The engine's parameters without a password: the plant, its backend, the log-on call.
ClientOptions optionsFor(const plant::Plant &plant, int language);

// QSettings of the user scope in a temporary folder, for one test.
class SettingsFolder {
public:
    SettingsFolder();
    ~SettingsFolder();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

}  // namespace logon
