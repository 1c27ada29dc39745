/*
 * Reads translations of grid texts from a UTF-8 file of [language] headings and name=text lines,
 * and looks them up by id. A translation is found only after a file is loaded, a language is
 * chosen and the localizer is active; otherwise the caller's built-in text comes back. The
 * language has to be chosen after loading, since a load resets it. One pointer, shared by the
 * whole process, names the current localizer.
 */
#include "toolkit/gridlocalizer.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace toolkit {
namespace {

// Returns a reference so that callers can assign the pointer; it does not own the localizer.
GridLocalizer *&currentLocalizer()
{
    static GridLocalizer *p = nullptr;
    return p;
}

[[noreturn]] void fail(const QString &path, const QString &why)
{
    throw LocalizerError(QStringLiteral("Cannot load the grid translations \"%1\": %2")
                             .arg(QFileInfo(path).fileName(), why)
                             .toStdString());
}

}  // namespace

GridLocalizer::GridLocalizer(QObject *parent) : QObject(parent) {}

GridLocalizer::~GridLocalizer()
{
    // Destroying a localizer that is not current leaves the current one in place.
    if (currentLocalizer() == this)
        currentLocalizer() = nullptr;
}

GridLocalizer *GridLocalizer::current() { return currentLocalizer(); }

void GridLocalizer::deactivateCurrent()
{
    if (GridLocalizer *c = currentLocalizer())
        c->setActive(false);
}

void GridLocalizer::loadFromFile(const QString &path)
{
    if (QFileInfo(path).isDir())
        fail(path, QStringLiteral("it is a folder"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so a partial read shows only here.
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // The decoder replaces malformed bytes and goes on, so the error is asked for afterwards.
    if (decoder.hasError())
        fail(path, QStringLiteral("it is not UTF-8 text"));

    // Filled apart from m_languages, so a file that fails halfway leaves the earlier translations
    // and language in place.
    std::vector<Language> languages;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) ||
            trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']')) || trimmed.size() < 3)
                fail(path, QStringLiteral("line %1 is not a [language] heading").arg(n + 1));
            languages.push_back({trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first equals sign divides the line: a=b=c gives the name a and the text b=c, while a
        // blank name is refused.
        if (eq <= 0 || line.left(eq).trimmed().isEmpty())
            fail(path, QStringLiteral("line %1 is not a name=text line").arg(n + 1));
        if (languages.empty())
            fail(path, QStringLiteral("line %1 comes before any [language] heading").arg(n + 1));
        QString value = line.mid(eq + 1).trimmed();
        // A backslash followed by n in the file stands for a line break, as an entry cannot span
        // lines.
        value.replace(QLatin1String("\\n"), QLatin1String("\n"));
        languages.back().texts.insert(line.left(eq).trimmed(), value);
    }
    m_languages = std::move(languages);
    m_index = -1;
}

void GridLocalizer::clear()
{
    setActive(false);
    m_languages.clear();
    m_index = -1;
}

QStringList GridLocalizer::languages() const
{
    QStringList out;
    for (const Language &l : m_languages)
        out.append(l.name);
    return out;
}

void GridLocalizer::setLanguageIndex(int index)
{
    const int count = int(m_languages.size());
    // With three languages 7 becomes 2 and -5 becomes -1; -1 means no language, the only value
    // possible while none are loaded.
    m_index = count == 0 ? -1 : std::min(index, count - 1);
    if (m_index < -1)
        m_index = -1;
}

void GridLocalizer::setActive(bool on)
{
    m_active = on;
    if (on)
        currentLocalizer() = this;
    else if (currentLocalizer() == this)
        currentLocalizer() = nullptr;
}

QString GridLocalizer::text(const QString &id, const QString &builtIn) const
{
    if (!m_active || m_index < 0)
        return builtIn;
    const auto &texts = m_languages.at(std::size_t(m_index)).texts;
    const auto it = texts.constFind(id);
    // An id that the language lacks falls back to the built-in text.
    return it == texts.constEnd() ? builtIn : *it;
}

}  // namespace toolkit
