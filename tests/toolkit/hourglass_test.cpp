// The hourglass over a long statement: its "Cancelar" window, clicked as a user would, stops
// the statement with ORA-01013 and leaves the connection usable.

#include "qtapp.h"

#include <engine/database.h>
#include <engine/databaseerror.h>
#include <engine/field.h>
#include <engine/query.h>
#include <engine/session.h>
#include <toolkit/cursor.h>
#include <toolkit/translation.h>

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace toolkit;

namespace {

// One case of the suite: the language number given to the dispatcher and the text the cancel
// button must then show.
struct Language {
    int number;
    const char *caption;
};

class HourGlassCancel : public testing::TestWithParam<Language> {
protected:
    void SetUp() override
    {
        testing_qt::app();
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("t.db"));
        sqlite3 *file = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &file), SQLITE_OK);
        // Opening alone writes nothing to disk, so creating and dropping a table makes SQLite
        // write a real database file for the engine to open.
        ASSERT_EQ(
            sqlite3_exec(file, "create table t_(x); drop table t_", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(file);
        db.setDatabaseName(QStringLiteral("Data_Base"));
        // without the click the statement would end only here, with no window seen
        db.setParams(
            {QStringLiteral("SERVER NAME=") + path, QStringLiteral("STATEMENT TIMEOUT=60")});
        db.execute(QStringLiteral("CREATE TABLE n (i INTEGER)"));
        db.execute(QStringLiteral("INSERT INTO n (i) VALUES (1)"));
        // Each pass copies the rows shifted by the count so far, doubling it: 1, 2, 4 and on to
        // 512. The last pass, with have at 512, adds just the 488 rows that stay within 1000.
        for (int have = 1; have < 1000; have *= 2)
            db.execute(QStringLiteral("INSERT INTO n (i) SELECT i + %1 FROM n WHERE i + %1 <= 1000")
                           .arg(have));
    }
    void TearDown() override { db.close(); }

    // Gives back either the first field or the error text, so a test can compare both outcomes as
    // plain strings.
    QString run(engine::Query &q, const QString &sql)
    {
        q.sql().setText(sql);
        try {
            q.open();
            return q.field(0).asString();
        } catch (const engine::DatabaseError &e) {
            return e.message();
        }
    }

    QTemporaryDir dir;
    engine::Session session;
    // Declared after the session it is built on, so it is destroyed first.
    engine::Database db{session};
};

TEST_P(HourGlassCancel, ClickingCancelStopsTheStatementAndTheConnectionGoesOn)
{
    LangDispatcher languages;
    languages.setActiveLanguage(GetParam().number);
    engine::Query q(session);
    q.name = QStringLiteral("q");
    q.setDatabaseName(QStringLiteral("Data_Base"));

    QString caption;
    bool cursorWasArrow = false;
    // Has to be set up before the query runs, because run() does not return until the statement
    // ends. A failed ASSERT leaves just this lambda, without the click, and the statement then
    // goes on to its timeout.
    testing_qt::whenModalShown([&](QWidget *w) {
        EXPECT_EQ(w->objectName(), QStringLiteral("HourGlassCancel"));
        auto *button = w->findChild<QPushButton *>(QStringLiteral("B_Cancelar"));
        ASSERT_NE(button, nullptr);
        caption = button->text();
        // a picture for a person to judge the window in each language
        if (const QString folder = qEnvironmentVariable("VEXAL_SCREENSHOTS"); !folder.isEmpty())
            w->grab().save(QDir(folder).filePath(
                QStringLiteral("hourglass_cancel_%1.png").arg(GetParam().number)));
        // Read before the click, while the wait is still going on.
        cursorWasArrow = QApplication::overrideCursor() &&
                         QApplication::overrideCursor()->shape() == Qt::ArrowCursor;
        QTest::mouseClick(button, Qt::LeftButton);
    });
    QString got;
    {
        // The inner scope destroys the hourglass before the check below that no override cursor is
        // left.
        HourGlass hourGlass;
        // Four copies of 1000 rows make 10^12 combinations, far too many to count before the click
        // comes.
        got = run(q, QStringLiteral("SELECT COUNT(*) X FROM n a, n b, n c, n d"));
    }
    EXPECT_TRUE(got.startsWith(QLatin1String("ORA-01013: user requested cancel")))
        << got.toStdString();
    EXPECT_EQ(caption, QString::fromUtf8(GetParam().caption));
    EXPECT_TRUE(cursorWasArrow) << "the hourglass over the button that ends the wait";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == QLatin1String("HourGlassCancel") && w->isVisible());

    // Reuses the cancelled query object, and 1000 also confirms that the table kept its rows.
    EXPECT_EQ(run(q, QStringLiteral("SELECT COUNT(*) X FROM n")), QStringLiteral("1000"));
}

INSTANTIATE_TEST_SUITE_P(Languages, HourGlassCancel,
                         testing::Values(Language{1, "Cancelar"}, Language{2, "Cancelar"},
                                         Language{3, "Cancel"}),
                         [](const testing::TestParamInfo<Language> &p) {
                             // The number keeps the test names unique where captions repeat:
                             // Cancelar1, Cancelar2, Cancel3.
                             return std::string(p.param.caption) + std::to_string(p.param.number);
                         });

}  // namespace
