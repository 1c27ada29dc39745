#pragma once
// The product list screen on a plant file, and the filter dialog driven as a person drives
// it: the navigator's insert button, the row's drop-down lists picked with the mouse, values
// typed into the boxes, then OK or Cancela.

#include "framework_fixture.h"
#include "test_screens.h"

#include <C_FiltroGlobal2.h>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;

namespace filter_test {

struct Row {
    Row(QString c, QString op, QString v1 = {}, QString v2 = {}, QString e = QStringLiteral("E"))
        : campo(std::move(c)), operador(std::move(op)), valor1(std::move(v1)),
          valor2(std::move(v2)), conector(std::move(e))
    {}
    QString campo, operador, valor1, valor2, conector;
};

class FilterTest : public fw_test::FrameworkFixture {
protected:
    void TearDown() override;

    TF_Produto &open(const QStringList &sql = {},
                     const std::function<void(TF_Produto &)> &before = {});
    // Inserts rows with raw values through the host's connection (bound, never written into
    // the statement).
    void insertProduct(int codigo, const QString &nome, const QVariant &validade = {});

    // Clicks "&Filtro"; `drive` runs on the shown dialog and ends by clicking a button.
    void filter(const std::function<void(TF_FiltroGlobal2 &)> &drive);
    // Adds the rows and clicks "&OK" (or "&Cancela").
    void filterRows(const std::vector<Row> &rows, bool ok = true);

    // The dialog's actions, as a person does them.
    static void pick(QComboBox *combo, const QString &text);  // by the keyboard
    static void pickWithMouse(QComboBox *combo, const QString &text);
    static void type(QLineEdit *edit, const QString &text);
    static void addRow(TF_FiltroGlobal2 &d, const Row &row);

    std::vector<int> shownCodes();
    // The saved criteria of the screen, one "CONECTOR|CAMPO|OPERADOR|VALOR1|VALOR2" line a row.
    static QStringList rowsOf(engine::DataSet &ds);

    std::unique_ptr<TF_Produto> screen;
    bool dialogShown = false;
};

}  // namespace filter_test
