#pragma once
// SQL text as a list of lines, as the components hold it.

#include "engine/types.h"

#include <QStringList>

#include <functional>

namespace engine {

// Lines of SQL with a change notification, so a query can close and re-read its parameters.
class ENGINE_EXPORT SqlLines {
public:
    void add(const QString &line);
    void clear();
    void setText(const QString &text);  // split at line breaks
    QString text() const;               // lines joined with "\n"
    const QStringList &lines() const { return m_lines; }
    int count() const { return int(m_lines.size()); }
    const QString &operator[](int i) const { return m_lines.at(i); }
    void insert(int index, const QString &line);
    void removeAt(int index);
    void set(int index, const QString &line);
    void assign(const QStringList &lines);

    std::function<void()> onChange;

private:
    void changed();
    QStringList m_lines;
};

}  // namespace engine
