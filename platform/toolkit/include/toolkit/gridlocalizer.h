#pragma once
// Replacement texts for the grids' and editors' own words (menus, filter dialog, buttons),
// loaded from an INI file with one section per language:
//
//   ; comment
//   [Portuguese]
//   GridNoDataInfo=<Sem dados para exibir>
//   [Spanish]
//   GridNoDataInfo=<No hay datos>
//
// Section order is the language order (counted from 0). A value is what follows the first
// '=', without surrounding blanks; "\n" in a value stands for a line break.

#include <QHash>
#include <QObject>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace toolkit {

class LocalizerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GridLocalizer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList languages READ languages)
    Q_PROPERTY(int languageIndex READ languageIndex)
    Q_PROPERTY(bool active READ active)

public:
    explicit GridLocalizer(QObject *parent = nullptr);
    ~GridLocalizer() override;

    // Replaces what was loaded; throws LocalizerError (keeping nothing) when the file cannot be
    // read or is not in the format above.
    void loadFromFile(const QString &path);
    void clear();

    QStringList languages() const;
    // -1: none selected. An index past the last language selects the last.
    int languageIndex() const { return m_index; }
    void setLanguageIndex(int index);

    // While active, text() returns the selected language's translations.
    bool active() const { return m_active; }
    void setActive(bool on);

    QString text(const QString &id, const QString &builtIn) const;

    // The active localizer of this module, which the grids consult; nullptr when none.
    static GridLocalizer *current();
    // Part of the toolkit's finalisation: no localizer stays current.
    static void deactivateCurrent();

private:
    struct Language {
        QString name;
        QHash<QString, QString> texts;
    };
    std::vector<Language> m_languages;
    int m_index = -1;
    bool m_active = false;
};

}  // namespace toolkit
