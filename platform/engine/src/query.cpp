/*
 * Runs a query's SQL text with its named parameters filled in. Opening a cursor and executing a
 * statement share one path that prepares the text and binds values by name; a missing or unbound
 * parameter throws before anything executes.
 */
#include "connection.h"
#include "engine/dataset.h"
#include "sqltokens.h"

namespace engine {

Query::Query(Session &session) : DataSet(session)
{
    // A new text closes the query; parameters whose names stay keep their values.
    m_sql.onChange = [this] {
        close();
        m_params.reset(sql::parameterNames(m_sql.text().toStdString()));
    };
}

// The callback captures this, so it is cleared while the members it uses still exist.
Query::~Query() { m_sql.onChange = nullptr; }

std::unique_ptr<driver::Statement> Query::prepareAndBind(Connection &conn)
{
    auto stmt = conn.driver().prepare(statementBytes(m_sql.text()));
    const auto &names = stmt->paramNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QString pname = QString::fromStdString(names[i]);
        Param *p = m_params.find(pname);
        if (!p)
            throw DatabaseError(QStringLiteral("%1: Parameter '%2' not found").arg(name, pname));
        if (!p->isBound())
            throw DatabaseError(QStringLiteral("%1: No value for parameter '%2'").arg(name, pname));
        stmt->bind(int(i), p->value(), p->dataType());
    }
    return stmt;
}

std::unique_ptr<driver::Statement> Query::openCursor(Connection &conn)
{
    auto stmt = prepareAndBind(conn);
    stmt->execute();
    return stmt;
}

long long Query::execSQL()
{
    // Closing comes first, so a failed prepare or bind leaves the dataset closed and
    // m_rowsAffected at its earlier value.
    close();
    auto stmt = prepareAndBind(database().connection());
    stmt->execute();
    m_rowsAffected = stmt->rowsAffected();
    return m_rowsAffected;
}

}  // namespace engine
