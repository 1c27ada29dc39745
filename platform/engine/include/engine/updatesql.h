#pragma once
// The statements that write a cached dataset's changes back.

#include "engine/abstractdataset.h"
#include "engine/sqllines.h"

#include <vector>

namespace engine {

// Modify, insert and delete statements of a dataset in cached-update mode. Parameters take
// the record's values by field name; OLD_X takes field X's value as read.
class ENGINE_EXPORT UpdateSQL {
public:
    SqlLines modifySQL, insertSQL, deleteSQL;
    SqlLines &sqlFor(TUpdateKind kind);

private:
    friend class DataSet;
    void apply(Connection &conn, DataSet &ds, TUpdateKind kind,
               const std::vector<QVariant> &current, const std::vector<QVariant> &original);
};

}  // namespace engine
