/*
 * Draws a row of captioned bands above a table's column headers, each spanning the visible columns
 * assigned to it. The view keeps the captions, and a column refers to a band by its index in that
 * list. The child strip reads both when it paints, so no band geometry is stored and a resize, a
 * scroll or a change of columns needs only a repaint.
 */
#include "toolkit/dbbandedtableview.h"

#include "toolkit/gridcolumn.h"
#include "toolkit/gridmodel.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <climits>

namespace toolkit {

class DBBandedTableView::Strip : public QWidget {
public:
    Strip(DBBandedTableView *view) : QWidget(view), m_view(view)
    {
        setObjectName(QStringLiteral("Bands"));
        setFixedHeight(fontMetrics().height() + 8);
        auto repaint = [this] { update(); };
        connect(view->table()->horizontalHeader(), &QHeaderView::sectionResized, this, repaint);
        connect(view->table()->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
        connect(view->gridModel(), &GridModel::columnsChanged, this, repaint);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        const QTableView *t = m_view->table();
        const QHeaderView *h = t->horizontalHeader();
        // Section positions count from the header's viewport, so the table's own x and its
        // viewport's inset are added to reach strip coordinates.
        const int offset = t->viewport()->x() + t->x();
        const QList<GridColumn *> cols = m_view->columns();
        for (int b = 0; b < m_view->bands().size(); ++b) {
            // Two visible columns at 0 to 80 and 80 to 140 give a band 140 wide. With no visible
            // column, left stays INT_MAX and the band is skipped.
            int left = INT_MAX, right = INT_MIN;
            for (int c = 0; c < cols.size(); ++c) {
                if (cols.at(c)->band() != b || h->isSectionHidden(c))
                    continue;
                left = std::min(left, h->sectionViewportPosition(c));
                right = std::max(right, h->sectionViewportPosition(c) + h->sectionSize(c));
            }
            if (left > right)
                continue;
            const QRect r(offset + left, 0, right - left, height());
            p.setPen(palette().mid().color());
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(palette().buttonText().color());
            p.drawText(r, Qt::AlignCenter, m_view->bands().at(b));
        }
    }

private:
    DBBandedTableView *m_view;
};

DBBandedTableView::DBBandedTableView(const QString &name, QWidget *parent)
    : DBTableView(name, parent), m_strip(new Strip(this))
{
    setHeaderStrip(m_strip);
}

DBBandedTableView::~DBBandedTableView() = default;

int DBBandedTableView::addBand(const QString &caption)
{
    m_bands.append(caption);
    m_strip->update();
    // Columns name their band by this index. New bands go at the end, so indexes handed out
    // earlier keep their meaning.
    return int(m_bands.size()) - 1;
}

void DBBandedTableView::setBandCaption(int band, const QString &caption)
{
    if (band >= 0 && band < m_bands.size())
        m_bands[band] = caption;
    m_strip->update();
}

}  // namespace toolkit
