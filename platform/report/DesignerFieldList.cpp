// The designer's field list (see DesignerFieldList.h).
#include "report/DesignerFieldList.h"

#include "report/ReportPipelines.h"

#include "dataset/DataSet.h"

#include <QHeaderView>

namespace vk {

DesignerFieldList::DesignerFieldList(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("fieldList"));
    setHeaderLabels({QStringLiteral("字段"), QStringLiteral("类型")});
    header()->setStretchLastSection(true);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item->parent())
            emit fieldChosen(item->parent()->text(0), item->text(0));
    });
}

void DesignerFieldList::setPipelines(const ReportPipelines *pipelines, const QStringList &order)
{
    pipelines_ = pipelines;
    clear();
    if (!pipelines)
        return;
    QStringList names = order;
    QStringList rest = pipelines->names();
    rest.sort();
    for (const QString &name : rest)
        if (!names.contains(name))
            names.append(name);
    for (const QString &name : names) {
        DataSet *ds = pipelines->find(name);
        if (!ds)
            continue;
        auto *top = new QTreeWidgetItem(this, {name});
        for (int i = 0; i < ds->fieldCount(); ++i) {
            const Field &f = ds->field(i);
            new QTreeWidgetItem(top, {f.fieldName(), fieldTypeName(f.dataType())});
        }
        top->setExpanded(true);
    }
}

std::pair<QString, QString> DesignerFieldList::currentField() const
{
    const QTreeWidgetItem *item = currentItem();
    if (!item || !item->parent())
        return {};
    return {item->parent()->text(0), item->text(0)};
}

QTreeWidgetItem *DesignerFieldList::fieldItem(const QString &pipeline, const QString &field) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = topLevelItem(i);
        if (top->text(0) != pipeline)
            continue;
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->text(0).compare(field, Qt::CaseInsensitive) == 0)
                return top->child(j);
    }
    return nullptr;
}

FieldType DesignerFieldList::typeOf(const QString &pipeline, const QString &field) const
{
    DataSet *ds = pipelines_ ? pipelines_->find(pipeline) : nullptr;
    const Field *f = ds ? ds->findField(field) : nullptr;
    return f ? f->dataType() : FieldType::Unknown;
}

} // namespace vk
