#pragma once
// The link between a dataset and the controls that show it: every event of the dataset
// reaches the controls as a Qt signal. The owner of both must unbind the dataset (set it to
// none) before destroying it, as the forms do.

#include <QObject>

#include <engine/dataset.h>

namespace toolkit {

class DataSource : public QObject, public engine::DataLink {
    Q_OBJECT

public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    engine::DataSet *dataSet() const { return m_dataSet; }
    // Controls bound to this source follow the new dataset at once (a Closed, then an
    // Opened event when it is open).
    void setDataSet(engine::DataSet *dataSet);

    void dataSetEvent(engine::DataSet &ds, engine::DataEvent event, int info) override;

signals:
    // event: an engine::DataEvent; info: the field index of a FieldChanged event.
    void dataEvent(int event, int info);

private:
    engine::DataSet *m_dataSet = nullptr;
};

}  // namespace toolkit
