/*
 * Runs poppler's programs on a PDF and turns what they print into sizes, text, words and images
 * that tests can compare. Every call to a tool goes through one helper, which returns its standard
 * output or throws, so the parsing code never works on the output of a failed run. Page sizes and
 * words are picked out of that output with regular expressions, while the rasteriser goes through
 * a temporary file. The search functions at the end work on results already read and start no
 * program.
 */
#include "pdf_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>

namespace pdf {

namespace {

// waitForFinished() is also false when the program could not be started, so a missing tool ends in
// the same exception as a timeout of 60 seconds, a crash or a non-zero exit code. Arguments go to
// the program as a list, without a shell, so paths with spaces need no quoting.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) +
                                  QStringLiteral(" failed: ") +
                                  QString::fromUtf8(p.readAllStandardError()))
                                     .toStdString());
    return p.readAllStandardOutput();
}

QString unescape(QString s)
{
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // The ampersand comes last so that nothing is decoded twice: "&amp;lt;" becomes the literal
    // text "&lt;", where the opposite order would go on to "<".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

}  // namespace

std::vector<QSizeF> pageSizes(const QString &file)
{
    // The page range makes pdfinfo print a numbered size and rotation line for each page, which
    // the patterns below need. The high upper limit stands for "to the last page".
    const QString info = QString::fromUtf8(
        run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                        QStringLiteral("-l"), QStringLiteral("100000"), file}));
    static const QRegularExpression size(
        QStringLiteral(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)"));
    static const QRegularExpression rot(QStringLiteral(R"(Page\s+\d+ rot:\s+(\d+))"));
    std::vector<QSizeF> sizes;
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    // The n-th rotation line belongs to the n-th size, as both are listed in page order. A page of
    // 595 x 842 with rotation 90 is returned as 842 x 595; 0 and 180 leave it alone.
    std::size_t i = 0;
    for (auto it = rot.globalMatch(info); it.hasNext(); ++i) {
        const int r = it.next().captured(1).toInt();
        if ((r == 90 || r == 270) && i < sizes.size())
            sizes[i].transpose();
    }
    return sizes;
}

QString text(const QString &file, int page)
{
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    args << QStringLiteral("-layout") << QStringLiteral("-enc") << QStringLiteral("UTF-8") << file
         << QStringLiteral("-");
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), args));
}

std::vector<Word> words(const QString &file)
{
    const QString html = QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), file, QStringLiteral("-")}));
    // One pattern matches both page starts and words, so the matches come in document order and
    // each word takes the number of the last page start seen. The text group can stop at "<"
    // because that character is escaped inside a word.
    static const QRegularExpression token(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<Word> out;
    int page = 0;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        out.push_back(Word{page, unescape(m.captured(5)), m.captured(1).toDouble(),
                           m.captured(2).toDouble(), m.captured(3).toDouble(),
                           m.captured(4).toDouble()});
    }
    return out;
}

// The comparison is exact and case-sensitive; page 0 searches all pages.
std::vector<Word> find(const std::vector<Word> &all, const QString &w, int page)
{
    std::vector<Word> out;
    for (const Word &x : all)
        if (x.text == w && (page == 0 || x.page == page))
            out.push_back(x);
    return out;
}

QImage raster(const QString &file, int page, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // With -singlefile the output is the prefix plus ".pgm". Otherwise pdftoppm would add a page
    // number to the name.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
         QString::number(page), QStringLiteral("-l"), QString::number(page),
         QStringLiteral("-singlefile"), file, prefix});
    // The pixels are loaded here, before the temporary folder is removed on return.
    return QImage(prefix + QStringLiteral(".pgm"));
}

bool inOrder(const QString &haystack, const QStringList &needles, QString *missing)
{
    qsizetype from = 0;
    for (const QString &n : needles) {
        const qsizetype at = haystack.indexOf(n, from);
        if (at < 0) {
            if (missing)
                *missing = n;
            return false;
        }
        // Searching resumes after the match, so a needle listed twice must occur twice. In "Lote 1
        // Lote 2", asking for "Lote 2" and then "Lote 1" fails, because the search goes on from
        // position 13. An empty list gives true.
        from = at + n.size();
    }
    return true;
}

}  // namespace pdf
