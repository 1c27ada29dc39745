#pragma once
// The state of a dataset, behind DataSet's public face.

#include "connection.h"
#include "driver.h"
#include "engine/dataset.h"
#include "rowmemory.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace engine {

struct DataSet::LogEntry {
    TUpdateKind kind;
    RowRef row;
    std::vector<QVariant> current;
    std::vector<QVariant> original;
};

class DataSetPrivate {
public:
    using RowRef = std::int32_t;
    using LogEntry = DataSet::LogEntry;

    QString m_alias = QStringLiteral("Data_Base");
    TDataSetState m_state = dsInactive;
    std::vector<std::unique_ptr<Field>> m_fields;
    std::shared_ptr<Connection> m_conn;
    std::unique_ptr<driver::Statement> m_cursor;
    std::unique_ptr<RowMemory> m_rowMemory;  // declared before the batches that live in it
    std::vector<std::unique_ptr<driver::RowBatch>> m_batches;
    std::vector<int> m_batchStarts;  // first row of each batch
    mutable std::size_t m_lastBatch = 0;
    int m_batchRows = DataSet::firstBatchRows;
    int m_fetched = 0;
    bool m_allFetched = true;
    std::optional<QString> m_fetchError;  // the fetch ran out of row memory

    std::vector<RowRef> m_order;                     // the records in cursor order
    std::optional<std::vector<RowRef>> m_baseOrder;  // order as committed; none: fetched order
    std::vector<std::vector<QVariant>> m_inserted;   // values of inserted rows
    std::unordered_map<RowRef, std::vector<QVariant>> m_committed;  // committed changes
    std::vector<LogEntry> m_log;
    std::unordered_map<RowRef, std::size_t> m_logIndex;

    // The cells of the fetched row m_cellsRow, decoded when the cursor first reads it. Only
    // handed out while the cursor browses that row and no cached change stands for any row,
    // checked at each read; they live in the batches, so dropping the batches clears them.
    static constexpr RowRef kNoRow = INT32_MIN;
    mutable std::vector<driver::Cell> m_cells;
    mutable RowRef m_cellsRow = kNoRow;

    // The current record's cells when they serve reads as they are.
    const driver::Cell *cursorCells() const
    {
        const auto pos = std::size_t(m_pos);  // -1 is past the end too
        if (m_state != dsBrowse || pos >= m_order.size() || m_order[pos] != m_cellsRow ||
            !m_committed.empty() || !m_logIndex.empty())
            return nullptr;
        return m_cells.data();
    }

    int m_pos = -1;
    bool m_eof = true;
    bool m_bof = true;

    std::vector<QVariant> m_buffer;  // the record being edited or inserted
    std::vector<bool> m_blobModified;
    int m_insertPos = -1;

    bool m_cachedUpdates = false;
    UpdateSQL *m_updateObject = nullptr;
    std::vector<DataLink *> m_links;
    int m_disableCount = 0;
    Database *m_database = nullptr;
};

}  // namespace engine
