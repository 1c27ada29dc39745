// The lookup dialog with the automatic acceptance (TF_PesquisaGlobal5) over a long query
// against the same dialog over a short one, in the same run.
//
//   search_dialog_bench [rows]        (default 1000000)
//
// Prints
//   first-page ratio = Open the dialog over [rows] rows, show it and paint the grid's first
//                      page / the same over 1000 rows (target <= 1.2)
//   search ratio     = a search typed in the shown dialog that finds every row, first page
//                      painted, over [rows] rows / over 1000 rows

#include <C_PesquisaGlobal5.h>

#include "bench_plant.h"

#include <toolkit/dbgrid.h>
#include <toolkit/gridmodel.h>
#include <toolkit/messages.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
    double open = 0, search = 0;
};

// Paints what the user sees now: the dialog with the grid's first page.
void paint(TF_PesquisaGlobal5 &d)
{
    d.DBGrid1->viewport()->repaint();
    QApplication::processEvents();
}

Times call(TF_PesquisaGlobal5 &d, const QString &table)
{
    Times t;
    const QString sql = QStringLiteral("select rowid, id, name, amount, due, note from ") + table;
    Clock::time_point t0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (!d.isVisible())
            return;
        poll.stop();
        paint(d);
        t.open = std::chrono::duration<double>(Clock::now() - t0).count();
        if (d.DBGrid1->gridModel()->rowCount() == 0)
            std::fprintf(stderr, "no rows shown from %s\n", qPrintable(table));
        // "supplier" is in every name: the whole table matches, the first page shows.
        d.Word_Search->setText(QStringLiteral("supplier"));
        const auto s0 = Clock::now();
        d.application().run([&d] { d.B_LocalizaClick(&d); }, &d);
        paint(d);
        t.search = std::chrono::duration<double>(Clock::now() - s0).count();
        d.setModalResult(toolkit::mrCancel);
    });
    poll.start();
    t0 = Clock::now();
    d.Open(sql, 2, 3, 3, pgWordSearch, QString());
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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

    auto *dialog = new TF_PesquisaGlobal5(app);
    dialog->resize(800, 600);
    call(*dialog, QStringLiteral("small"));  // warm caches and the style
    call(*dialog, QStringLiteral("big"));
    std::vector<double> bigOpen, smallOpen, bigSearch, smallSearch;
    // Turns alternate so a changing machine load skews neither side.
    for (int i = 0; i < 31; ++i) {
        const Times s = call(*dialog, QStringLiteral("small"));
        const Times b = call(*dialog, QStringLiteral("big"));
        smallOpen.push_back(s.open);
        bigOpen.push_back(b.open);
        smallSearch.push_back(s.search);
        bigSearch.push_back(b.search);
    }
    const double ratio = median(bigOpen) / median(smallOpen);
    const double searchRatio = median(bigSearch) / median(smallSearch);
    std::printf("dialog 5 first page over %lld rows: %.2f ms, over 1000 rows: %.2f ms, ratio %.2f "
                "(target <= 1.2)\n",
                rows, median(bigOpen) * 1e3, median(smallOpen) * 1e3, ratio);
    std::printf("search finding every row, first page: %.2f ms over %lld rows, %.2f ms over 1000 "
                "rows, ratio %.2f\n",
                median(bigSearch) * 1e3, rows, median(smallSearch) * 1e3, searchRatio);
    delete dialog;
    db.close();
    app.finalize();
    return ratio <= 1.2 ? 0 : 1;
}
