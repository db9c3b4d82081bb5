// The designer's field list: each pipeline the report may read, with its fields and their
// types. Double-clicking a field puts it on the current band.
#pragma once

#include "dataset/FieldType.h"

#include <QTreeWidget>

namespace vk {

class ReportPipelines;

class DesignerFieldList : public QTreeWidget {
    Q_OBJECT
public:
    explicit DesignerFieldList(QWidget *parent = nullptr);

    // Lists the pipelines' fields (in the given order of names); nullptr empties the list.
    void setPipelines(const ReportPipelines *pipelines, const QStringList &order = {});
    // The field picked in the list: pipeline and field, both empty when none is.
    std::pair<QString, QString> currentField() const;
    // Finds a field's item, for callers that select fields by name.
    QTreeWidgetItem *fieldItem(const QString &pipeline, const QString &field) const;
    FieldType typeOf(const QString &pipeline, const QString &field) const;

signals:
    void fieldChosen(const QString &pipeline, const QString &field);

private:
    const ReportPipelines *pipelines_ = nullptr;
};

} // namespace vk
