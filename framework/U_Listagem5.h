#pragma once
// The conference listing of a list screen: one printed column per column of its grid, built
// at run time on the default report frame. Columns that do not fit turn the page to
// landscape; a column that does not fit even then is left out.

#include "U_Relatorio_Default5.h"

class QTableView;
namespace engine {
class DataSet;
}
namespace toolkit {
class DataSource;
class DBBandedTableView;
class DBTableView;
class GridColumn;
class TDBGrid;
}  // namespace toolkit

class TF_Listagem5 : public TF_Relatorio_Default5 {
    Q_OBJECT

public:
    explicit TF_Listagem5(toolkit::Application &app,
                          const QString &name = QStringLiteral("F_Listagem5"));
    ~TF_Listagem5() override;

    reports::Band *ColumnHeaderBand1;
    reports::Band *DetailBand1;
    // The page footer's frame line, drawn along its top.
    reports::Shape *LinhaRodape;

    void CriaRelatorio(toolkit::TDBGrid *Grid);
    void CriaRelatorio(toolkit::DBTableView *cxGridTV);
    void CriaRelatorio(toolkit::DBBandedTableView *cxGridBDTV);

    // Which grid a column comes from: the two kinds align different field types right.
    enum class TTipoGrade { Grade, VisaoCx };
    // Width: the column's width on the screen, in the report's units.
    void AdicionaColuna(const toolkit::GridColumn &Coluna, int Largura, TTipoGrade Tipo);

protected:
    void AlinhaNaBanda() override;

private:
    // The columns of one grid or view: every one, or only those shown.
    void adicionaColunas(toolkit::DataSource *fonte, const QTableView *tabela,
                         const QList<toolkit::GridColumn *> &colunas, TTipoGrade tipo,
                         bool soVisiveis);
    engine::DataSet *m_dataSet = nullptr;
};

// The report of the print running now; none between prints.
extern TF_Listagem5 *F_Listagem5;
