#pragma once
// A column of a grid view: the field it shows and how (caption, width, hidden, check box,
// band, footer summary, sort indicator).

#include <QObject>
#include <QVariant>

namespace toolkit {

class GridColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    enum Summary { NoSummary, Sum, Count, Average, Min, Max };
    enum SortOrder { soNone, soAscending, soDescending };

    GridColumn(const QString &name, const QString &fieldName, QObject *parent = nullptr);

    const QString &fieldName() const { return m_fieldName; }
    // Binds the column to another field of its dataset (empty: none).
    void setFieldName(const QString &name);
    const QString &caption() const { return m_caption; }
    void setCaption(const QString &c);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    int width() const { return m_width; }
    void setWidth(int w);
    // Shown as a check box: checkedValue ticks it; unticking writes uncheckedValue.
    bool checkBox() const { return m_checkBox; }
    void setCheckBox(bool on, const QVariant &checkedValue = 1, const QVariant &uncheckedValue = 0);
    const QVariant &checkedValue() const { return m_checked; }
    const QVariant &uncheckedValue() const { return m_unchecked; }
    // Empty: the field's own display format.
    const QString &displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &f);
    int band() const { return m_band; }
    void setBand(int band);
    Summary summary() const { return m_summary; }
    void setSummary(Summary kind, const QString &format = QString());
    const QString &summaryFormat() const { return m_summaryFormat; }
    SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(SortOrder order);

signals:
    void changed();
    void fieldChanged();

private:
    QString m_fieldName, m_caption, m_displayFormat, m_summaryFormat;
    bool m_visible = true;
    bool m_checkBox = false;
    int m_width = -1;
    int m_band = -1;
    QVariant m_checked = 1, m_unchecked = 0;
    Summary m_summary = NoSummary;
    SortOrder m_sortOrder = soNone;
};

}  // namespace toolkit
