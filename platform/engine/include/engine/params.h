#pragma once
// The parameters of a query, by name.

#include "engine/param.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class ENGINE_EXPORT Params {
public:
    int count() const { return int(m_items.size()); }
    Param &operator[](int i) { return *m_items.at(i); }
    const Param &operator[](int i) const { return *m_items.at(i); }
    Param *find(const QString &name) const;    // without regard to case
    Param &byName(const QString &name) const;  // throws "Parameter 'X' not found"
    // Rebuilds the list for new names, keeping the values of names that stay. A name that
    // goes and comes back (the text cleared, then written anew) gets its value back too.
    void reset(const std::vector<std::string> &names);

private:
    std::vector<std::unique_ptr<Param>> m_items;
    std::vector<std::unique_ptr<Param>> m_dropped;
};

}  // namespace engine
