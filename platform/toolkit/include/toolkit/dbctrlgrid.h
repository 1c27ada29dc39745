#pragma once
// A data-aware grid of repeating panels, one record per panel. The controls placed on
// panel() are bound to the grid's data source and live on the current record's panel; the
// other visible records are drawn with the same controls' look. A click on another panel
// makes its record current (what was typed is written and the record posted first).

#include <QPointer>
#include <QWidget>

class QScrollBar;

namespace toolkit {

class DataSource;

class DBCtrlGrid : public QWidget {
    Q_OBJECT

public:
    explicit DBCtrlGrid(QWidget *parent = nullptr);

    DataSource *dataSource() const;
    void setDataSource(DataSource *source);

    int rowCount() const { return m_rows; }
    void setRowCount(int rows);
    QSize panelSize() const { return m_panelSize; }
    void setPanelSize(const QSize &size);

    // The current record's panel, parent of the row's controls.
    QWidget *panel() const { return m_panel; }
    // The first record shown, and the row of the current one (-1 when there is none).
    int topRecord() const { return m_top; }
    int panelIndex() const;
    // Where the panel of a visible row lies, in the grid's coordinates.
    QRect panelRect(int row) const;
    // The record shown on a visible row, or -1.
    int recordAt(int row) const;

    // Makes a record current, as a click on its panel does.
    void goToRecord(int record);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void sync();
    void layoutChildren();
    QString shownText(QWidget *control, int record) const;
    QWidget *m_panel;
    QScrollBar *m_scroll;
    QPointer<QObject> m_source;  // a DataSource
    QMetaObject::Connection m_connection;
    int m_rows = 3;
    QSize m_panelSize{200, 72};
    int m_top = 0;
    bool m_syncing = false;
};

}  // namespace toolkit
