#pragma once
// The texts a connection has adapted, by the Oracle text they came from. Screens reopen the
// same statements over and over; adapting one again costs more than running it on a small
// result. Entries depend on the database's tables (typing reads their declared columns), so
// the driver clears the cache whenever the schema may have changed.

#include "oracle_sqlite.h"

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::driver {

struct AdaptedText {
    explicit AdaptedText(sql::SqliteText t) : text(std::move(t)) {}
    const sql::SqliteText text;
    // The result columns the select list describes, once a statement of the text asked.
    std::optional<std::vector<sql::ResultColumn>> columns;
    // What the driver keeps of the text between statements (prepared statements ready to be
    // bound and run again); it goes with the text.
    std::shared_ptr<void> driverState;
};

class AdaptCache {
public:
    static constexpr std::size_t kEntries = 64;
    static constexpr std::size_t kMaxTextBytes = 64 * 1024;

    std::shared_ptr<AdaptedText> find(std::string_view oracleSql)
    {
        const auto it = m_index.find(oracleSql);
        if (it == m_index.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->second->second;
    }

    // Keeps the text unless it must not outlive its statement: a refused text (its error is
    // cheap to find again) or one carrying a secret.
    std::shared_ptr<AdaptedText> insert(std::string_view oracleSql, sql::SqliteText text)
    {
        auto adapted = std::make_shared<AdaptedText>(std::move(text));
        const sql::SqliteText &t = adapted->text;
        if (!t.error.empty() || !t.secrets.empty() || !t.hiddenValues.empty() ||
            oracleSql.size() > kMaxTextBytes)
            return adapted;
        std::string key(oracleSql);
        if (const auto it = m_index.find(key); it != m_index.end()) {
            m_order.erase(it->second);
            m_index.erase(it);
        }
        m_order.emplace_front(key, adapted);
        m_index.emplace(std::move(key), m_order.begin());
        if (m_order.size() > kEntries) {
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
        return adapted;
    }

    void clear()
    {
        m_index.clear();
        m_order.clear();
    }
    bool empty() const { return m_order.empty(); }

private:
    using Entry = std::pair<std::string, std::shared_ptr<AdaptedText>>;
    std::list<Entry> m_order;  // most recently used first
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::list<Entry>::iterator, Hash, std::equal_to<>> m_index;
};

}  // namespace engine::driver
