// The real client, as a person meets it: under Xvfb with openbox, the password typed into its
// log-on dialog with xdotool, and then looked for everywhere it must not be; a database file
// the user may not write, refused at start-up in the three languages.

#include "logon_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using test_backend::Backend;

// The searches below are plain substring matches, so a value that turned up by chance in some file
// would count as a leak.
constexpr char typedPassword[] = "qqqqqqqqqqqq";
constexpr char wrongPassword[] = "zzzzzzzzzzzz";

// Returns trimmed standard output only. The exit code is not looked at, and a program that cannot
// start gives an empty string, so callers judge by the text. One that overruns the limit is killed
// and what it had printed is returned.
QString run(const QString &program, const QStringList &args, const QProcessEnvironment &env,
            int timeoutMs = 10000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// A display of the test's own, with a real window manager.
class XSession {
public:
    // Does not throw: the first step that fails leaves its reason in m_failure and ends the
    // set-up, so failure() has to be checked before the session is used. Xvfb comes first because
    // openbox needs the display number it reports.
    explicit XSession(const QString &home)
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", home);
        // With -displayfd 1 Xvfb picks a free display itself and writes its number to standard
        // output, so sessions running side by side do not collide on a fixed number.
        m_xvfb.start("Xvfb",
                     {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        if (!m_xvfb.waitForStarted(10000)) {
            m_failure = "Xvfb does not start (scripts/deps.sh installs it)";
            return;
        }
        QElapsedTimer clock;
        clock.start();
        // The clock also covers the wait for openbox below: if Xvfb takes 5 s to answer, about 15
        // s of the 20 remain for the window manager.
        while (!m_xvfb.canReadLine() && clock.elapsed() < 20000)
            m_xvfb.waitForReadyRead(200);
        const QString number = QString::fromLatin1(m_xvfb.readLine()).trimmed();
        if (number.isEmpty()) {
            m_failure = "Xvfb names no display";
            return;
        }
        m_env.insert("DISPLAY", ":" + number);
        m_openbox.setProcessEnvironment(m_env);
        m_openbox.setProcessChannelMode(QProcess::ForwardedChannels);
        m_openbox.start("openbox", {"--sm-disable"});
        if (!m_openbox.waitForStarted(10000)) {
            m_failure = "openbox does not start (scripts/deps.sh installs it)";
            return;
        }
        // A started process does not yet manage the display. A window manager announces itself by
        // setting this property on the root window, and xprop prints "window id" only once it is
        // there.
        while (!xprop().contains("window id") && clock.elapsed() < 20000)
            QTest::qWait(100);
        if (!xprop().contains("window id"))
            m_failure = "openbox does not manage the display";
    }
    ~XSession()
    {
        // The window manager goes before the display it is connected to. Each gets 5 s to end by
        // itself before it is killed.
        for (QProcess *p : {&m_openbox, &m_xvfb}) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    const QString &failure() const { return m_failure; }
    const QProcessEnvironment &env() const { return m_env; }

    QString xdotool(const QStringList &args) const { return run("xdotool", args, m_env); }
    // The visible window whose title matches, waited for; empty when none came.
    QString waitForWindow(const QString &title, int timeoutMs) const
    {
        QElapsedTimer clock;
        clock.start();
        // Searching before looking at the clock guarantees at least one attempt, even with a limit
        // as short as 100 ms. The limit is checked only between attempts, so a slow xdotool can
        // overrun it. The title is a regular expression, and of several matches the first is
        // taken.
        do {
            const QString id =
                xdotool({"search", "--onlyvisible", "--name", title}).section('\n', 0, 0);
            if (!id.isEmpty())
                return id;
            QTest::qWait(200);
        } while (clock.elapsed() < timeoutMs);
        return QString();
    }
    // Focus on the window, then keys as the keyboard sends them (XTEST, not synthetic events).
    void type(const QString &window, const QString &text) const
    {
        // The keys go to whichever window has the focus, so --sync holds back until the activation
        // has taken effect.
        xdotool({"windowactivate", "--sync", window});
        // At 40 ms a key, twelve characters take about half a second. run() stops xdotool after 10
        // s, which bounds the text to roughly 250 characters.
        xdotool({"type", "--delay", "40", text});
    }
    void key(const QString &window, const QString &keys) const
    {
        xdotool({"windowactivate", "--sync", window});
        xdotool({"key", keys});
    }

private:
    QString xprop() const { return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, m_env); }

    QProcessEnvironment m_env;
    QProcess m_xvfb, m_openbox;
    QString m_failure;
};

// Where a text was found among files, as "file" lines.
QStringList filesHolding(const QStringList &roots, const QByteArray &text)
{
    // A root may be a folder, searched with its hidden files and subfolders, or a single file. One
    // that does not exist is passed over, so callers can list files that may or may not be there,
    // and a file that cannot be opened adds nothing.
    QStringList found;
    for (const QString &root : roots) {
        QStringList files;
        if (QFileInfo(root).isDir()) {
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        } else if (QFileInfo::exists(root)) {
            files << root;
        }
        for (const QString &file : files) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
                found << file;
        }
    }
    return found;
}

// Empty when the file cannot be read, as when the process has ended meanwhile. The arguments in
// cmdline and the entries in environ are separated by NUL bytes, which a QByteArray search passes
// over without stopping.
QByteArray procFile(qint64 pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TypedPasswordFixture : public test_backend::Fixture {
protected:
    void SetUp() override
    {
        // The skip inside the helper returns only from the helper, hence the test of IsSkipped()
        // here. Without it SetUp would go on to build a plant on a server that is not there.
        test_backend::skipWithoutServer(backend());
        if (IsSkipped())
            return;
        plant::app();
        m_plant = std::make_unique<plant::Plant>(backend());
        logon::setPassword(*m_plant, plant::userName(), typedPassword);
        ASSERT_TRUE(m_home.isValid());
    }
    std::unique_ptr<plant::Plant> m_plant;
    QTemporaryDir m_home;
};

class TypedPasswordTest : public test_backend::OnBackends<TypedPasswordFixture> {};

// A wrong password and then the right one typed into the real client's dialog: neither is in
// its output, its files, the database file, its command line, its environment or the process
// list, and the user and language it remembers are there.
TEST_P(TypedPasswordTest, IsFoundNowhere)
{
    // Declared before the client, so destroyed after it: the display outlives the program drawing
    // on it, on an early return too.
    XSession x(m_home.path());
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    QDir(m_home.path()).mkpath("tmp");
    QProcessEnvironment env = x.env();
    // An inherited password would spare the client its dialog, and with it the typing under test.
    // The other settings go too, leaving the user and database to the arguments below.
    env.remove("VEXAL_PASSWORD");
    env.remove("VEXAL_SERVER_NAME");
    env.remove("VEXAL_DRIVER_NAME");
    env.remove("VEXAL_USER_NAME");
    env.insert("VEXAL_ROLE_PASSWORD", plant::rolePassword());
    // Settings and temporary files are steered into m_home, so that the one search over that
    // folder at the end covers them.
    env.insert("XDG_CONFIG_HOME", m_home.filePath(".config"));
    env.insert("TMPDIR", m_home.filePath("tmp"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess client;
    client.setProcessEnvironment(env);
    QStringList args = {"--user", plant::userName(), "--language",
                        "3",      "--module",        VEXAL_MODULE_FILE};
    args << (m_plant->postgres() ? "--postgres" : "--database") << m_plant->server();
    client.start(VEXAL_CLIENT_FILE, args);
    ASSERT_TRUE(client.waitForStarted());
    const qint64 pid = client.processId();
    // A failed ASSERT returns from the test at once. This guard, destroyed before the client
    // object, then stops a client that is still running.
    struct Stop {
        QProcess &p;
        ~Stop()
        {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished();
            }
        }
    } stop{client};

    const QString dialog = x.waitForWindow("Log On$", 60000);
    ASSERT_FALSE(dialog.isEmpty()) << client.readAllStandardError().toStdString();
    x.type(dialog, wrongPassword);
    x.key(dialog, "Return");
    // Time for the client to refuse the first password. Finding the same window id afterwards
    // shows that the dialog stayed, rather than closing and a new one opening.
    QTest::qWait(1500);
    ASSERT_EQ(x.waitForWindow("Log On$", 100), dialog) << "a refusal keeps the dialog open";
    x.type(dialog, typedPassword);
    x.key(dialog, "Return");
    const QString main = x.waitForWindow("^Vexal ERP$", 60000);
    ASSERT_FALSE(main.isEmpty()) << client.readAllStandardError().toStdString();

    QStringList leaks;
    // Finds are collected rather than asserted one by one, so a failure lists every place at once.
    auto look = [&leaks](const QString &where, const QByteArray &text) {
        for (const char *secret : {typedPassword, wrongPassword})
            if (text.contains(secret))
                leaks << where + ": " + secret;
    };
    // While it runs: what other users of the machine can see of it.
    look("cmdline", procFile(pid, "cmdline"));
    look("environ", procFile(pid, "environ"));
    // Guards against an empty result: had environ not been readable, the search above would have
    // found nothing and passed. The role password's setting was put there on purpose and must show
    // up.
    EXPECT_TRUE(procFile(pid, "environ").contains("VEXAL_ROLE_PASSWORD"))
        << "the process's environment was read";
    QByteArray processList;
    // Entries such as "self" convert to 0 and are left out, leaving the numbered process folders.
    // The newline keeps the end of one command line from joining the start of the next into a
    // false match.
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs))
        if (entry.toLongLong() > 0)
            processList += procFile(entry.toLongLong(), "cmdline") + '\n';
    EXPECT_TRUE(processList.contains(VEXAL_CLIENT_FILE)) << "the process list was read";
    look("process list", processList);
    // The server shows the text of each session's current or latest statement here, so a password
    // sent inside an SQL statement could appear in it.
    if (m_plant->postgres())
        look("pg_stat_activity",
             QByteArray::fromStdString(m_plant->scalar(
                 "SELECT coalesce(string_agg(query, ' '), '') FROM pg_stat_activity")));

    x.key(main, "ctrl+q");
    // The client has to end before its output and files are searched, so that anything it writes
    // while closing is included.
    ASSERT_TRUE(client.waitForFinished(30000));
    EXPECT_EQ(client.exitCode(), 0);
    look("output", client.readAllStandardOutput() + client.readAllStandardError());
    QStringList files = {m_home.path()};
    // SQLite can hold recent pages in these side files before they reach the main one; the empty
    // suffix is the database itself. On PostgreSQL there is no local file to search.
    if (!m_plant->postgres())
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            files << m_plant->path() + suffix;
    for (const char *secret : {typedPassword, wrongPassword})
        for (const QString &f : filesHolding(files, secret))
            leaks << f + ": " + secret;
    EXPECT_TRUE(leaks.isEmpty()) << leaks.join('\n').toStdString();

    // The same search finds what is meant to be there.
    const QStringList remembered = filesHolding({m_home.filePath(".config")}, "COMPRADOR");
    // An ASSERT, since first() below needs a non-empty list. The language read back is the 3 given
    // on the command line.
    ASSERT_EQ(remembered.size(), 1) << "the settings hold the user";
    QSettings settings(remembered.first(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("logon/user").toString(), plant::userName());
    EXPECT_EQ(settings.value("logon/language").toInt(), 3);
    // Shows that the search can read the SQLite file, so finding no password in it means
    // something.
    if (!m_plant->postgres()) {
        EXPECT_FALSE(filesHolding({m_plant->path()}, "COMPRADOR").isEmpty());
    }
}

VEXAL_ON_BOTH_BACKENDS(TypedPasswordTest);

struct ReadOnlyCase {
    int language;
    // File can be read but not written, Folder holds a writable file in a folder closed to
    // writing, and Reading denies even reading. readOnlyCaseName uses these values as indexes, so
    // its list has to keep the same order.
    enum Blocked { File, Folder, Reading } blocked;
    const char *lead;
};

class ReadOnlyTest : public testing::TestWithParam<ReadOnlyCase> {};

// Refused at start-up, before anything is asked or written, naming the file and what stands
// in the way (a file it may not read: with the engine's ORA text); run as an ordinary user,
// since root may read and write anything.
TEST_P(ReadOnlyTest, ADatabaseTheUserMayNotWriteOrReadIsRefusedAtStartUp)
{
    const ReadOnlyCase &c = GetParam();
    plant::app();
    plant::Plant plant;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("plant.db");
    ASSERT_TRUE(QFile::copy(plant.path(), path));
    // Decides whose permission bits count. An ordinary user owns the copy and runs the client as
    // well, so the owner's bits must deny access. As root the client runs under another user id,
    // to which the bits for others apply.
    const bool root = geteuid() == 0;
    const bool folder = c.blocked == ReadOnlyCase::Folder;
    // As root the folder is opened to 0755 because a temporary folder is private to its owner, and
    // the other user could not even reach the file.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()), root || !folder ? 0755 : 0555), 0);
    // For File this gives 0444 to an ordinary user and 0644 under root, which leaves others
    // reading only. For Folder it is 0666 in both cases, so that the folder alone stands in the
    // way.
    const mode_t mode = folder                               ? 0666
                        : c.blocked == ReadOnlyCase::Reading ? (root ? 0600 : 0000)
                        : root                               ? 0644
                                                             : 0444;
    ASSERT_EQ(chmod(QFile::encodeName(path), mode), 0);
    // Declared after dir, so it runs first: the folder must be writable again before QTemporaryDir
    // can delete what is in it.
    struct Restore {
        QString d;
        ~Restore()
        {
            chmod(QFile::encodeName(d), 0700);
            chmod(QFile::encodeName(d + "/plant.db"), 0600);
        }
    } restore{dir.path()};
    // In the Reading case an ordinary user's test cannot open the file either. Both calls then
    // return the same fixed text, and the comparison at the end holds.
    const auto sha1 = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
                   : QByteArray("unreadable by the test");
    };
    const QByteArray sum = sha1();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXAL_PASSWORD", plant::userPassword());
    env.insert("VEXAL_ROLE_PASSWORD", plant::rolePassword());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    QStringList args = {"--database", path,
                        "--user",     plant::userName(),
                        "--language", QString::number(c.language),
                        "--module",   VEXAL_MODULE_FILE};
    QString program = VEXAL_CLIENT_FILE;
    if (root) {
        // The result reads setpriv, its options, "--", the client, the client's arguments. The
        // "--" keeps setpriv from taking --database and the rest as its own, and --clear-groups
        // drops root's supplementary groups, which could still grant access.
        args.prepend(program);
        args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} + args;
        program = "setpriv";
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    // The lead and the path must be whole, adjacent lines, so a message naming the path elsewhere
    // does not pass.
    EXPECT_TRUE(err.contains(QString::fromUtf8(c.lead) + "\n" + path + "\n")) << err.toStdString();
    if (c.blocked == ReadOnlyCase::Reading) {
        EXPECT_TRUE(err.contains("\nORA-12154")) << err.toStdString();
    } else {
        // What stands in the way is the folder in one case and the file in the other, followed by
        // the system's own text for EACCES.
        const QString blocked = folder ? dir.path() : path;
        EXPECT_TRUE(err.contains(blocked + ": " + QString::fromLocal8Bit(strerror(EACCES))))
            << err.toStdString();
    }
    EXPECT_EQ(sha1(), sum) << "the file is left as it was";
    // Either file would show that SQLite had begun a write before the refusal.
    for (const char *suffix : {"-journal", "-wal"})
        EXPECT_FALSE(QFileInfo::exists(path + suffix)) << suffix;
}

// {2, Reading} becomes "Language2Reading". GoogleTest wants names that are unique and made of
// letters, digits or underscores, so a further case needs a new pair of language and obstacle.
std::string readOnlyCaseName(const testing::TestParamInfo<ReadOnlyCase> &i)
{
    static const char *const blocked[] = {"File", "Folder", "Reading"};
    return "Language" + std::to_string(i.param.language) + blocked[i.param.blocked];
}

// The write refusal is tried in all three languages, the other two obstacles in one each. File and
// Folder share their lead in language 3; the blocked path tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyTest,
    testing::Values(
        ReadOnlyCase{
            1, ReadOnlyCase::File,
            "Sem permissão para gravar no banco de dados. O cliente não é iniciado, pois "
            "toda sessão grava nele: peça permissão de escrita no arquivo e na sua pasta."},
        ReadOnlyCase{2, ReadOnlyCase::File,
                     "Sin permiso para escribir en la base de datos. El cliente no se inicia, "
                     "porque toda sesión escribe en ella: pida permiso de escritura en el archivo "
                     "y en su carpeta."},
        ReadOnlyCase{3, ReadOnlyCase::File,
                     "You may not write to the database. The client does not start, as every "
                     "session writes to it: ask for write permission on the file and its folder."},
        ReadOnlyCase{3, ReadOnlyCase::Folder,
                     "You may not write to the database. The client does not start, as every "
                     "session writes to it: ask for write permission on the file and its folder."},
        ReadOnlyCase{2, ReadOnlyCase::Reading,
                     "El archivo de la base de datos no se puede leer: verifique los permisos."}),
    readOnlyCaseName);

// Without a display nobody could type into the dialog: the client says what to set and ends
// instead of waiting for ever.
TEST(NoDisplay, TheClientAsksForThePasswordSettingInsteadOfWaiting)
{
    plant::app();
    plant::Plant plant;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the variable left in place the client would have its password and never need to ask.
    // The offscreen platform stands for the missing display.
    env.remove("VEXAL_PASSWORD");
    env.insert("VEXAL_ROLE_PASSWORD", plant::rolePassword());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(VEXAL_CLIENT_FILE,
            {"--database", plant.path(), "--language", "3", "--module", VEXAL_MODULE_FILE});
    // The limit tells ending from waiting. If it runs out, the QProcess destructor kills the
    // client on the way out of the test.
    ASSERT_TRUE(p.waitForFinished(30000)) << "the client waits for a dialog nobody sees";
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(err.contains("Without a display the password cannot be asked for: set "
                             "VEXAL_PASSWORD in the environment."))
        << err.toStdString();
}

}  // namespace
