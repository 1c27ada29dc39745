#pragma once
// Interface languages: a dispatcher holds the active language, and the translation
// components of the forms that link to it follow every switch. Languages are numbered from 1;
// an empty text in a language falls back to the first (Portuguese).

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace toolkit {

class LangComponent;

class LangDispatcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        int activeLanguage READ activeLanguage WRITE setActiveLanguage NOTIFY languageChanged)
    Q_PROPERTY(QStringList languageNames READ languageNames)

public:
    explicit LangDispatcher(QObject *parent = nullptr);
    ~LangDispatcher() override;

    QStringList languageNames() const { return m_names; }
    int languageCount() const { return int(m_names.size()); }
    int activeLanguage() const { return m_active; }
    // A number outside 1..languageCount() selects language 1.
    void setActiveLanguage(int language);

    QList<LangComponent *> linkedComponents() const;

signals:
    void languageChanged(int language);

private:
    friend class LangComponent;
    void link(LangComponent *c);
    void unlink(LangComponent *c);

    QStringList m_names;
    int m_active = 1;
    std::vector<LangComponent *> m_linked;
};

// The texts of one form in every language: properties of its objects (captions, hints) and a
// table of message texts by key ("IDS_0", ...).
class LangComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(int language READ language WRITE setLanguage)

public:
    explicit LangComponent(QObject *parent = nullptr);
    ~LangComponent() override;

    // Follows the dispatcher's language from now on, starting with its current one.
    void setDispatcher(LangDispatcher *dispatcher);
    LangDispatcher *dispatcher() const { return m_dispatcher; }

    // texts[0] is Portuguese, texts[1] Spanish, texts[2] English.
    void addProperty(QObject *target, const char *property, const QStringList &texts);
    void addString(const QString &key, const QStringList &texts);

    int language() const { return m_language; }
    void setLanguage(int language);
    // The key's text in the current language; empty when the key is unknown.
    QString string(const QString &key) const;

private:
    friend class LangDispatcher;
    struct PropertyTexts {
        QPointer<QObject> target;
        QByteArray property;
        QStringList texts;
    };
    QString pick(const QStringList &texts) const;
    void apply();

    QPointer<LangDispatcher> m_dispatcher;
    int m_language = 1;
    std::vector<PropertyTexts> m_properties;
    QHash<QString, QStringList> m_strings;
};

}  // namespace toolkit
