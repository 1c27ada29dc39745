// The error dialog on a plant file: the database's text for a failure, the clipboard copy,
// the accounting branch with its clean-up, and the failures of the handler itself.

#include "module_fixture.h"

#include <U_Erro.h>
#include <erro_artwork.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>


namespace {

// Answers the next modal window once it is on view, as a person would.
class ModalWatch {
public:
    // A modal window blocks the code that opened it, so the answer has to come from inside its
    // event loop. The timer looks every 5 ms for a visible modal window; create the watch before
    // the call that opens one.
    explicit ModalWatch(std::function<void(QWidget *)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        // The lambda uses this without a context object. The connection belongs to m_timer, a
        // member, so it ends together with the watch.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible())
                return;
            // Stopped before acting, because the action may process events while the window is
            // still visible, and the next tick would answer it a second time.
            m_timer.stop();
            shown << w->objectName();
            m_act(w);
        });
        m_timer.start();
    }
    // Holds the object name of the answered window. It stays empty when none appeared and gets at
    // most one entry, since the timer is not started again.
    QStringList shown;

private:
    std::function<void(QWidget *)> m_act;
    QTimer m_timer;
};

// Works the first time and breaks the rule of one plan per company and day the second time, so
// tests run it once with exec() and then with failure().
const char *const duplicateDay =
    "insert into vexal_pec.alcada_compra_diaria (codigo_empresa, data, caixa_previsto) "
    "values (1, to_date('10/06/2025','dd/mm/yyyy'), 100)";

// Ends each line, the last one included, with CR LF, which is the form expected on the clipboard.
QString crlf(const QStringList &lines)
{
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    return text;
}

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

class ErroFixture : public DataModuleFixture {
protected:
    void SetUp() override
    {
        DataModuleFixture::SetUp();
        // A skip in the base SetUp() only returns from that method, so it must be checked here
        // before app is used.
        if (IsSkipped())
            return;
        erro = new TF_Erro(*app);
        // Exceptions that escape app->run() reach the dialog this way. Tests that call Translate()
        // directly see what leaves the handler itself.
        app->setExceptionHandler(
            [this](QObject *sender, const std::exception &e) { erro->Translate(sender, e); });
        // The clipboard outlives a single test, so text left by an earlier one could otherwise
        // satisfy a check.
        QGuiApplication::clipboard()->clear();
    }

    // A real failure of the database, caught as the screens would let it escape.
    engine::DatabaseError failure(const QString &sql)
    {
        try {
            engine::Query q;
            q.setDatabaseName(QStringLiteral("Data_Base"));
            q.sql().add(sql);
            q.execSQL();
        } catch (const engine::DatabaseError &e) {
            return e;
        }
        // ADD_FAILURE() marks the test as failed but does not leave the method, so a placeholder
        // error still has to be returned.
        ADD_FAILURE() << "no failure: " << sql.toStdString();
        return engine::DatabaseError(std::string("none"));
    }

    // Lets a database error escape, unlike failure(), which expects one and returns it.
    void exec(const QString &sql)
    {
        engine::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.sql().add(sql);
        q.execSQL();
    }

    // The package function is called from a select, so open() is what runs it; its result is not
    // needed. Writing to the table is a separate step, grava_inconsistencia.
    void addInconsistencia(int key, const QString &description)
    {
        engine::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.sql().add(
            QStringLiteral("select vexal_fis.pkg_inconsistencia_contabil.adiciona_inconsistencia("
                           "1, '2025-06-10', :chave, 'Titulo', 'T-1', :descricao) n from dual"));
        q.paramByName(QStringLiteral("chave")).setAsInteger(key);
        q.paramByName(QStringLiteral("descricao")).setAsString(description);
        q.open();
    }

    // The posting's rejection as the database raises it.
    engine::DatabaseError rejectedPosting()
    {
        return failure(QStringLiteral(
            "BEGIN VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.verifica_inconsistencia; END;"));
    }

    // Counts the rows in the table, which is separate from what the package remembers;
    // packageHoldsARecord() asks about that.
    int storedInconsistencias()
    {
        return moduleScalar(
                   QStringLiteral("select count(*) from vexal_fis.inconsistencia_contabilizacao"))
            .toInt();
    }

    // The package's record of a rejected posting, which only the clean-up block resets.
    bool packageHoldsARecord()
    {
        // The check procedure raises an error when a posting was rejected, so the exception is the
        // positive answer. The marker is verified so that an unrelated failure does not pass
        // unnoticed for a record.
        try {
            exec(QStringLiteral(
                "BEGIN VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.verifica_inconsistencia; END;"));
            return false;
        } catch (const engine::DatabaseError &e) {
            EXPECT_NE(std::string(e.what()).find("CTB_ONLINE"), std::string::npos) << e.what();
            return true;
        }
    }

    // Shows an ordinary failure and reads what the dialog showed, then closes it with "&OK".
    template <class E>
    QString showOrdinary(const E &e)
    {
        // The text is read inside the callback, while the dialog is open; app->run() returns only
        // after the click has closed it.
        QString memo;
        ModalWatch watch([&](QWidget *w) {
            memo = static_cast<TF_Erro *>(w)->Memo1->toPlainText();
            QTest::mouseClick(static_cast<TF_Erro *>(w)->SpeedButton1, Qt::LeftButton);
        });
        app->run([&] { throw e; });
        EXPECT_EQ(watch.shown, QStringList{QStringLiteral("F_Erro")});
        return memo;
    }

    TF_Erro *erro = nullptr;
};

class ErroTest : public test_backend::OnBackends<ErroFixture> {};
VEXAL_ON_BOTH_BACKENDS(ErroTest);

TEST_P(ErroTest, AnOrdinaryFailureShowsTheDatabasesTextAndCopiesBothTexts)
{
    // Puts the day in place, so that the same statement on the next line fails.
    exec(QString::fromLatin1(duplicateDay));
    const engine::DatabaseError e = failure(QString::fromLatin1(duplicateDay));
    const QString technical = QString::fromUtf8(e.what());

    QString memo, menuShown;
    bool frameless = false;
    QSize size;
    ModalWatch watch([&](QWidget *w) {
        auto *dlg = static_cast<TF_Erro *>(w);
        memo = dlg->Memo1->toPlainText();
        frameless = dlg->windowFlags().testFlag(Qt::FramelessWindowHint);
        size = dlg->size();
        // The user right-clicks the text and picks the copy item.
        QWidget *viewport = dlg->Memo1->viewport();
        // The event carries the position twice, in the viewport's own coordinates and in those of
        // the screen, where the menu opens. sendEvent() delivers it at once, so the menu can be
        // checked on the next line.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10),
                                    viewport->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(viewport, &menuEvent);
        // If the menu did not open, menuShown stays empty and the comparison after the dialog
        // reports it.
        if (dlg->PopupMenu1->isVisible()) {
            menuShown = dlg->PopupMenu1->objectName();
            // Clicks the middle of the item's rectangle, in the menu's coordinates, so the copy
            // runs through the menu as it does for a user.
            QTest::mouseClick(
                dlg->PopupMenu1, Qt::LeftButton, {},
                dlg->PopupMenu1->actionGeometry(dlg->Copiarinformaestcnicas1).center());
        }
        EXPECT_TRUE(dlg->isVisible()) << "copying keeps the dialog open";
        QTest::mouseClick(dlg->SpeedButton1, Qt::LeftButton);
    });
    app->run([&] { throw e; });

    ASSERT_EQ(watch.shown, QStringList{QStringLiteral("F_Erro")});
    const QString userText =
        QString::fromUtf8("Já existe uma Alçada de Compra Diária desta empresa nesta data.\n"
                          "Altere o registro existente em vez de incluir outro.");
    EXPECT_EQ(memo, userText);
    EXPECT_TRUE(frameless);
    EXPECT_EQ(size, QSize(479, 208));
    EXPECT_EQ(menuShown, QStringLiteral("PopupMenu1"));
    EXPECT_EQ(erro->result(), toolkit::mrOk);
    EXPECT_FALSE(erro->isVisible());
    // The copy holds a heading and the shown text, an empty line, then a heading and the technical
    // text. The memo breaks its lines with a bare line feed, the copy with CR LF.
    EXPECT_EQ(clipboardText(),
              crlf({QStringLiteral("****** Mensagem Exibida ******"),
                    QString::fromUtf8(
                        "Já existe uma Alçada de Compra Diária desta empresa nesta data.\r\n"
                        "Altere o registro existente em vez de incluir outro."),
                    QString(), QString::fromUtf8("****** Mensagem Técnica ******"), technical}));
    // The dialog replaces the plain message box, so none may have been recorded.
    EXPECT_TRUE(boxes.empty());
}

// One failure text and the text the memo must show for it.
struct OrdinaryCase {
    const char *name;
    const char *technical;
    const char *memo;
};

// Lets the test framework print a case by its name instead of by its raw bytes.
void PrintTo(const OrdinaryCase &c, std::ostream *os) { *os << c.name; }

class OrdinaryTest : public test_backend::OnBackendsWithCases<ErroFixture, OrdinaryCase> {};

TEST_P(OrdinaryTest, ShowsWhatTheDatabaseReturns)
{
    // A pattern whose user text is empty, so the database returns nothing to show.
    ASSERT_NO_THROW(
        plant->exec("INSERT INTO vexal__mensagem_erro (id_mensagem_erro, prioridade, padrao, "
                    "mensagem) VALUES (900, 1, '%SEM TEXTO PARA O USUARIO%', '')"));
    // Leaves a record in the package as a tell-tale: the accounting branch would reset it, and the
    // last check of the test expects it to be there still.
    addInconsistencia(1, QStringLiteral("recorded before the failure"));

    const OrdinaryCase &c = GetParam();
    const QString memo = showOrdinary(std::runtime_error(c.technical));
    EXPECT_EQ(memo, QString::fromUtf8(c.memo));
    // Called directly after the dialog has closed, so both texts must outlast the window.
    erro->Copiarinformaestcnicas1Click();
    // Only the technical half is compared, as the memo was checked above. An empty message still
    // gives its own empty line after the heading.
    EXPECT_TRUE(clipboardText().endsWith(QString::fromUtf8("****** Mensagem Técnica ******\r\n") +
                                         QString::fromUtf8(c.technical) + QStringLiteral("\r\n")))
        << clipboardText().toStdString();
    EXPECT_TRUE(packageHoldsARecord()) << "the accounting branch did not run";
}

// The accounting marker counts only in capitals, so the first two cases stay ordinary failures. An
// empty message drops the line with the technical text, an empty text from the database gives an
// empty memo, and the case with quotes must come back word for word.
VEXAL_CASES_ON_BOTH_BACKENDS(
    Messages, OrdinaryTest,
    testing::Values(
        OrdinaryCase{"MarkerInLowerCase", "ORA-20001: ctb_online: lançamento rejeitado",
                     "Ocorreu um erro no banco de dados.\nMensagem técnica: ORA-20001: ctb_online: "
                     "lançamento rejeitado"},
        OrdinaryCase{"MarkerInMixedCase", "Ctb_Online",
                     "Ocorreu um erro no banco de dados.\nMensagem técnica: Ctb_Online"},
        OrdinaryCase{"EmptyTechnicalMessage", "", "Ocorreu um erro no banco de dados."},
        OrdinaryCase{"EmptyTextFromTheDatabase", "ORA-20002: SEM TEXTO PARA O USUARIO", ""},
        OrdinaryCase{"QuotesAndASecondStatement", "x'); DELETE FROM vexal_fis.empresa; --",
                     "Ocorreu um erro no banco de dados.\nMensagem técnica: x'); DELETE FROM "
                     "vexal_fis.empresa; --"}),
    [](const testing::TestParamInfo<OrdinaryCase> &i) { return std::string(i.param.name); });

// The inconsistency report as the dialog drives it: a form over the stored rows.
class ReportStandIn : public toolkit::Form, public InconsistencyReport {
public:
    // The name passed to the form is the one ModalWatch records, which is how the tests tell the
    // report from the error dialog.
    ReportStandIn(toolkit::Application &app, const QString &sql)
        : toolkit::Form(app, QStringLiteral("F_ProcessarContabilizacaoInconsistencia"))
    {
        Q_Inconsistencia.setDatabaseName(QStringLiteral("Data_Base"));
        Q_Inconsistencia.sql().add(sql);
    }
    toolkit::Form &form() override { return *this; }
    engine::Query &inconsistencias() override { return Q_Inconsistencia; }
    engine::Query Q_Inconsistencia;
};

struct Hooked {
    int created = 0;
    int rowsShown = -1;
    QPointer<toolkit::Form> form;
};

class AccountingFixture : public ErroFixture {
protected:
    // The factory keeps a reference to h but its own copy of sql, so the Hooked must outlive any
    // Translate() call that may use the factory.
    void hook(Hooked &h, const QString &sql = QStringLiteral(
                             "select * from vexal_fis.inconsistencia_contabilizacao"))
    {
        erro->setInconsistencyReportFactory(
            [&h, sql](toolkit::Application &a) -> InconsistencyReport * {
                ++h.created;
                // Handed over as a bare pointer; the fixture does not delete it, and the tests
                // check through h.form that it is released.
                auto *r = new ReportStandIn(a, sql);
                h.form = r;
                return r;
            });
    }
    static void processDeferredDeletes()
    {
        // Deletions requested with deleteLater() wait for an event loop. No loop runs here once
        // app->run() has returned, so the pending ones are carried out explicitly, for all
        // objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

class AccountingTest : public test_backend::OnBackends<AccountingFixture> {};
VEXAL_ON_BOTH_BACKENDS(AccountingTest);

// rows is the number of records made before the failure; message is the text thrown, so a case can
// place the marker anywhere in it.
struct AccountingCase {
    const char *name;
    int rows;
    const char *message;  // nullptr: the database's own rejection
};

void PrintTo(const AccountingCase &c, std::ostream *os) { *os << c.name; }

class AccountingBranchTest
    : public test_backend::OnBackendsWithCases<AccountingFixture, AccountingCase> {};

TEST_P(AccountingBranchTest, ShowsTheReportOnlyWithRowsAndClearsThemInBothCases)
{
    const AccountingCase &c = GetParam();
    // An ordinary failure is shown first, so that the dialog holds texts which the accounting
    // branch must leave alone; the end of the test compares them.
    exec(QString::fromLatin1(duplicateDay));
    const engine::DatabaseError earlier = failure(QString::fromLatin1(duplicateDay));
    const QString earlierMemo = showOrdinary(earlier);

    Hooked h;
    hook(h);
    for (int i = 0; i < c.rows; ++i)
        addInconsistencia(i + 1, QString(300, QLatin1Char('x')));
    if (c.rows == 0) {
        // A record the package already wrote and someone removed: nothing for the report to show.
        addInconsistencia(1, QStringLiteral("already written"));
        // Writes the record to the table, which is emptied next. The package still holds its
        // record, but the report's query finds no row.
        exec(QStringLiteral(
            "BEGIN VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;"));
        exec(QStringLiteral("delete from vexal_fis.inconsistencia_contabilizacao"));
    }
    // The database's own rejection is thrown again as a plain runtime_error, so the branch has to
    // be chosen by the text and not by the exception's type.
    const std::runtime_error rejection(c.message ? std::string(c.message)
                                                 : std::string(rejectedPosting().what()));
    // Stops here if the text lacks the marker, since the rest would then test the ordinary path.
    ASSERT_NE(std::string(rejection.what()).find("CTB_ONLINE"), std::string::npos)
        << rejection.what();

    // Whatever window appears is closed, so a wrong one cannot block the test; only the report
    // sets rowsShown.
    ModalWatch watch([&](QWidget *w) {
        if (auto *r = dynamic_cast<ReportStandIn *>(w))
            h.rowsShown = r->Q_Inconsistencia.recordCount();
        static_cast<QDialog *>(w)->done(toolkit::mrOk);
    });
    app->run([&] { throw rejection; });

    // The report is made even when there is nothing to show, as its own query tells whether there
    // are rows; only showing it depends on them.
    EXPECT_EQ(h.created, 1);
    if (c.rows > 0) {
        EXPECT_EQ(watch.shown,
                  QStringList{QStringLiteral("F_ProcessarContabilizacaoInconsistencia")});
        EXPECT_EQ(h.rowsShown, c.rows);
    } else {
        EXPECT_TRUE(watch.shown.isEmpty()) << watch.shown.join(',').toStdString();
    }
    // The form must still exist right after the run, which shows that its deletion was put off and
    // not done on the spot.
    ASSERT_FALSE(h.form.isNull()) << "released once its pending events are processed, not before";
    processDeferredDeletes();
    EXPECT_TRUE(h.form.isNull());
    // The table and the package's memory are separate, so both are checked: no rows left, and no
    // record that would reject the next posting.
    EXPECT_EQ(storedInconsistencias(), 0);
    EXPECT_FALSE(packageHoldsARecord()) << "the clean-up block reset it";
    EXPECT_TRUE(boxes.empty());

    // The dialog kept the earlier failure's texts.
    erro->Copiarinformaestcnicas1Click();
    QString shown = earlierMemo;
    EXPECT_EQ(clipboardText(),
              crlf({QStringLiteral("****** Mensagem Exibida ******"), shown.replace("\n", "\r\n"),
                    QString(), QString::fromUtf8("****** Mensagem Técnica ******"),
                    QString::fromUtf8(earlier.what())}));
}

// TwoRows uses the rejection raised by the database. The others supply the text, with the marker
// at the start, in the middle or near the front, because its position must not matter.
VEXAL_CASES_ON_BOTH_BACKENDS(
    Rows, AccountingBranchTest,
    testing::Values(AccountingCase{"TwoRows", 2, nullptr},
                    AccountingCase{"NoRows", 0, "ORA-20100: CTB_ONLINE: lançamento rejeitado"},
                    AccountingCase{"MarkerAtTheVeryStart", 1, "CTB_ONLINE"},
                    AccountingCase{"MarkerInTheMiddle", 1,
                                   "ORA-06512: at line 1 CTB_ONLINE rejected"}),
    [](const testing::TestParamInfo<AccountingCase> &i) { return std::string(i.param.name); });

TEST_P(AccountingTest, AFailingReportIsReleasedAndTheRowsAreStillCleared)
{
    Hooked h;
    // The missing column makes the report's query fail after the form has been created.
    hook(h, QStringLiteral("select no_such_column from vexal_fis.inconsistencia_contabilizacao"));
    addInconsistencia(1, QStringLiteral("conta inexistente"));
    const engine::DatabaseError rejection = rejectedPosting();
    try {
        // Called directly, not through app->run(), so that the report's error can be caught and
        // its text checked.
        erro->Translate(nullptr, rejection);
        FAIL() << "the report's failure was swallowed";
    } catch (const engine::DatabaseError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("no_such_column"),
                                                         Qt::CaseInsensitive))
            << e.what();
    }
    EXPECT_EQ(h.created, 1);
    // The error left the handler, yet the form must be released, the table empty and the package
    // reset, so the clean-up has to run on the failing path too.
    processDeferredDeletes();
    EXPECT_TRUE(h.form.isNull());
    EXPECT_EQ(storedInconsistencias(), 0);
    EXPECT_FALSE(packageHoldsARecord());
}

TEST_P(AccountingTest, WithoutTheReportTheRejectionIsShownAsAnOrdinaryFailureAfterTheClearing)
{
    // hook() is not called in this test, so the handler has no factory for the report.
    ASSERT_FALSE(erro->hasInconsistencyReport());
    addInconsistencia(1, QStringLiteral("conta inexistente"));
    const engine::DatabaseError rejection = rejectedPosting();
    int storedWhileShown = -1;
    QString memo;
    ModalWatch watch([&](QWidget *w) {
        // Counted while the dialog is open: 0 shows that the rows were cleared before the message
        // appeared. A count taken afterwards could not tell the order.
        storedWhileShown = storedInconsistencias();
        memo = static_cast<TF_Erro *>(w)->Memo1->toPlainText();
        QTest::mouseClick(static_cast<TF_Erro *>(w)->SpeedButton1, Qt::LeftButton);
    });
    app->run([&] { throw rejection; });
    EXPECT_EQ(watch.shown, QStringList{QStringLiteral("F_Erro")});
    EXPECT_EQ(storedWhileShown, 0);
    // The general sentence followed by the technical text is what the database gives for a message
    // without a text of its own.
    EXPECT_EQ(memo, QStringLiteral("Ocorreu um erro no banco de dados.\nMensagem técnica: ") +
                        QString::fromUtf8(rejection.what()));
    EXPECT_FALSE(packageHoldsARecord());
}

TEST_P(AccountingTest, WhenRecordingFailsNoReportIsMade)
{
    Hooked h;
    hook(h);
    releaseHost();  // the session is gone and the module cannot connect by itself
    // The marker sends this into the accounting branch, whose recording needs the database. The
    // error must come out before the factory is called.
    EXPECT_THROW(erro->Translate(nullptr, std::runtime_error("CTB_ONLINE")), engine::DatabaseError);
    EXPECT_EQ(h.created, 0);
}

TEST_P(ErroTest, AFailingTranslationLeavesTheHandlerAndShowsNoDialog)
{
    // This one succeeds and leaves its text in the memo, to be compared with the copy at the end.
    const QString firstMemo = showOrdinary(std::runtime_error("primeira falha"));

    releaseHost();
    // Closes a window that should not appear, so that a wrong result fails the test instead of
    // blocking it.
    ModalWatch watch([](QWidget *w) { w->close(); });
    EXPECT_THROW(erro->Translate(nullptr, std::runtime_error("segunda falha")),
                 engine::DatabaseError);
    // Through the application's guard the handler's own failure reaches the plain box.
    app->run([] { throw std::runtime_error("terceira falha"); });
    // Four times the watch's interval, so a dialog opened late would still be noticed.
    QTest::qWait(20);
    EXPECT_TRUE(watch.shown.isEmpty());
    // One box, not two: the error of the second failure went to EXPECT_THROW above, and only the
    // third ran under the application's guard.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, toolkit::MsgDlgType::Error);
    // The box must tell of the handler's own failure, not of the one it was asked to show.
    EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("terceira"))) << boxes[0].text.toStdString();

    // The technical message was kept before the query failed; the shown text is the first one.
    erro->Copiarinformaestcnicas1Click();
    QString shown = firstMemo;
    // The copy pairs the first failure's shown text with the third one's technical text, because
    // the technical message is stored before the query and the shown one only after it succeeds.
    EXPECT_EQ(clipboardText(),
              crlf({QStringLiteral("****** Mensagem Exibida ******"), shown.replace("\n", "\r\n"),
                    QString(), QString::fromUtf8("****** Mensagem Técnica ******"),
                    QStringLiteral("terceira falha")}));
}

TEST_P(ErroTest, ASilentAbortShowsNothing)
{
    ModalWatch watch([](QWidget *w) { w->close(); });
    // Abort ends an action without a message, so neither the dialog nor the plain box may come up,
    // and the memo stays unfilled.
    app->run([] { throw toolkit::Abort(); });
    QTest::qWait(20);
    EXPECT_TRUE(watch.shown.isEmpty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(erro->Memo1->toPlainText().isEmpty());
}

TEST_P(ErroTest, EnterClosesTheDialogAndEscapeDoesNot)
{
    bool openAfterEscape = false;
    ModalWatch watch([&](QWidget *w) {
        auto *dlg = static_cast<TF_Erro *>(w);
        dlg->activateWindow();
        // Waits until the window is active, so that the keys arrive under the same conditions as a
        // user's.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg));
        // Both keys go to the memo, not to the button, so Enter has to close the dialog even while
        // the text field receives it.
        QTest::keyClick(dlg->Memo1, Qt::Key_Escape);
        openAfterEscape = dlg->isVisible();
        QTest::keyClick(dlg->Memo1, Qt::Key_Return);
        // Without this, a dialog that ignored Enter would keep Translate() from returning. Closing
        // it with mrCancel also makes the check for mrOk fail.
        if (dlg->isVisible()) {
            ADD_FAILURE() << "Enter left the dialog open";
            dlg->done(toolkit::mrCancel);
        }
    });
    erro->Translate(nullptr, std::runtime_error("qualquer"));
    EXPECT_EQ(watch.shown, QStringList{QStringLiteral("F_Erro")});
    EXPECT_TRUE(openAfterEscape);
    EXPECT_FALSE(erro->isVisible());
    EXPECT_EQ(erro->result(), toolkit::mrOk);
}

TEST(ErroArtwork, PicturesOfTheDesignedSizesIn24Bits)
{
    plant::app();  // drawing text needs the fonts of a GUI application
    const QImage background = erroBackground();
    const QImage icon = erroIcon();
    // The picture is one pixel higher than the dialog, whose size is 479 by 208.
    EXPECT_EQ(background.size(), QSize(479, 209));
    EXPECT_EQ(icon.size(), QSize(48, 49));
    // depth() counts the bits stored for a pixel, so an image with an alpha or padding byte would
    // give 32.
    EXPECT_EQ(background.depth(), 24);
    EXPECT_EQ(icon.depth(), 24);
    // Two points far apart must differ in colour, which an image filled with one colour would not
    // satisfy.
    EXPECT_NE(background.pixel(10, 100), background.pixel(300, 30)) << "a picture, not a blank";
}

}  // namespace
