// A list screen over a long query against the same screen over a short one, in the same run.
//
//   framework_list_bench [rows]        (default 1000000)
//
// Prints
//   first-page ratio = create the list screen, read the permissions, open the main query and
//                      paint the grid's first page over [rows] rows / over 1000 rows
//                      (target <= 1.2)
//   grid memory      = heap the grid's model and view hold once every row is fetched and
//                      shown, beyond the dataset's own rows, in bytes per row

#include <C_EntryGrid5.h>

#include "bench_plant.h"

#include <toolkit/datasource.h>
#include <toolkit/dbgrid.h>
#include <toolkit/gridmodel.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class TF_Lista : public TF_EntryGrid5 {
public:
    TF_Lista(toolkit::Application &app, const QString &table)
        : TF_EntryGrid5(app, QStringLiteral("F_Lista"))
    {
        MainTable.sql().add(QStringLiteral("SELECT id, name, amount, due, note FROM ") + table);
        MainTable.sql().add(QStringLiteral("/* Clausula WHERE */"));
        grid = new toolkit::TDBGrid(ClientArea);
        grid->setDataSource(DS_MainTable);
        (new QVBoxLayout(ClientArea))->addWidget(grid);
    }
    toolkit::TDBGrid *grid;
};

double firstPage(toolkit::Application &app, const QString &table)
{
    const auto t0 = Clock::now();
    auto *screen = toolkit::createForm<TF_Lista>(app, table);
    screen->resize(800, 600);
    screen->showFree();
    screen->grid->viewport()->repaint();
    QApplication::processEvents();
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    if (screen->grid->gridModel()->rowCount() == 0)
        std::fprintf(stderr, "no rows shown from %s\n", qPrintable(table));
    delete screen;
    QApplication::processEvents();
    return t;
}

// Resident memory: the engine maps its row memory itself, past the allocator's counts.
std::size_t residentBytes()
{
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::size_t heapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;  // small blocks and the large ones mapped on their own
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    createPlant(path, rows);

    toolkit::Application app(QStringLiteral("bench"));
    app.setExceptionHandler([](QObject *, const std::exception &e) {
        std::fprintf(stderr, "failure: %s\n", e.what());
    });
    engine::Database db;
    db.setDatabaseName(QStringLiteral("Data_Base"));
    openPlant(db, path);

    firstPage(app, QStringLiteral("small"));  // warm caches and the style
    firstPage(app, QStringLiteral("big"));
    std::vector<double> big, small;
    for (int i = 0; i < 7; ++i) {
        small.push_back(firstPage(app, QStringLiteral("small")));
        big.push_back(firstPage(app, QStringLiteral("big")));
    }
    const double ratio = median(big) / median(small);
    std::printf(
        "first page over %lld rows: %.2f ms, over 1000 rows: %.2f ms, ratio %.2f (target <= 1.2)\n",
        rows, median(big) * 1e3, median(small) * 1e3, ratio);

    // Memory: the dataset with every row read, then a grid over it showing every row.
    engine::Query q;
    q.sql().add(QStringLiteral("SELECT id, name, amount, due, note FROM big"));
    const std::size_t base = heapInUse(), baseResident = residentBytes();
    q.open();
    q.recordCount();
    const std::size_t withRows = heapInUse(), withRowsResident = residentBytes();
    {
        toolkit::DataSource source;
        source.setDataSet(&q);
        toolkit::TDBGrid grid;
        grid.setDataSource(&source);
        grid.resize(800, 600);
        grid.show();
        toolkit::GridModel *m = grid.gridModel();
        while (m->canFetchMore({}))
            m->fetchMore({});
        grid.scrollToBottom();
        grid.viewport()->repaint();
        QApplication::processEvents();
        const std::size_t withGrid = heapInUse(), withGridResident = residentBytes();
        std::printf("dataset rows: %.1f bytes per row resident (%.1f on the heap); the grid adds "
                    "%.1f bytes per row "
                    "on the heap, %.1f resident (%d rows shown)\n",
                    (double(withRowsResident) - double(baseResident)) / double(rows),
                    (double(withRows) - double(base)) / double(rows),
                    (double(withGrid) - double(withRows)) / double(rows),
                    (double(withGridResident) - double(withRowsResident)) / double(rows),
                    m->rowCount());
        source.setDataSet(nullptr);
    }
    q.close();
    db.close();
    app.finalize();
    return ratio <= 1.2 ? 0 : 1;
}
