#pragma once
// What the grid widgets share: a table view kept on the dataset's current record, the
// dataset moved to the row the user picks, and the columns' widths, hiding and sort marks.

#include <QObject>

class QTableView;

namespace toolkit {

class GridModel;

class GridBinding : public QObject {
    Q_OBJECT

public:
    GridBinding(QTableView *table, GridModel *model);

    void applyColumns();
    int currentColumn() const { return m_column; }
    void setCurrentColumn(int column);

private:
    void followDataSet(int row);
    void userMoved(int row, int column);
    QTableView *m_table;
    GridModel *m_model;
    int m_column = 0;
    bool m_syncing = false;
};

}  // namespace toolkit
