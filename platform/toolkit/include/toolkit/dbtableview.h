#pragma once
// The grid's table view bound to a data source: declared columns, column-header clicks with
// sort marks, a focused column, footer summaries, alternating row styles, check-box and
// hidden columns, a per-cell colouring hook and a read-only switch.

#include <QWidget>

#include <functional>

class QColor;
class QTableView;

namespace toolkit {

class DataSource;
class GridBinding;
class GridColumn;
class GridModel;

class DBTableView : public QWidget {
    Q_OBJECT

public:
    explicit DBTableView(const QString &name, QWidget *parent = nullptr);
    ~DBTableView() override;

    // The data controller's data source.
    DataSource *dataSource() const;
    void setDataSource(DataSource *source);

    GridColumn *addColumn(const QString &name, const QString &fieldName, const QString &caption,
                          int width = -1);
    QList<GridColumn *> columns() const;
    GridColumn *focusedColumn() const;
    void setFocusedColumn(GridColumn *column);

    bool readOnly() const;
    void setReadOnly(bool on);
    void setFooterVisible(bool on);
    bool footerVisible() const;
    void setRowStyles(const QColor &content, const QColor &contentEven);
    void setCellHook(
        std::function<void(int row, GridColumn *column, QColor &background, QColor &foreground)>
            hook);

    // A column header was clicked: run under the application's guard with the column as it
    // was; afterwards the column shows the order it now has (ascending, or descending when
    // it was ascending).
    std::function<void(DBTableView *view, GridColumn *column)> OnColumnHeaderClick;

    QTableView *table() const { return m_table; }
    GridModel *gridModel() const { return m_model; }

protected:
    // The strip above the column headers (the banded view's bands); none in this view.
    void setHeaderStrip(QWidget *strip);

private:
    class Footer;
    QTableView *m_table;
    GridModel *m_model;
    GridBinding *m_binding;
    Footer *m_footer;
    QList<GridColumn *> m_declared;
};

}  // namespace toolkit
