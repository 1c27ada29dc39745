#pragma once
// What a select list says about its columns: names as Oracle gives them and value types, found
// from the declared types of the tables in FROM. The date arithmetic pass asks it the type of
// an operand; the driver asks it for the columns of a query.

#include "oracle_sqlite.h"
#include "tree.h"

#include <map>
#include <memory>
#include <optional>

namespace engine::sql {

// The tables the adapter may look at, and the schemas it maps to SQLite names.
class Catalog {
public:
    Catalog(std::vector<std::string> schemas, TableColumns tables)
        : m_schemas(std::move(schemas)), m_tables(std::move(tables))
    {}
    bool isMappedSchema(std::string_view word) const;
    // "vexal_pec.acerto" -> "vexal_pec__acerto" when the schema is one of ours.
    std::string sqliteTable(std::string_view dottedName) const;
    const std::vector<ResultColumn> &columns(const std::string &sqliteTable);
    bool canLook() const { return bool(m_tables); }
    void setTables(TableColumns tables)
    {
        m_tables = std::move(tables);
        m_cache.clear();
    }

private:
    std::vector<std::string> m_schemas;
    TableColumns m_tables;
    std::map<std::string, std::vector<ResultColumn>> m_cache;
};

struct Shape;

struct Source {
    std::string alias;  // as written, unquoted
    std::string table;  // the SQLite table name; empty for a subquery
    std::shared_ptr<Shape> sub;
    const std::string &id() const { return alias.empty() ? table : alias; }
};

struct Expr;

struct Item {
    std::string name;  // as Oracle names the column
    bool star = false;
    std::string starQual;
    std::shared_ptr<Expr> expr;
};

struct Scope {
    std::vector<Item> items;
    std::vector<Source> sources;
    const Scope *outer = nullptr;
};

struct Shape {
    std::vector<std::unique_ptr<Scope>> arms;
};

// The query at the start of v (SELECT ... [UNION ...]); `outer` for correlated names.
std::shared_ptr<Shape> buildShape(const Nodes &v, const Scope *outer, const Catalog &catalog);

// The sources of the SELECT block beginning at significant node `from` of v (its select list is
// not read); for the date arithmetic of WHERE, ORDER BY and the select list.
std::unique_ptr<Scope> blockScope(const Nodes &v, std::size_t from, const Scope *outer,
                                  const Catalog &catalog);

// The type of an expression of a scope; Unknown when it cannot be told before running.
ColumnType typeOf(const Nodes &expr, const Scope *scope, Catalog &catalog);
std::optional<ColumnType> columnType(const Scope *scope, const std::string &qual,
                                     const std::string &name, Catalog &catalog);

std::vector<ResultColumn> shapeColumns(const Shape &shape, Catalog &catalog);

// The heading Oracle gives an unaliased select item: its text upper case without blanks.
std::string expressionName(const Nodes &item);

}  // namespace engine::sql
