#pragma once
// A plant (either backend) with a supplier table, the search dialogs on the module's alias, and a way
// to act inside a dialog while it runs modally.

#include "framework_fixture.h"

#include <toolkit/dbgrid.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/gridmodel.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTimer>

namespace search_test {

class SearchFixture : public fw_test::FrameworkFixture {
protected:
    void SetUp() override
    {
        fw_test::FrameworkFixture::SetUp();
        if (IsSkipped())
            return;
        execRaw("CREATE TABLE fornecedor (codigo INTEGER PRIMARY KEY, nome VARCHAR(60), cidade "
                "VARCHAR(40), "
                "ativo INTEGER);"
                "INSERT INTO fornecedor VALUES (1, 'Boi Gordo Ltda', 'Goiania', 1);"
                "INSERT INTO fornecedor VALUES (2, 'Fazenda Boiadeira', 'Campo Grande', 1);"
                "INSERT INTO fornecedor VALUES (3, 'Vaca Malhada', 'Cuiaba', 0);"
                "INSERT INTO fornecedor VALUES (4, 'Novilho Precoce', 'Goiania', 1);"
                "INSERT INTO fornecedor VALUES (5, 'Frigorifico Central', NULL, 0);");
    }

    // Runs act inside the modal loop of the dialog that start shows. A dialog that act
    // leaves open is cancelled after a while and the test fails, so nothing hangs; with
    // expectShown false, a dialog that shows at all is cancelled and fails the test.
    template <class D>
    void inDialog(D &dialog, const std::function<void()> &start,
                  const std::function<void(D &)> &act, bool expectShown = true)
    {
        bool ran = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || ran)
                return;
            ran = true;
            poll.stop();
            EXPECT_EQ(w, &dialog);
            if (!expectShown) {
                dialog.setModalResult(toolkit::mrCancel);
                return;
            }
            QApplication::processEvents();
            act(dialog);
            if (!fw_test::waitFor([&] { return !w->isVisible(); }, 3000)) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog.setModalResult(toolkit::mrCancel);
            }
        });
        poll.start();
        start();
        EXPECT_EQ(ran, expectShown)
            << (expectShown ? "the dialog was not shown" : "the dialog was shown");
    }

    // Runs start for a call that must end by itself (a single hit accepted at once); a
    // dialog still open after a while is cancelled and fails the test.
    template <class D>
    void alone(D &dialog, const std::function<void()> &start)
    {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [&dialog] {
            ADD_FAILURE() << "the dialog stayed open";
            dialog.setModalResult(toolkit::mrCancel);
        });
        watchdog.start(3000);
        start();
    }

    // A double click as a person makes it: the first click, then the second.
    static void doubleClick(QAbstractItemView *view, int row, int column)
    {
        const QPoint p = view->visualRect(view->model()->index(row, column)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, p);
    }

    static void clickTitle(QTableView *grid, int column)
    {
        QHeaderView *h = grid->horizontalHeader();
        const QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                       h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }
    static int columnOf(toolkit::TDBGrid *grid, const QString &field)
    {
        const auto cols = grid->columns();
        for (int i = 0; i < cols.size(); ++i)
            if (cols.at(i)->fieldName().compare(field, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // The values of one field down the grid's rows, as they are shown.
    static QStringList shown(toolkit::GridModel *m, const QString &field)
    {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->value(r, field).toString();
        return out;
    }
};

class SearchTest : public test_backend::OnBackends<SearchFixture> {};

}  // namespace search_test
