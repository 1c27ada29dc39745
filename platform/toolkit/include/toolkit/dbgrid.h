#pragma once
// The plain data-aware grid: one row per record of its data source, columns by field,
// title clicks, a selected column and a read-only switch.

#include <QTableView>

#include <functional>

namespace toolkit {

class DataSource;
class GridBinding;
class GridColumn;
class GridModel;

class TDBGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ readOnly WRITE setReadOnly)
    Q_PROPERTY(int SelectedIndex READ selectedIndex WRITE setSelectedIndex)

public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    DataSource *dataSource() const;
    void setDataSource(DataSource *source);
    GridModel *gridModel() const { return m_model; }

    // Declared columns; none: one per field.
    GridColumn *addColumn(const QString &fieldName, const QString &caption, int width = -1);
    QList<GridColumn *> columns() const;

    int selectedIndex() const;
    void setSelectedIndex(int column);
    bool readOnly() const;
    void setReadOnly(bool on);

    // A column title was clicked; run under the application's guard.
    std::function<void(GridColumn *Column)> OnTitleClick;

private:
    GridModel *m_model;
    GridBinding *m_binding;
    QList<GridColumn *> m_declared;
};

}  // namespace toolkit
