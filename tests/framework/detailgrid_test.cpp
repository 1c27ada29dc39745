/*
 * Drives the product editor window from the list on both backends: adding, changing, deleting,
 * consulting, read-only showing, refused input and language. Most tests call open() for the list,
 * then inEditor(), whose first function brings the editor up and whose second works in it and ends
 * by closing it, with a save or Esc. Replies to questions are queued in answers beforehand; boxes
 * and failures collect what was shown or went wrong, and products() gives the rows to compare. The
 * editor works on the list's own MainTable, and ed() is the same object at each showing, so its
 * counters add up within a test.
 */
#include "editor_helpers.h"

#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbdateedit.h>
#include <toolkit/dbedit.h>
#include <toolkit/dbmemo.h>
#include <toolkit/gridmodel.h>
#include <toolkit/menuitem.h>
#include <toolkit/translation.h>

#include <QHeaderView>
#include <QMenu>

using namespace fw_test;

namespace {

// The expected text is Portuguese, so it holds only while a test stays in the starting language.
const QString IDS_1 = QStringLiteral("Dados alterados. Deseja gravar o registro?");

// Covers each TEST_P(EditorTest, ...) in the file, including those further down.
VEXAL_ON_BOTH_BACKENDS(EditorTest);

TEST_P(EditorTest, AddsARecordTypedInTheEditor)
{
    TF_Produto &s = open();
    inEditor([&] { QTest::mouseClick(s.B_Novo, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) {
                 // The list's table is already inserting when the editor appears; the editor has
                 // no table of its own.
                 EXPECT_EQ(s.MainTable.state(), engine::dsInsert);
                 EXPECT_EQ(QApplication::focusWidget(), e.edtNome)
                     << QApplication::focusWidget()->objectName().toStdString();
                 type(e.edtCodigo, "10");
                 type(e.edtNome, "Picanha");
                 QTest::keyClick(e.edtNome,
                                 Qt::Key_Return);  // on to the next field, the name written
                 EXPECT_EQ(QApplication::focusWidget(), e.edtPreco);
                 EXPECT_EQ(e.edtNome->text(), "Picanha");
                 EXPECT_EQ(s.MainTable.fieldByName("NOME").asString(), "Picanha");
                 EXPECT_EQ(e.exits, 2);  // left for the code, then on Enter
                 // The price is typed last and followed directly by the save, so the save has to
                 // take in this text as well: 1.234,50 must arrive as 1234.5.
                 type(e.edtPreco, "1.234,50");
                 QTest::mouseClick(e.B_Grava, Qt::LeftButton);
             });
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
    EXPECT_EQ(products(), (std::vector<ProductRow>{{1, "Boi gordo", 310.5},
                                                   {2, "Vaca", 280},
                                                   {3, "Novilho", 295.25},
                                                   {10, "Picanha", 1234.5}}));
    EXPECT_EQ(s.MainTable.state(), engine::dsBrowse);
    EXPECT_FALSE(s.MainTable.updatesPending());
    EXPECT_EQ(s.grd_Produto->gridModel()->rowCount(), 4);
}

TEST_P(EditorTest, ChangesTheCurrentRecordAndSavesWithCtrlS)
{
    TF_Produto &s = open();
    // Positions count from 0, so this is the second row, the one with codigo 2.
    s.MainTable.moveTo(1);
    inEditor([&] { QTest::mouseClick(s.B_Altera, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) {
                 EXPECT_EQ(s.MainTable.state(), engine::dsEdit);
                 EXPECT_EQ(e.edtNome->text(), "Vaca");
                 EXPECT_EQ(e.edtPreco->text(), "280,00");
                 EXPECT_EQ(e.edtValidade->text(), "15/11/2026");
                 EXPECT_EQ(e.memObs->toPlainText(), "primeira linha");
                 type(e.edtNome, "Vaca de corte");
                 // Ctrl+S comes while the new name is still only text in the focused box, so
                 // saving has to write that box to its field first.
                 QTest::keyClick(e.edtNome, Qt::Key_S, Qt::ControlModifier);
             });
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
    EXPECT_EQ(products()[1], (ProductRow{2, "Vaca de corte", 280}));
    EXPECT_GE(ed().exits, 1);  // the held exit handler ran once on saving
}

TEST_P(EditorTest, ConsultingDisablesTheSaveActionsOnlyWhileShown)
{
    TF_Produto &s = open();
    ed().Novo1->setEnabled(false);  // noted as it is, and given back to both
    inEditor([&] { ed().ConsultaRegistro(s.MainTable); },
             [&](TF_ProdutoDetalhe &e) {
                 // The list mixes buttons and menu items, which share no class with an isEnabled()
                 // of their own; reading the property by name handles both in one loop.
                 for (QObject *o :
                      std::initializer_list<QObject *>{e.B_Grava, e.B_Novo, e.Grava1, e.Novo1})
                     EXPECT_FALSE(o->property("enabled").toBool()) << o->objectName().toStdString();
                 EXPECT_EQ(s.MainTable.state(), engine::dsBrowse);
                 QTest::keyClick(e.edtNome, Qt::Key_Escape);
             });
    EXPECT_TRUE(ed().B_Grava->isEnabled());
    EXPECT_TRUE(ed().Grava1->isEnabled());
    // The button and the menu item are given back as a pair: the test turned off only Novo1, yet
    // B_Novo comes back disabled with it.
    EXPECT_FALSE(ed().B_Novo->isEnabled());
    EXPECT_FALSE(ed().Novo1->isEnabled());
    EXPECT_TRUE(boxes.empty());
}

// When ask is false, retorno stands in for the reply: 6 deletes, while 7 and 0 leave the record
// alone. When ask is true the user's answer decides, as AskedYes deletes although its retorno is
// 0.
struct DeleteCase {
    const char *name;
    bool ask;
    int retorno;
    int answer;  // to IDS_0 when asked
    bool deleted;
};

// Runs each case on each backend.
class DeleteTest : public test_backend::OnBackendsWithCases<EditorFixture, DeleteCase> {};

TEST_P(DeleteTest, DeletesOnlyOnYes)
{
    const DeleteCase &c = GetParam();
    TF_Produto &s = open();
    s.MainTable.moveTo(1);
    answers = {c.answer};
    ed().ExcluiRegistro(s.MainTable, c.ask, c.retorno);
    // An unasked delete must show no box at all, so the answer queued for it goes unused.
    ASSERT_EQ(boxes.size(), c.ask ? 1u : 0u);
    if (c.ask) {
        EXPECT_EQ(boxes[0].text, "Deseja excluir registro?");
    }
    EXPECT_EQ(products().size(), c.deleted ? 2u : 3u);
    // The delete must have gone through to the database, not wait in the cache, so the table, the
    // cache and the grid are all checked.
    EXPECT_FALSE(s.MainTable.updatesPending());
    EXPECT_EQ(s.grd_Produto->gridModel()->rowCount(), c.deleted ? 2 : 3);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
VEXAL_CASES_ON_BOTH_BACKENDS(Answers, DeleteTest,
                         testing::Values(DeleteCase{"AskedYes", true, 0, toolkit::mrYes, true},
                                         DeleteCase{"AskedNo", true, 0, toolkit::mrNo, false},
                                         DeleteCase{"Retorno6", false, 6, 0, true},
                                         DeleteCase{"Retorno7", false, 7, 0, false},
                                         DeleteCase{"Retorno0", false, 0, 0, false}),
                         [](const auto &p) { return std::string(p.param.name); });

// The trigger refuses to delete codigo 2, so the error comes from the database while the delete is
// applied, after the user has said yes. The whole cache is then dropped, not just the delete: the
// deleted row is back in the grid, and the earlier change to row 0 is gone too.
TEST_P(EditorTest, ADeleteWhoseApplyFailsRollsBackAndDiscardsTheCache)
{
    // Each database writes its triggers in its own language.
    if (postgres())
        execRaw("CREATE FUNCTION protege_produto() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN RAISE EXCEPTION 'registro protegido'; END $$;"
                "CREATE TRIGGER produto_protegido BEFORE DELETE ON produto FOR EACH ROW "
                "WHEN (old.codigo = 2) EXECUTE FUNCTION protege_produto()");
    else
        execRaw("CREATE TRIGGER produto_protegido BEFORE DELETE ON produto WHEN old.codigo = 2 "
                "BEGIN SELECT RAISE(ABORT, 'registro protegido'); END");
    TF_Produto &s = open();
    s.MainTable.moveTo(0);
    // Leaves a posted but unapplied change in the cache, on a different record from the one to be
    // deleted.
    s.MainTable.edit();
    s.MainTable.fieldByName("NOME").setAsString("alterado no cache");
    s.MainTable.post();
    s.MainTable.moveTo(1);
    answers = {toolkit::mrYes};
    QTest::mouseClick(s.B_Exclui, Qt::LeftButton);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].contains("registro protegido")) << failures[0].toStdString();
    EXPECT_FALSE(s.MainTable.updatesPending());
    // A transaction left open here would swallow the next save or delete into the failed one.
    EXPECT_FALSE(dm->Database1.inTransaction());
    EXPECT_EQ(s.grd_Produto->gridModel()->rowCount(), 3);
    // Proof that the cached change was dropped: the name is the stored one again, not the text set
    // above.
    EXPECT_EQ(s.grd_Produto->gridModel()->value(0, "NOME").toString(), "Boi gordo");
    EXPECT_EQ(products().size(), 3u);
}

TEST_P(EditorTest, ASaveWhoseApplyFailsRollsBackKeepsTheValuesAndCanBeRetried)
{
    TF_Produto &s = open();
    inEditor([&] { QTest::mouseClick(s.B_Novo, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) {
                 // Code 1 belongs to Boi gordo, so the insert passes the editor's own checks and
                 // fails only when it reaches the database.
                 type(e.edtCodigo, "1");  // taken
                 type(e.edtNome, "Duplicado");
                 QTest::mouseClick(e.B_Grava, Qt::LeftButton);
                 QTest::qWait(20);
                 ASSERT_EQ(failures.size(), 1u);
                 // The error text differs between backends, so either the word UNIQUE in any case
                 // or the ORA-00001 code is accepted.
                 EXPECT_TRUE(failures[0].contains("UNIQUE", Qt::CaseInsensitive) ||
                             failures[0].contains("ORA-00001"))
                     << failures[0].toStdString();
                 EXPECT_TRUE(e.isVisible());
                 // The record began in dsInsert but comes back in dsEdit after the failed apply,
                 // so code that runs on a retry can't rely on the insert state to recognise a new
                 // record.
                 EXPECT_EQ(s.MainTable.state(), engine::dsEdit);
                 EXPECT_EQ(e.edtNome->text(), "Duplicado");
                 EXPECT_EQ(s.MainTable.fieldByName("CODIGO").asInteger(), 1);
                 EXPECT_FALSE(dm->Database1.inTransaction());
                 EXPECT_EQ(products().size(), 3u);
                 // Only the code is corrected; the name must survive from the first attempt and be
                 // saved with it.
                 type(e.edtCodigo, "11");
                 QTest::mouseClick(e.B_Grava, Qt::LeftButton);
             });
    // Still the one failure from the first attempt: the retry added none.
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(products().back(), (ProductRow{11, "Duplicado", 0}));
    EXPECT_EQ(products().size(), 4u);
}

// Esc is pressed once for each entry in answers, so there must be at least one, and the last must
// be a reply that closes the window.
struct EscCase {
    const char *name;
    std::vector<int> answers;  // to each IDS_1 asked, in order
    bool typeName;
    int rowsAfter;
};

// Runs each Esc case on each backend.
class EscOnNewRecordTest : public test_backend::OnBackendsWithCases<EditorFixture, EscCase> {};

TEST_P(EscOnNewRecordTest, AsksWhetherToSaveTheDefaults)
{
    const EscCase &c = GetParam();
    TF_Produto &s = open();
    answers.assign(c.answers.begin(), c.answers.end());
    inEditor([&] { QTest::mouseClick(s.B_Novo, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) {
                 if (c.typeName) {
                     type(e.edtCodigo, "12");
                     type(e.edtNome, "Costela");
                 }
                 for (std::size_t i = 0; i < c.answers.size(); ++i) {
                     // Sent to whatever holds the focus, since a refused save or a cancelled close
                     // may leave it on another control.
                     QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                     QTest::qWait(20);
                 }
             });
    std::vector<QString> asked;
    for (const auto &b : boxes)
        asked.push_back(b.text);
    std::vector<QString> expected(c.answers.size(), IDS_1);
    // A Yes without a name runs into the editor's check, which adds a box of its own after the
    // first question. For the answers Yes, No the expected order is question, name message,
    // question: three boxes from two presses of Esc.
    if (!c.typeName && c.answers.front() == toolkit::mrYes)  // the screen's own check refuses, once
        expected.insert(expected.begin() + 1, QStringLiteral("Informe o nome do produto."));
    EXPECT_EQ(asked, expected);
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
    EXPECT_EQ(int(products().size()), c.rowsAfter);
    EXPECT_EQ(s.MainTable.state(), engine::dsBrowse);
    EXPECT_FALSE(s.MainTable.updatesPending());
}

// The table starts with three rows, so only the case that both answers Yes and types a name ends
// with four.
VEXAL_CASES_ON_BOTH_BACKENDS(
    Answers, EscOnNewRecordTest,
    testing::Values(
        EscCase{"NoDiscards", {toolkit::mrNo}, false, 3},
        EscCase{"CancelKeepsTheWindowOpen", {toolkit::mrCancel, toolkit::mrNo}, false, 3},
        EscCase{"YesSaves", {toolkit::mrYes}, true, 4},
        EscCase{"YesRefusedByTheScreensCheckStaysOpen", {toolkit::mrYes, toolkit::mrNo}, false, 3}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_P(EditorTest, SaveAndNewSavesStartsAnotherRecordAndRunsTheShowHandlerAgain)
{
    TF_Produto &s = open();
    // For the Esc at the end, which leaves the second, still empty record; the first is saved
    // without a question.
    answers = {toolkit::mrNo};
    inEditor([&] { QTest::mouseClick(s.B_Novo, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) {
                 EXPECT_EQ(e.shows, 1);
                 type(e.edtCodigo, "20");
                 type(e.edtNome, "Acém");
                 QTest::keyClick(e.edtNome, Qt::Key_Insert);
                 // The show handler runs again although the window never closed, so whatever it
                 // sets up applies to the second record too.
                 EXPECT_EQ(e.shows, 2);
                 EXPECT_EQ(s.MainTable.state(), engine::dsInsert);
                 // The new record starts blank instead of carrying over the values just saved.
                 EXPECT_EQ(e.edtNome->text(), "");
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
             });
    EXPECT_EQ(products().back(), (ProductRow{20, "Acém", 0}));
    EXPECT_EQ(products().size(), 4u);
}

TEST_P(EditorTest, WithoutInsertPermissionSaveAndNewIsDisabled)
{
    // The arguments are restrictions, not grants: true in the first place takes away inserting,
    // true in the second makes the editor read-only, and all false gives full use.
    setPermissions(true, false, false);
    TF_Produto &s = open();
    inEditor([&] { QTest::mouseClick(s.B_Altera, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) {
                 EXPECT_FALSE(e.B_Novo->isEnabled());
                 EXPECT_FALSE(e.Novo1->isEnabled());
                 EXPECT_TRUE(e.B_Grava->isEnabled());
                 // Nothing was changed, so Esc closes without a question and no answer is queued.
                 QTest::keyClick(e.edtNome, Qt::Key_Escape);
             });
}

// ----------------------------------------------------------------------------------------
// Read-only mode

std::vector<QObject *> disabledOnes(TF_ProdutoDetalhe &e)
{
    // Gathers the grids that are read-only and the buttons and menu items that are disabled. Other
    // kinds of control are passed over, so a disabled edit box would not show up in the result.
    std::vector<QObject *> out;
    for (QObject *o : e.findChildren<QObject *>()) {
        // A grid counts by its readOnly flag, not by being enabled. One that can be edited falls
        // through to the next test, matches neither type there and is left out.
        if (auto *g = qobject_cast<toolkit::TDBGrid *>(o); g && g->readOnly())
            out.push_back(o);
        else if ((qobject_cast<toolkit::TSpeedButton *>(o) ||
                  qobject_cast<toolkit::TMenuItem *>(o)) &&
                 !o->property("enabled").toBool())
            out.push_back(o);
    }
    // Sorted by address, so two results can be compared with ==; a list written by hand has to be
    // sorted the same way first.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_P(EditorTest, ReadOnlyModeDisablesExactlyTheSaveActionsAndNovoRegistroRestoresThem)
{
    TF_Produto &s = open();
    // B_Extra is disabled from the start. It shows whether restoring puts back the earlier state
    // or simply enables everything.
    const std::vector<QObject *> before = disabledOnes(ed());  // B_Extra only
    ASSERT_EQ(before, std::vector<QObject *>{ed().B_Extra});
    std::vector<QObject *> expected = {
        ed().B_Novo, ed().B_Grava,   ed().B_Extra,   ed().Novo1,   ed().Grava1,
        ed().N1,     ed().Adiciona1, ed().Modifica1, ed().Exclui1, ed().grd_Historico};
    std::sort(expected.begin(), expected.end());
    setPermissions(false, true, false);
    s.MainTable.moveTo(2);
    // The second showing finds the controls already disabled, with no new record in between to
    // restore them. That must not be taken for their original state, or the check against before
    // further down would fail.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        inEditor([&] { QTest::mouseClick(s.B_Altera, Qt::LeftButton); },
                 [&](TF_ProdutoDetalhe &e) {
                     // The controls may be disabled only after the window is up, so the test waits
                     // for SaveObjectsNow to drop before looking at them.
                     EXPECT_TRUE(waitFor([&] { return !e.SaveObjectsNow; }));
                     EXPECT_EQ(disabledOnes(e), expected);
                     EXPECT_TRUE(e.B_Sair->isEnabled());
                     EXPECT_TRUE(e.Sair1->isEnabled());
                     EXPECT_TRUE(e.B_Derivado->isEnabled());  // a descendant class is not recorded
                     EXPECT_FALSE(e.OnShow);
                     // One more than the ten entries in expected, so this can't be read as the
                     // number of disabled controls.
                     EXPECT_EQ(e.SavedObjectsCount, 11);
                     // The box still accepts typing in this mode. The text must go nowhere: Ctrl+S
                     // does nothing, Esc asks nothing, and the stored name stays Novilho.
                     type(e.edtNome, "digitado");
                     QTest::keyClick(e.edtNome, Qt::Key_S,
                                     Qt::ControlModifier);  // disabled: nothing
                     EXPECT_TRUE(e.isVisible());
                     QTest::keyClick(e.edtNome, Qt::Key_Escape);
                 });
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(s.MainTable.state(), engine::dsBrowse);
    EXPECT_FALSE(s.MainTable.updatesPending());
    EXPECT_EQ(products()[2].nome, "Novilho");
    EXPECT_EQ(ed().shows, 2);  // once per showing; activation removes it for the rest of it

    // With the restrictions lifted, starting a new record is what puts the controls back.
    setPermissions(false, false, false);
    answers = {toolkit::mrNo};
    inEditor([&] { QTest::mouseClick(s.B_Novo, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) {
                 // All are as they were at first, with B_Extra still disabled.
                 EXPECT_EQ(disabledOnes(e), before);
                 EXPECT_FALSE(e.grd_Historico->readOnly());
                 EXPECT_EQ(e.SavedObjectsCount, 0);
                 // The show handler, removed during the read-only showings, is back and has run
                 // for the third time.
                 EXPECT_EQ(e.shows, 3);
                 QTest::keyClick(e.edtNome, Qt::Key_Escape);
             });
}

TEST_P(EditorTest, ReadOnlyModeRecordsControlsPastTheLastSlotToo)
{
    TF_Produto &s = open();
    // Adds far more menu items than there are slots. They belong to PopupMenu2 and so are found
    // among the editor's children.
    for (int i = 0; i < 600; ++i)
        new toolkit::TMenuItem(QStringLiteral("Mais%1").arg(i), QStringLiteral("x"), QKeySequence(),
                               ed().PopupMenu2);
    setPermissions(false, true, false);
    inEditor([&] { QTest::mouseClick(s.B_Altera, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) {
                 EXPECT_TRUE(waitFor([&] { return !e.SaveObjectsNow; }));
                 // The count stops at 513 although over 600 controls are disabled, so it must not
                 // be used to tell how many there are to restore.
                 EXPECT_EQ(e.SavedObjectsCount, 513);
                 // Mais599 is the last item added, well past the final slot, and is disabled all
                 // the same.
                 EXPECT_FALSE(e.findChild<QAction *>("Mais599")->isEnabled());
                 QTest::keyClick(e.edtNome, Qt::Key_Escape);
             });
    setPermissions(false, false, false);
    answers = {toolkit::mrNo};
    inEditor([&] { QTest::mouseClick(s.B_Novo, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) {
                 // Restoring must reach the items past the last slot as well, or they would stay
                 // disabled for the rest of the program.
                 EXPECT_TRUE(e.findChild<QAction *>("Mais599")->isEnabled());
                 EXPECT_TRUE(e.B_Grava->isEnabled());
                 QTest::keyClick(e.edtNome, Qt::Key_Escape);
             });
}

// ----------------------------------------------------------------------------------------
// Keys and bad input

TEST_P(EditorTest, EnterMovesOnFromEditBoxesTurnsGridColumnsAndBreaksLinesInMemos)
{
    TF_Produto &s = open();
    s.MainTable.moveTo(0);
    // Typing in the memo changes the record, so the Esc at the end asks whether to save; No drops
    // it.
    answers = {toolkit::mrNo};
    inEditor([&] { QTest::mouseClick(s.B_Altera, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) {
                 e.edtCodigo->setFocus();
                 QTest::keyClick(e.edtCodigo, Qt::Key_Return);
                 EXPECT_EQ(QApplication::focusWidget(), e.edtNome);
                 EXPECT_EQ(e.edtCodigo->text(), "1");

                 e.memObs->setFocus();
                 QTest::keyClicks(e.memObs, "linha 1");
                 // A memo keeps Enter for itself, as a line break, instead of passing the focus
                 // on.
                 QTest::keyClick(e.memObs, Qt::Key_Return);
                 QTest::keyClicks(e.memObs, "linha 2");
                 EXPECT_EQ(QApplication::focusWidget(), e.memObs);
                 EXPECT_EQ(e.memObs->toPlainText(), "linha 1\nlinha 2");

                 e.grd_Historico->setFocus();
                 // Starts on the middle column, so two presses of Enter cover both a plain step, 1
                 // to 2, and the wrap from 2 back to 0.
                 e.grd_Historico->setSelectedIndex(1);
                 QTest::keyClick(e.grd_Historico, Qt::Key_Return);
                 EXPECT_EQ(e.grd_Historico->selectedIndex(), 2);
                 QTest::keyClick(e.grd_Historico, Qt::Key_Return);
                 EXPECT_EQ(e.grd_Historico->selectedIndex(), 0);  // after the last, the first
                 EXPECT_EQ(QApplication::focusWidget(), e.grd_Historico);
                 QTest::keyClick(e.grd_Historico, Qt::Key_Escape);
             });
    EXPECT_EQ(products()[0].nome, "Boi gordo");
}

// The widget is given by object name and looked up as a QLineEdit, so a case can only name a
// single-line box. The typed text and the message are read as UTF-8.
struct BadInputCase {
    const char *name;
    const char *widget;
    const char *typed;
    const char *message;
};

class BadInputTest : public test_backend::OnBackendsWithCases<EditorFixture, BadInputCase> {};

TEST_P(BadInputTest, IsRefusedWithAMessageAndTheRecordStaysInTheEditor)
{
    const BadInputCase &c = GetParam();
    TF_Produto &s = open();
    answers = {toolkit::mrNo};
    inEditor([&] { QTest::mouseClick(s.B_Novo, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) {
                 // The code and name are filled in properly first, so the bad text is the only
                 // thing to refuse. In the edtCodigo case it replaces this 30.
                 type(e.edtCodigo, "30");
                 type(e.edtNome, "Fraldinha");
                 auto *box = e.findChild<QLineEdit *>(QString::fromLatin1(c.widget));
                 type(box, QString::fromUtf8(c.typed));
                 QTest::mouseClick(e.B_Grava, Qt::LeftButton);
                 QTest::qWait(20);
                 // Exactly one box: the same bad text must not be reported twice, once as the
                 // focus moves and again by the save.
                 ASSERT_EQ(boxes.size(), 1u);
                 EXPECT_EQ(boxes[0].type, toolkit::MsgDlgType::Warning);
                 EXPECT_TRUE(sameIgnoringCase({boxes[0].text}, {QString::fromUtf8(c.message)}));
                 EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
                 EXPECT_TRUE(e.isVisible());
                 EXPECT_EQ(s.MainTable.state(), engine::dsInsert);
                 // The refused text stays in its box with the focus on it, so the user can correct
                 // it instead of typing it again.
                 EXPECT_EQ(box->text(), QString::fromUtf8(c.typed));
                 EXPECT_EQ(QApplication::focusWidget(), box);
                 EXPECT_EQ(s.MainTable.fieldByName("NOME").asString(), "Fraldinha");
                 // The box still holds the bad text here. Leaving with No must work all the same,
                 // or the user would be stuck in the editor.
                 QTest::keyClick(box, Qt::Key_Escape);
             });
    EXPECT_EQ(products().size(), 3u);
}

// 12.5 is refused instead of being guessed to mean 12,5 or 125. 31/02/2026 has the right shape but
// names no real day, so checking the pattern alone would let it through.
VEXAL_CASES_ON_BOTH_BACKENDS(
    Fields, BadInputTest,
    testing::Values(
        BadInputCase{"LettersInMoney", "edtPreco", "abc",
                     "\"abc\" não é um valor aceito. Use vírgula antes dos centavos (no máximo "
                     "dois) e, se quiser, ponto entre os milhares, por exemplo: 1.500,75 ou "
                     "1500,75 ou 1500."},
        BadInputCase{"AmbiguousPoint", "edtPreco", "12.5",
                     "\"12.5\" não é um valor aceito. Use vírgula antes dos centavos (no máximo "
                     "dois) e, se quiser, ponto entre os milhares, por exemplo: 1.500,75 ou "
                     "1500,75 ou 1500."},
        BadInputCase{"LettersInANumber", "edtCodigo", "1x",
                     "\"1x\" não é um número válido para o campo CODIGO."},
        BadInputCase{"NoSuchDay", "edtValidade", "31/02/2026",
                     "\"31/02/2026\" não é uma data válida para o campo VALIDADE. Use o formato "
                     "dd/mm/aaaa."},
        BadInputCase{
            "NotADate", "edtValidade", "amanhã",
            "\"amanhã\" não é uma data válida para o campo VALIDADE. Use o formato dd/mm/aaaa."}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_P(EditorTest, ABeforePostCheckThatAbortsEndsTheSaveWithItsOwnMessageOnly)
{
    TF_Produto &s = open();
    answers = {toolkit::mrNo};
    inEditor([&] { QTest::mouseClick(s.B_Novo, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) {
                 // The name is still empty, so the check made before posting stops the save.
                 QTest::keyClick(e.edtNome, Qt::Key_S, Qt::ControlModifier);
                 QTest::qWait(20);
                 ASSERT_EQ(boxes.size(), 1u);
                 EXPECT_EQ(boxes[0].text, "Informe o nome do produto.");
                 // The check shows its message and then aborts; the abort itself must not surface
                 // as a second error.
                 EXPECT_TRUE(failures.empty());
                 EXPECT_TRUE(e.isVisible());
                 EXPECT_EQ(s.MainTable.state(), engine::dsInsert);
                 QTest::keyClick(e.edtNome, Qt::Key_Escape);
             });
    EXPECT_EQ(products().size(), 3u);
}

TEST_P(EditorTest, CaptionsAndQuestionsFollowTheLanguage)
{
    TF_Produto &s = open();
    // Language 3 is English, 2 is Spanish and 1 is Portuguese. The editor already exists but is
    // not on show, so its captions have to change in place.
    dm->siLangDispatcher_Main->setActiveLanguage(3);
    EXPECT_EQ(ed().B_Novo->text(), "&New");
    // Not every caption changes: B_Grava and Modifica1 keep their Portuguese text in English.
    EXPECT_EQ(ed().B_Grava->text(), "&Grava");
    EXPECT_EQ(ed().B_Sair->text(), "E&xit");
    EXPECT_EQ(ed().Modifica1->text(), "&Modifica");
    answers = {toolkit::mrNo};
    inEditor([&] { QTest::mouseClick(s.B_Novo, Qt::LeftButton); },
             [&](TF_ProdutoDetalhe &e) { QTest::keyClick(e.edtNome, Qt::Key_Escape); });
    ASSERT_EQ(boxes.size(), 1u);
    // The question is worded in the language active when it is asked, not the one the editor was
    // created in.
    EXPECT_EQ(boxes[0].text, "Do you save record?");
    // Goes straight from English to Spanish, so captions must be found from any language, not only
    // from the first.
    dm->siLangDispatcher_Main->setActiveLanguage(2);
    EXPECT_EQ(ed().B_Novo->text(), "&Nuevo");
    EXPECT_EQ(ed().Sair1->text(), "&Salir");
    // Read by identifier, with no box shown: IDS_0 is the question before deleting and IDS_1 the
    // one before saving.
    EXPECT_EQ(ed().siLang_F_DetailGrid5->string("IDS_0"), "Desea borrar el registro?");
    EXPECT_EQ(ed().siLang_F_DetailGrid5->string("IDS_1"), "Desea gravar el registro?");
}

}  // namespace
