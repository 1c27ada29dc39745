#pragma once
// The item model of the grids: reads the dataset's own records in place (nothing is copied
// per row), grows as the dataset fetches (canFetchMore/fetchMore), and knows the columns'
// formats, check boxes, row styles, the per-cell colouring hook and the footer summaries.

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

namespace engine {
class DataSet;
class Field;
}  // namespace engine

namespace toolkit {

class DataSource;
class GridColumn;

class GridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit GridModel(QObject *parent = nullptr);
    ~GridModel() override;

    DataSource *dataSource() const;
    void setDataSource(DataSource *source);
    engine::DataSet *dataSet() const;

    // The columns shown, in order. None: one column per field of the open dataset.
    void setColumns(const QList<GridColumn *> &columns);
    QList<GridColumn *> columns() const;
    GridColumn *column(int index) const;
    int columnOf(const GridColumn *column) const;

    bool readOnly() const;
    void setReadOnly(bool on);

    // Background of odd and even rows (invalid colours: the style's own).
    void setRowStyles(const QColor &odd, const QColor &even);

    // Colours one cell: row in view order, the column, the colours to change.
    using CellHook =
        std::function<void(int row, GridColumn *column, QColor &background, QColor &foreground)>;
    void setCellHook(CellHook hook);
    // The text of a column bound to no field of the dataset (row in view order), for figures
    // a screen computes apart; shown right-aligned. valuesChanged() tells the views that the
    // hook's texts of rows first..last changed.
    using ValueHook = std::function<QString(int row, GridColumn *column)>;
    void setValueHook(ValueHook hook);
    void valuesChanged(int first, int last);

    // A value of a row in view order, for hooks and tests.
    QVariant value(int row, const QString &fieldName) const;
    // The footer text of a column; footers total every record, so they make the dataset
    // fetch all of its rows.
    QString summaryText(int column) const;
    bool hasSummaries() const;

    // The field's text as grids show it.
    static QString displayText(const engine::Field &field, const QVariant &value,
                               const QString &format);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    // The dataset's current record moved (row in view order; -1 none).
    void currentRowChanged(int row);
    void summariesChanged();
    void columnsChanged();

private:
    struct Private;
    std::unique_ptr<Private> d;
    void dataEvent(int event, int info);
    void syncRows();
    void startReset();
    void finishReset();
    void rebuildColumns();
    void computeSummaries();
    QVariant hookData(int row, GridColumn *column, int role) const;
};

}  // namespace toolkit
