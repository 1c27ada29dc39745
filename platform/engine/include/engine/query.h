#pragma once
// A dataset of an SQL text with named parameters.

#include "engine/abstractdataset.h"
#include "engine/params.h"
#include "engine/sqllines.h"

namespace engine {

class ENGINE_EXPORT Query : public DataSet {
public:
    explicit Query(Session &session = Session::defaultSession());
    ~Query() override;

    SqlLines &sql() { return m_sql; }
    const SqlLines &sql() const { return m_sql; }
    Params &params() { return m_params; }
    Param &paramByName(const QString &name) { return m_params.byName(name); }

    // Runs a statement that returns no rows; returns the rows affected.
    long long execSQL();
    long long rowsAffected() const { return m_rowsAffected; }

protected:
    std::unique_ptr<driver::Statement> openCursor(Connection &conn) override;

private:
    std::unique_ptr<driver::Statement> prepareAndBind(Connection &conn);
    SqlLines m_sql;
    Params m_params;
    long long m_rowsAffected = -1;
};

}  // namespace engine
