// Pipelines by name (see ReportPipelines.h).
#include "report/ReportPipelines.h"

#include "report/ReportError.h"

#include "dataset/DataSet.h"

namespace vk {

void ReportPipelines::bind(const QString &name, DataSet *dataSet)
{
    byName_.insert(name, dataSet);
}

DataSet *ReportPipelines::find(const QString &name) const
{
    return byName_.value(name, nullptr);
}

QStringList ReportPipelines::names() const
{
    QStringList out = byName_.keys();
    out.sort();
    return out;
}

void ReportPipelines::link(const QString &detail, const QString &master, const QString &masterFields,
                           const QString &detailFields)
{
    DataSet *d = find(detail), *m = find(master);
    if (!d || !m)
        throw ReportError(QStringLiteral(u"没有名为“%1”的数据管道").arg(!d ? detail : master));
    try {
        m->fieldList(masterFields);
        d->fieldList(detailFields);
        d->setIndexFieldNames(detailFields);
        d->setMasterFields(masterFields);
        d->setMasterSource(m);
    } catch (const DataSetError &e) {
        throw ReportError(QStringLiteral(u"不能把“%1”连接到“%2”：%3").arg(detail, master, e.message()));
    }
}

} // namespace vk
