#pragma once
// A PDF read back with poppler's command-line tools: its pages, its text, where each word
// lies, and a page as grey pixels.

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

namespace pdf {

struct Word {
    int page;  // from 1
    QString text;
    double xMin, yMin, xMax, yMax;  // points from the page's top left corner
};

std::vector<QSizeF> pageSizes(const QString &file);  // points, as the page is shown
QString text(const QString &file, int page = 0);     // as laid out; page 0: every page
std::vector<Word> words(const QString &file);
// The words on one page whose text is `w`, in reading order.
std::vector<Word> find(const std::vector<Word> &all, const QString &w, int page = 0);
QImage raster(const QString &file, int page, int dpi);  // greyscale
// True when every needle occurs in the text, each after the one before.
bool inOrder(const QString &haystack, const QStringList &needles, QString *missing = nullptr);

constexpr double kPointsPerMm = 72.0 / 25.4;

}  // namespace pdf
