// Copying a source row into a bill's dataset.
#include "rules/SourceCopy.h"

#include "rules/CdssKeyThread.h"
#include "rules/SourcePickHost.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"

bool SourceEditing(const vk::DataSet &ds)
{
    return ds.state() == vk::DataSetState::Edit || ds.state() == vk::DataSetState::Insert;
}

SourceCopy::SourceCopy(SourcePickHost &host, QList<SourceRule> rules, vk::DataSet &master, vk::DataSet &target,
                       const QString &sourceKind, bool gridAttached, bool bulk)
    : host_(host)
    , rules_(std::move(rules))
    , master_(master)
    , target_(target)
    , kind_(sourceKind)
    , attached_(gridAttached)
    , bulk_(bulk)
{
    for (const SourceRule &rule : rules_)
        masterFields_ << rule.masterField();
}

void SourceCopy::FindSourceFields(const vk::DataSet &row)
{
    sourceSet_ = &row;
    sources_.clear();
    for (const SourceRule &rule : rules_)
        sources_.push_back(&row.fieldByName(rule.source));
    newid_ = row.findField(QStringLiteral("Newid"));
}

void SourceCopy::FillMasterField(vk::DataSet &master, const QString &field, const vk::DataSet &row,
                                 const QString &source)
{
    vk::Field &f = master.fieldByName(field);
    if (!f.isNull() && !f.asString().isEmpty())
        return;
    if (!SourceEditing(master))
        master.edit();
    f.setValue(row.fieldByName(source).value());
}

void SourceCopy::CopyRow(vk::DataSet &row)
{
    if (&row != sourceSet_)
        FindSourceFields(row);
    if (&target_ == &master_ && SourceEditing(master_)) {
        // The master's current record takes the row.
    } else {
        target_.append();
        if (vk::Field *key = target_.findField(QStringLiteral("VKI")))
            if (newid_)
                key->setValue(newid_->value());
    }
    if (vk::Field *f = target_.findField(QStringLiteral("FSrurceT")))
        f->setValue(vk::Variant(kind_.toLongLong()));
    if (vk::Field *f = target_.findField(QStringLiteral("ZPTYPE")))
        f->setValue(vk::Variant(kind_));
    for (qsizetype i = 0; i < rules_.size(); ++i) {
        const SourceRule &rule = rules_.at(i);
        const vk::Field &source = *sources_[size_t(i)];
        const QString &masterField = masterFields_.at(i);
        vk::DataSet *keyList = nullptr;
        if (masterField.isEmpty() && attached_ && host_.ColumnUpdates(target_, rule.target, &keyList)) {
            if (bulk_ && keyList && keyList->name.contains(QLatin1String("KeyTC")))
                if (VKCdssKey *thread = CdssKeyThread(); thread && !thread->HasRegistration())
                    if (vk::DataSet *lookup = host_.FindDataSet(keyList->name.mid(3).left(30));
                        lookup && lookup->active())
                        thread->Register(*keyList, *lookup);
            host_.RunColumnUpdate(target_, rule.target, source.asString(), source.value());
            if (!SourceEditing(target_))
                target_.edit();
        }
        if (!masterField.isEmpty()) {
            FillMasterField(master_, masterField, row, rule.source);
        } else if (rule.source != QLatin1String("IFCostItem") || !source.isNull()) {
            target_.fieldByName(rule.target).setValue(source.value());
        }
    }
    if (SourceEditing(target_))
        target_.post();
}
