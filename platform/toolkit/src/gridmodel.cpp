/*
 * Presents a dataset to table views: rows are the records in the dataset's view, and columns are
 * tied to fields by name through fieldIndex. Dataset events arrive in dataEvent, which turns them
 * into resets, insertions or dataChanged. The row count announced to views is kept in d->rows and
 * can lag behind the dataset until syncRows or a reset catches up. Edits go the other way: setData
 * moves the dataset to the row and sets the field, but does not post. Moves, edits and fetches run
 * inside runHandler, so their exceptions do not reach the views.
 */
#include "toolkit/gridmodel.h"

#include "toolkit/datasource.h"
#include "toolkit/form.h"
#include "toolkit/gridcolumn.h"
#include "toolkit/messages.h"

#include <engine/dataset.h>
#include <engine/money.h>

#include <QTimer>

#include <cmath>
#include <limits>
#include <vector>

namespace toolkit {

namespace {
// Raises the flag for one scope and then restores its earlier value, so use inside an outer
// notification does not lower it too soon.
struct Changing {
    bool &flag;
    bool was;
    explicit Changing(bool &f) : flag(f), was(f) { flag = true; }
    ~Changing() { flag = was; }
};

// Sums of money in whole cents, so a column of amounts totals to the cent.
QString moneySummary(engine::DataSet &ds, int fi, GridColumn::Summary kind, const QString &fmt)
{
    engine::Money sum, lo, hi;
    long long n = 0;
    for (int r = 0; r < ds.viewCount(); ++r) {
        const std::optional<engine::Money> m = engine::Money::fromVariant(ds.viewValue(r, fi));
        // Values that are not money are left out of the count too, so they do not pull the average
        // down.
        if (!m)
            continue;
        sum += *m;
        // The first amount sets both bounds, so the starting values of lo and hi take no part in
        // the comparison.
        lo = n == 0 ? *m : std::min(lo, *m);
        hi = n == 0 ? *m : std::max(hi, *m);
        ++n;
    }
    switch (kind) {
    case GridColumn::Sum:
        return sum.format(fmt);
    case GridColumn::Average: {
        if (n == 0)
            return engine::Money().format(fmt);
        // Integer division drops the remainder, so half the divisor is added first and halves
        // round away from zero: 5 cents over 2 values give (5 + 1) / 2 = 3. Negative sums are
        // negated around the division, so -5 gives -3.
        const std::int64_t c = sum.cents(), half = n / 2;
        return engine::Money::fromCents(c >= 0 ? (c + half) / n : -((-c + half) / n)).format(fmt);
    }
    case GridColumn::Min:
        return lo.format(fmt);
    case GridColumn::Max:
        return hi.format(fmt);
    // Count does not come here; computeSummaries sends it to numberSummary.
    default:
        return {};
    }
}

QString numberSummary(engine::DataSet &ds, int fi, GridColumn::Summary kind, const QString &fmt)
{
    // Starting from the infinities lets the first value replace both bounds. The tests of n below
    // keep them from being formatted when there are no values.
    double sum = 0, lo = std::numeric_limits<double>::infinity(), hi = -lo;
    long long n = 0;
    for (int r = 0; r < ds.viewCount(); ++r) {
        const QVariant v = ds.viewValue(r, fi);
        // Nulls are not counted: 2, null and 4 give a count of 2 and an average of 3.
        if (v.isNull() || !v.isValid())
            continue;
        const double x = v.toDouble();
        sum += x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        ++n;
    }
    double result = 0;
    switch (kind) {
    case GridColumn::Sum:
        result = sum;
        break;
    case GridColumn::Count:
        result = double(n);
        break;
    case GridColumn::Average:
        result = n ? sum / double(n) : 0;
        break;
    case GridColumn::Min:
        result = n ? lo : 0;
        break;
    case GridColumn::Max:
        result = n ? hi : 0;
        break;
    case GridColumn::NoSummary:
        break;
    }
    return engine::formatFloat(fmt, result);
}
}  // namespace

struct GridModel::Private {
    QPointer<DataSource> source;
    // Weak pointers: the columns belong to others and may be destroyed before the model.
    QList<QPointer<GridColumn>> declared;
    QList<GridColumn *> autoColumns;  // owned, one per field while no column is declared
    std::vector<int> fieldIndex;      // per column; -1 when the field is missing
    // Rows announced to the views, which may be fewer than the dataset has by now.
    int rows = 0;
    bool readOnly = false;
    // An invalid colour leaves the choice to the view.
    QColor odd, even;
    CellHook hook;
    // Supplies the text of columns whose fieldIndex is -1.
    ValueHook valueHook;
    // Runs parallel to fieldIndex, one text per column.
    std::vector<QString> summaries;
    // Set while a computation waits in the event queue.
    bool summaryPending = false;
    bool changing = false;  // inside a change notification of this model
};

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent), d(std::make_unique<Private>())
{}

// Defined here because unique_ptr needs the complete Private to delete it.
GridModel::~GridModel() = default;

DataSource *GridModel::dataSource() const { return d->source; }

engine::DataSet *GridModel::dataSet() const
{
    engine::DataSet *ds = d->source ? d->source->dataSet() : nullptr;
    // A closed dataset counts as none, so callers need a single null test for no source, no
    // dataset and a closed one.
    return ds && ds->active() ? ds : nullptr;
}

// Columns and row count may change only between this call and finishReset. The flag is raised
// before views hear of the reset and lowered after they have handled it, which makes canFetchMore
// refuse them in between.
void GridModel::startReset()
{
    d->changing = true;
    beginResetModel();
}

void GridModel::finishReset()
{
    endResetModel();
    d->changing = false;
}

void GridModel::setDataSource(DataSource *source)
{
    // Without this, events of the former source would still reach the model.
    if (d->source)
        disconnect(d->source, nullptr, this, nullptr);
    d->source = source;
    if (source)
        connect(source, &DataSource::dataEvent, this,
                [this](int event, int info) { dataEvent(event, info); });
    startReset();
    rebuildColumns();
    d->rows = dataSet() ? dataSet()->viewCount() : 0;
    finishReset();
    computeSummaries();
}

void GridModel::setColumns(const QList<GridColumn *> &columns)
{
    startReset();
    // A column can be in both the old and the new list, as when the view adds one and passes the
    // whole list again; without the disconnect its signals would arrive twice.
    for (const auto &c : std::as_const(d->declared))
        if (c)
            disconnect(c, nullptr, this, nullptr);
    d->declared.clear();
    for (GridColumn *c : columns) {
        d->declared.append(c);
        connect(c, &GridColumn::changed, this, [this, c] {
            const int i = columnOf(c);
            if (i >= 0)
                emit headerDataChanged(Qt::Horizontal, i, i);
            emit columnsChanged();
        });
        // Another field changes the whole column's data, so this takes a reset, where changed
        // needs only a header update.
        connect(c, &GridColumn::fieldChanged, this, [this] {
            startReset();
            rebuildColumns();
            finishReset();
            emit columnsChanged();
            computeSummaries();
        });
        connect(c, &QObject::destroyed, this, [this] {
            startReset();
            // The weak pointer is already null when destroyed is emitted, so removing nulls drops
            // this column. When the last declared one goes, the automatic columns return.
            d->declared.removeAll(nullptr);
            rebuildColumns();
            finishReset();
        });
    }
    rebuildColumns();
    finishReset();
    emit columnsChanged();
    computeSummaries();
}

QList<GridColumn *> GridModel::columns() const
{
    // Declared columns replace the automatic ones altogether; the two are not mixed.
    if (d->declared.isEmpty())
        return d->autoColumns;
    QList<GridColumn *> out;
    for (const auto &c : d->declared)
        if (c)
            out.append(c);
    return out;
}

GridColumn *GridModel::column(int index) const
{
    const QList<GridColumn *> cols = columns();
    return index >= 0 && index < cols.size() ? cols.at(index) : nullptr;
}

int GridModel::columnOf(const GridColumn *column) const
{
    // The cast only matches the list's element type. A null or unknown column gives -1.
    return int(columns().indexOf(const_cast<GridColumn *>(column)));
}

// Has to run between startReset and finishReset, as it changes the column count and may delete the
// automatic columns.
void GridModel::rebuildColumns()
{
    engine::DataSet *ds = dataSet();
    if (d->declared.isEmpty()) {
        // Names are compared in order, so reopening with the same fields keeps the columns and
        // their settings, while one changed or moved field rebuilds them all.
        bool same = ds && int(d->autoColumns.size()) == ds->fieldCount();
        for (int i = 0; same && i < int(d->autoColumns.size()); ++i)
            same = d->autoColumns.at(i)->fieldName() == ds->field(i).fieldName();
        // Closed: the columns stay (with their sort marks) until the next open shows
        // whether the fields changed.
        if (ds && !same) {
            qDeleteAll(d->autoColumns);
            d->autoColumns.clear();
            for (int i = 0; ds && i < ds->fieldCount(); ++i)
                d->autoColumns.append(
                    new GridColumn(ds->field(i).fieldName(), ds->field(i).fieldName(), this));
        }
    }
    const QList<GridColumn *> cols = columns();
    // A column stays at -1 while the dataset is closed or lacks its field.
    d->fieldIndex.assign(std::size_t(cols.size()), -1);
    for (int i = 0; ds && i < cols.size(); ++i)
        if (const engine::Field *f = ds->findField(cols.at(i)->fieldName()))
            d->fieldIndex[std::size_t(i)] = f->index();
    // The old texts may belong to other columns, so they are emptied until the next computation.
    d->summaries.assign(std::size_t(cols.size()), QString());
}

bool GridModel::readOnly() const { return d->readOnly; }

void GridModel::setReadOnly(bool on)
{
    d->readOnly = on;
    // Whether a cell can be edited comes from flags(), which has no signal of its own, so the
    // cells are announced as changed. An empty model has no corner cells to name.
    if (d->rows > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(d->rows - 1, columnCount() - 1));
}

void GridModel::setRowStyles(const QColor &odd, const QColor &even)
{
    // Rows count from one here: index 0 is the first row and takes the odd colour.
    d->odd = odd;
    d->even = even;
    if (d->rows > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(d->rows - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void GridModel::setCellHook(CellHook hook) { d->hook = std::move(hook); }

void GridModel::setValueHook(ValueHook hook) { d->valueHook = std::move(hook); }

void GridModel::valuesChanged(int first, int last)
{
    // With 10 rows, -3 to 99 becomes 0 to 9; 12 to 15 becomes 12 to 9 and announces nothing.
    first = std::max(first, 0);
    last = std::min(last, d->rows - 1);
    if (first <= last && columnCount() > 0)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

QVariant GridModel::value(int row, const QString &fieldName) const
{
    engine::DataSet *ds = dataSet();
    const engine::Field *f = ds ? ds->findField(fieldName) : nullptr;
    // Rows the views have not been told of are refused, even if the dataset already has them.
    if (!f || row < 0 || row >= d->rows)
        return {};
    return ds->viewValue(row, f->index());
}

void GridModel::dataEvent(int event, int info)
{
    switch (engine::DataEvent(event)) {
    case engine::DataEvent::Opened:
    case engine::DataEvent::Closed:
        startReset();
        rebuildColumns();
        d->rows = dataSet() ? dataSet()->viewCount() : 0;
        finishReset();
        emit columnsChanged();
        computeSummaries();
        // Comes after the reset, because a view can go only to a row it knows; -1 says that no
        // dataset is open.
        emit currentRowChanged(dataSet() ? dataSet()->viewPosition() : -1);
        return;
    case engine::DataEvent::FieldChanged: {
        engine::DataSet *ds = dataSet();
        const int row = ds ? ds->viewPosition() : -1;
        // Only the current record's cells are announced. The loop does not stop at a match, since
        // several columns may show the same field.
        if (row >= 0 && row < d->rows)
            for (int c = 0; c < int(d->fieldIndex.size()); ++c)
                if (d->fieldIndex[std::size_t(c)] == info)
                    emit dataChanged(index(row, c), index(row, c));
        return;
    }
    case engine::DataEvent::Scrolled:
        // A move may have loaded more records. They are announced first: with 50 rows known, the
        // binding would ignore a move to row 60.
        syncRows();
        emit currentRowChanged(dataSet() ? dataSet()->viewPosition() : -1);
        return;
    case engine::DataEvent::StateChanged:
    case engine::DataEvent::DataChanged: {
        engine::DataSet *ds = dataSet();
        const int count = ds ? ds->viewCount() : 0;
        if (count != d->rows) {
            // Records came or went somewhere inside the list: views start over.
            startReset();
            d->rows = count;
            finishReset();
        } else if (d->rows > 0 && columnCount() > 0) {
            // With an equal count the cells are refreshed in place, which keeps the selection and
            // scroll position that a reset would lose.
            emit dataChanged(index(0, 0), index(d->rows - 1, columnCount() - 1));
        }
        computeSummaries();
        emit currentRowChanged(ds ? ds->viewPosition() : -1);
        return;
    }
    }
}

void GridModel::syncRows()
{
    engine::DataSet *ds = dataSet();
    const int count = ds ? ds->viewCount() : 0;
    // Growth is taken as records added at the end: from 50 to 80, rows 50 to 79 are inserted. For
    // a smaller count it is not known which rows went, so the model resets.
    if (count > d->rows) {
        Changing guard(d->changing);
        beginInsertRows(QModelIndex(), d->rows, count - 1);
        d->rows = count;
        endInsertRows();
    } else if (count < d->rows) {
        startReset();
        d->rows = count;
        finishReset();
    }
}

int GridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : d->rows; }

int GridModel::columnCount(const QModelIndex &parent) const
{
    // Counts fieldIndex and not columns(), because fieldIndex changes only inside a reset and so
    // agrees with what views were told.
    return parent.isValid() ? 0 : int(d->fieldIndex.size());
}

bool GridModel::canFetchMore(const QModelIndex &parent) const
{
    engine::DataSet *ds = dataSet();
    // A view asking from inside one of this model's own notifications waits for the next turn.
    return !parent.isValid() && !d->changing && ds &&
           (ds->viewCount() > d->rows || !ds->allFetched());
}

void GridModel::fetchMore(const QModelIndex &parent)
{
    engine::DataSet *ds = dataSet();
    if (parent.isValid() || !ds || d->changing)
        return;
    // Records already loaded but not yet announced need no fetch; syncRows alone shows them.
    if (ds->viewCount() <= d->rows)
        runHandler(this, [ds] { ds->fetchNextBatch(); });
    syncRows();
}

QString GridModel::displayText(const engine::Field &field, const QVariant &value,
                               const QString &format)
{
    if (value.isNull() || !value.isValid())
        return {};
    const engine::TFieldType t = field.dataType();
    // The column's own format goes before the field's.
    const QString fmt = format.isEmpty() ? field.displayFormat() : format;
    if (engine::isNumericType(t) && !fmt.isEmpty()) {
        // Amounts go through Money to be formatted from whole cents; a value that does not convert
        // is formatted as a plain number below.
        if (fmt == engine::moneyFormat())
            if (const std::optional<engine::Money> m = engine::Money::fromVariant(value))
                return m->format(fmt);
        return engine::formatFloat(fmt, value.toDouble());
    }
    switch (t) {
    case engine::ftDate:
    case engine::ftDateTime:
    case engine::ftTime: {
        const QDateTime dt = value.toDateTime();
        if (!fmt.isEmpty())
            return engine::formatDateTime(fmt, dt);
        QString f = engine::formatSettings().shortDateFormat;
        // A value at exactly midnight shows no time.
        if (dt.time() != QTime(0, 0))
            f += QStringLiteral(" hh:nn:ss");
        return engine::formatDateTime(f, dt);
    }
    case engine::ftFloat:
    case engine::ftCurrency:
    case engine::ftBCD: {
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3. QString::number
        // writes a point whatever the locale, so the separator is replaced afterwards.
        QString s = QString::number(value.toDouble(), 'g', 15);
        s.replace(QLatin1Char('.'), engine::formatSettings().decimalSeparator);
        return s;
    }
    case engine::ftBlob:
    case engine::ftGraphic:
        return QStringLiteral("(BLOB)");
    default:
        return value.toString();
    }
}

namespace {
bool isChecked(const QVariant &v, const GridColumn &c)
{
    if (v.isNull() || !v.isValid())
        return false;
    // The second comparison matches values of different types by their text, such as a number 1
    // and a string 1. A null is unchecked whatever the checked value is.
    return v == c.checkedValue() || v.toString() == c.checkedValue().toString();
}
}  // namespace

QVariant GridModel::hookData(int row, GridColumn *col, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        // The caller has made sure that valueHook is set; calling an empty std::function would
        // throw.
        return d->valueHook(row, col);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        // The hook gets the row's colour to keep or replace. It is called once for the background
        // and again for the foreground, so it should give the same answer each time.
        QColor bg = row % 2 ? d->even : d->odd;
        QColor fg;
        if (d->hook)
            d->hook(row, col, bg, fg);
        const QColor &c = role == Qt::BackgroundRole ? bg : fg;
        return c.isValid() ? QVariant(c) : QVariant();
    }
    default:
        return {};
    }
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    engine::DataSet *ds = dataSet();
    if (!ds || !index.isValid() || index.row() >= d->rows || index.column() >= columnCount())
        return {};
    GridColumn *col = column(index.column());
    const int fi = d->fieldIndex[std::size_t(index.column())];
    // A column without a field gets its content from the hook, if there is one, and otherwise
    // stays empty.
    if (col && fi < 0 && d->valueHook)
        return hookData(index.row(), col, role);
    if (!col || fi < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // A check box column gives no text, so only the box is drawn.
        if (col->checkBox())
            return {};
        const QVariant v = ds->viewValue(index.row(), fi);
        // Editors get the raw value, not the formatted text, so formatting does not alter what is
        // written back.
        return role == Qt::EditRole ? v
                                    : QVariant(displayText(ds->field(fi), v, col->displayFormat()));
    }
    case Qt::CheckStateRole:
        if (!col->checkBox())
            return {};
        return isChecked(ds->viewValue(index.row(), fi), *col) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (engine::isNumericType(ds->field(fi).dataType()))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        QColor bg = index.row() % 2 ? d->even : d->odd;
        QColor fg;
        if (d->hook)
            d->hook(index.row(), col, bg, fg);
        const QColor &c = role == Qt::BackgroundRole ? bg : fg;
        return c.isValid() ? QVariant(c) : QVariant();
    }
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole && section >= 0 && section < d->rows ? QVariant(section + 1)
                                                                            : QVariant();
    GridColumn *col = column(section);
    if (!col)
        return {};
    if (role == Qt::DisplayRole)
        return col->caption();
    if (role == Qt::InitialSortOrderRole)
        return col->sortOrder() == GridColumn::soDescending ? Qt::DescendingOrder
                                                            : Qt::AscendingOrder;
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    GridColumn *col = column(index.column());
    // A column without a field cannot be written. Check boxes are toggled in place and so do not
    // get the editable flag, which would open an editor.
    if (!d->readOnly && col && index.column() < int(d->fieldIndex.size()) &&
        d->fieldIndex[std::size_t(index.column())] >= 0)
        f |= col->checkBox() ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    engine::DataSet *ds = dataSet();
    if (!ds || d->readOnly || !index.isValid() || index.row() >= d->rows)
        return false;
    GridColumn *col = column(index.column());
    const int fi = d->fieldIndex[std::size_t(index.column())];
    if (!col || fi < 0)
        return false;
    QVariant v = value;
    // The role has to fit the column: check states go only to check box columns, edited values
    // only to the others.
    if (role == Qt::CheckStateRole) {
        if (!col->checkBox())
            return false;
        v = Qt::CheckState(value.toInt()) == Qt::Checked ? col->checkedValue()
                                                         : col->uncheckedValue();
    } else if (role != Qt::EditRole || col->checkBox()) {
        return false;
    }
    // Set as the last step inside the handler, so an exception anywhere before it leaves the
    // result false.
    bool done = false;
    runHandler(this, [&] {
        // Fields are written to the current record, so the dataset moves first. If posting the
        // record being left fails, neither the move nor the write happens.
        if (ds->viewPosition() != index.row()) {
            if (ds->state() != engine::dsBrowse)
                ds->post();
            ds->moveTo(index.row());
        }
        engine::Field &f = ds->field(fi);
        // An edit or insert already under way on this row is continued.
        if (ds->state() == engine::dsBrowse)
            ds->edit();
        f.setValue(v);
        done = true;
    });
    // True means that the field was set; the record stays unposted until something else posts it,
    // such as the next move to another row.
    return done;
}

bool GridModel::hasSummaries() const
{
    for (GridColumn *c : columns())
        if (c->summary() != GridColumn::NoSummary)
            return true;
    return false;
}

QString GridModel::summaryText(int column) const
{
    return column >= 0 && column < int(d->summaries.size()) ? d->summaries[std::size_t(column)]
                                                            : QString();
}

void GridModel::computeSummaries()
{
    // Without summaries the records need not all be loaded, so nothing is queued. Several requests
    // before the timer fires share one computation.
    if (!hasSummaries() || d->summaryPending)
        return;
    // After the event that asked for it: the dataset may be in the middle of an operation.
    d->summaryPending = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered first, so a request that arrives during the work below queues another run.
        d->summaryPending = false;
        engine::DataSet *ds = dataSet();
        const QList<GridColumn *> cols = columns();
        d->summaries.assign(std::size_t(cols.size()), QString());
        if (ds) {
            runHandler(this, [ds] {
                // Totals need all the records, so the remaining batches are loaded here. If a
                // fetch fails the error is reported and the totals cover what was loaded.
                while (ds->fetchNextBatch()) {
                }
            });
            // Announces the records just fetched, so the views show the rows that the totals
            // include.
            syncRows();
            for (int c = 0; c < cols.size(); ++c) {
                const GridColumn *col = cols.at(c);
                const int fi = d->fieldIndex[std::size_t(c)];
                if (col->summary() == GridColumn::NoSummary || fi < 0)
                    continue;
                QString fmt = col->summaryFormat();
                // A count defaults to a whole number, the other kinds to money.
                if (fmt.isEmpty())
                    fmt = col->summary() == GridColumn::Count ? QStringLiteral("0")
                                                              : engine::moneyFormat();
                // Money is totalled in cents, so ten amounts of 0.10 give exactly 1.00. A count
                // goes to numberSummary even with the money format, since moneySummary would
                // return an empty text for it.
                d->summaries[std::size_t(c)] =
                    fmt == engine::moneyFormat() && col->summary() != GridColumn::Count
                        ? moneySummary(*ds, fi, col->summary(), fmt)
                        : numberSummary(*ds, fi, col->summary(), fmt);
            }
        }
        // Also sent when no dataset is open, so the footer drops the old totals.
        emit summariesChanged();
    });
}

}  // namespace toolkit
