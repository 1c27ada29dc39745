/*
 * Relays the linked dataset's events as one Qt signal, so controls connect to the source and stay
 * connected when the dataset behind it is swapped.
 */
#include "toolkit/datasource.h"

namespace toolkit {

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::~DataSource()
{
    if (m_dataSet)
        m_dataSet->removeLink(this);
}

void DataSource::setDataSet(engine::DataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet) {
        m_dataSet->removeLink(this);
        // Cleared before Closed goes out, so a slot that asks this source for its dataset finds
        // none.
        m_dataSet = nullptr;
        emit dataEvent(int(engine::DataEvent::Closed), 0);
    }
    m_dataSet = dataSet;
    if (m_dataSet) {
        m_dataSet->addLink(this);
        if (m_dataSet->active())
            emit dataEvent(int(engine::DataEvent::Opened), 0);
    }
}

void DataSource::dataSetEvent(engine::DataSet &, engine::DataEvent event, int info)
{
    emit dataEvent(int(event), info);
}

}  // namespace toolkit
