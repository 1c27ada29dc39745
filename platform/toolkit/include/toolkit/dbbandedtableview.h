#pragma once
// The grid's banded table view: a table view whose columns are grouped under bands, each
// band's caption spanning its columns.

#include "toolkit/dbtableview.h"

#include <QStringList>

namespace toolkit {

class DBBandedTableView : public DBTableView {
    Q_OBJECT

public:
    explicit DBBandedTableView(const QString &name, QWidget *parent = nullptr);
    ~DBBandedTableView() override;

    // Returns the band's index, for GridColumn::setBand().
    int addBand(const QString &caption);
    QStringList bands() const { return m_bands; }
    void setBandCaption(int band, const QString &caption);

private:
    class Strip;
    QStringList m_bands;
    Strip *m_strip;
};

}  // namespace toolkit
