#pragma once
// How a data-aware control hears of its dataset's changes.

#include "engine/types.h"

namespace engine {

class DataSet;

enum class DataEvent {
    Opened,
    Closed,
    StateChanged,
    FieldChanged,  // info = field index
    Scrolled,      // the current record moved
    DataChanged,   // records were added, removed or re-read
};

// A data-aware control's link to a dataset (the data source side of a binding).
class ENGINE_EXPORT DataLink {
public:
    virtual ~DataLink();
    virtual void dataSetEvent(DataSet &ds, DataEvent event, int info) = 0;
};

}  // namespace engine
