// Copying a source row into a bill's dataset.
#include "rules/SourceCopy.h"

#include "runtime/CdssKeyThread.h"
#include "rules/SourcePickHost.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <algorithm>

bool SourceEditing(const vk::DataSet &ds)
{
    return ds.state() == vk::DataSetState::Edit || ds.state() == vk::DataSetState::Insert;
}

void AppendSourceLine(vk::DataSet &target, const vk::DataSet &master)
{
    if (&target != &master)
        target.last();
    target.append();
}

SourceCopy::SourceCopy(SourcePickHost &host, QList<SourceRule> rules, vk::DataSet &master, vk::DataSet &target,
                       const QString &sourceKind, bool gridAttached, bool bulk)
    : host_(host)
    , rules_(std::move(rules))
    , master_(master)
    , target_(target)
    , attached_(gridAttached)
    , bulk_(bulk)
    , kindNumberValue_(sourceKind.toLongLong())
    , kindTextValue_(sourceKind)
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
    // A stored value of a row apart from the bill stays what it is while the line's handlers run:
    // it is read once per row, not again by each handler and each copy after one.
    heldValues_ = &row != &target_ && &row != &master_ &&
                  std::all_of(sources_.begin(), sources_.end(),
                              [](const vk::Field *f) { return f->fieldKind() == vk::FieldKind::Data; });
}

const vk::Variant &SourceCopy::SourceValue(qsizetype rule)
{
    if (heldValues_)
        return values_[size_t(rule)];
    read_ = sources_[size_t(rule)]->value();
    return read_;
}

void SourceCopy::FindTargetFields()
{
    targetFound_ = true;
    key_ = target_.findField(QStringLiteral("VKI"));
    kindNumber_ = target_.findField(QStringLiteral("FSrurceT"));
    kindText_ = target_.findField(QStringLiteral("ZPTYPE"));
    for (qsizetype i = 0; i < rules_.size(); ++i) {
        const bool plain = masterFields_.at(i).isEmpty();
        // A missing target field is reported where its value is written, as a typed entry would be.
        targets_.push_back(plain ? target_.findField(rules_.at(i).target) : nullptr);
        vk::DataSet *keyList = nullptr;
        if (plain && attached_ && host_.ColumnUpdates(target_, rules_.at(i).target, &keyList))
            handled_.push_back(i);
        keyLists_.push_back(keyList);
    }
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

void SourceCopy::CopyValue(qsizetype rule, const vk::DataSet &row, bool again)
{
    const SourceRule &r = rules_.at(rule);
    if (!masterFields_.at(rule).isEmpty()) {
        FillMasterField(master_, masterFields_.at(rule), row, r.source);
        return;
    }
    const vk::Variant &value = SourceValue(rule);
    if (r.source == QLatin1String("IFCostItem") && value.isNullOrUnassigned())
        return;
    vk::Field &to = targets_[size_t(rule)] ? *targets_[size_t(rule)] : target_.fieldByName(r.target);
    // After its handler the field most often holds the copy already.
    if (again)
        to.setValueIfChanged(value);
    else
        to.setValue(value);
}

void SourceCopy::RunColumnHandler(qsizetype rule)
{
    const SourceRule &r = rules_.at(rule);
    vk::DataSet *keyList = keyLists_[size_t(rule)];
    if (bulk_ && keyList && keyList->name.contains(QLatin1String("KeyTC")))
        if (VKCdssKey *thread = CdssKeyThread(); thread && !thread->HasRegistration())
            if (vk::DataSet *lookup = host_.FindDataSet(keyList->name.mid(3).left(30)); lookup && lookup->active())
                thread->Register(*keyList, *lookup);
    const vk::Variant value = SourceValue(rule);
    host_.RunColumnUpdate(target_, r.target, value.toString(), value);
}

void SourceCopy::CopyRow(vk::DataSet &row, std::initializer_list<ReadValue> read)
{
    if (&row != sourceSet_)
        FindSourceFields(row);
    if (!targetFound_)
        FindTargetFields();
    // Only a row apart from the bill stays as it was read while the line is made.
    const auto valueOf = [&](const vk::Field &f) {
        if (heldValues_)
            for (const ReadValue &r : read)
                if (r.field == &f)
                    return r.value;
        return f.value();
    };
    if (heldValues_) {
        values_.resize(sources_.size());
        for (size_t i = 0; i < sources_.size(); ++i)
            if (masterFields_.at(qsizetype(i)).isEmpty())
                values_[i] = valueOf(*sources_[i]);
    }
    if (&target_ == &master_ && SourceEditing(master_)) {
        // The master's current record takes the row.
    } else {
        AppendSourceLine(target_, master_);
        if (key_ && newid_)
            key_->setValue(valueOf(*newid_));
    }
    if (kindNumber_)
        kindNumber_->setValue(kindNumberValue_);
    if (kindText_)
        kindText_->setValue(kindTextValue_);
    // Every value goes in before a column's handler runs, so that its formulas read the whole
    // line; then the handlers run in the order of the rules, each as if its value had been typed,
    // and the copied value stands after its own handler as before. A line is posted once, whole.
    for (qsizetype i = 0; i < rules_.size(); ++i)
        CopyValue(i, row, false);
    for (const qsizetype i : handled_) {
        RunColumnHandler(i);
        if (!SourceEditing(target_))
            target_.edit();
        CopyValue(i, row, true);
    }
    if (SourceEditing(target_))
        target_.post();
}
