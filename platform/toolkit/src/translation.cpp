/*
 * Keeps texts in several languages and switches them together. A LangDispatcher holds the active
 * language and passes a change to its linked LangComponents, which then set their target
 * properties again. The link is known on both sides and each destructor undoes it, so neither
 * keeps a pointer to a destroyed partner.
 */
#include "toolkit/translation.h"

#include "toolkit/cursor.h"

#include <QVariant>

#include <algorithm>

namespace toolkit {

LangDispatcher::LangDispatcher(QObject *parent)
    : QObject(parent), m_names{QStringLiteral("Portuguese"), QStringLiteral("Spanish"),
                               QStringLiteral("English")}
{}

LangDispatcher::~LangDispatcher()
{
    for (LangComponent *c : m_linked)
        c->m_dispatcher = nullptr;
}

namespace {
int g_interfaceLanguage = 1;
}

int interfaceLanguage() { return g_interfaceLanguage; }

void LangDispatcher::setActiveLanguage(int language)
{
    // Languages count from 1; with the three names above, 0 or 4 falls back to 1.
    if (language < 1 || language > languageCount())
        language = 1;
    m_active = language;
    g_interfaceLanguage = language;
    // The loop walks a copy, because setting a property can run code that links or unlinks
    // components.
    const auto linked = m_linked;
    for (LangComponent *c : linked)
        c->setLanguage(language);
    emit languageChanged(language);
}

QList<LangComponent *> LangDispatcher::linkedComponents() const
{
    return QList<LangComponent *>(m_linked.begin(), m_linked.end());
}

void LangDispatcher::link(LangComponent *c)
{
    if (std::find(m_linked.begin(), m_linked.end(), c) == m_linked.end())
        m_linked.push_back(c);
}

void LangDispatcher::unlink(LangComponent *c) { std::erase(m_linked, c); }

LangComponent::LangComponent(QObject *parent) : QObject(parent) {}

LangComponent::~LangComponent()
{
    if (m_dispatcher)
        m_dispatcher->unlink(this);
}

void LangComponent::setDispatcher(LangDispatcher *dispatcher)
{
    if (m_dispatcher)
        m_dispatcher->unlink(this);
    m_dispatcher = dispatcher;
    if (dispatcher) {
        dispatcher->link(this);
        setLanguage(dispatcher->activeLanguage());
    }
}

void LangComponent::addProperty(QObject *target, const char *property, const QStringList &texts)
{
    // The text is set at once, so a target registered late need not wait for the next language
    // change.
    m_properties.push_back({target, property, texts});
    if (target)
        target->setProperty(property, pick(texts));
}

void LangComponent::addString(const QString &key, const QStringList &texts)
{
    m_strings.insert(key, texts);
}

void LangComponent::setLanguage(int language)
{
    m_language = language;
    apply();
}

QString LangComponent::string(const QString &key) const
{
    const auto it = m_strings.constFind(key);
    return it == m_strings.constEnd() ? QString() : pick(*it);
}

QString LangComponent::pick(const QStringList &texts) const
{
    // Language 3 reads index 2. A missing or empty translation falls back to the first text, and
    // an empty list gives an empty string.
    const int i = m_language - 1;
    if (i >= 0 && i < texts.size() && !texts.at(i).isEmpty())
        return texts.at(i);
    return texts.value(0);
}

void LangComponent::apply()
{
    for (const PropertyTexts &p : m_properties)
        if (p.target)
            p.target->setProperty(p.property.constData(), pick(p.texts));
}

}  // namespace toolkit
