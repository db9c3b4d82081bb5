// A field that handlers running on every posted line look up by name: found once, then taken from
// the place it stood as long as the same field object still stands there under that name (a
// dataset whose fields were rebuilt is searched again). A missing field stays missing while the
// dataset's field list stays as it was when it was searched.
#pragma once

#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <QLatin1StringView>
#include <QString>

class RememberedField {
public:
    explicit RememberedField(QLatin1StringView name)
        : name_(QString(name))
    {}

    vk::Field *in(const vk::DataSet &ds)
    {
        // The name is compared as it was found (exactly): asking again without regard to case costs
        // as much as the search.
        if (field_ && dataSet_ == &ds && index_ < ds.fieldCount() && &ds.field(index_) == field_ &&
            field_->fieldName() == foundName_)
            return field_;
        if (!field_ && dataSet_ == &ds && missedIn_ == ds.fieldsGeneration())
            return nullptr;
        field_ = ds.findField(name_);
        dataSet_ = &ds;
        missedIn_ = field_ ? 0 : ds.fieldsGeneration();
        index_ = field_ ? field_->index() : -1;
        foundName_ = field_ ? field_->fieldName() : QString();
        return field_;
    }

private:
    QString name_;
    const vk::DataSet *dataSet_ = nullptr;
    int index_ = -1;
    vk::Field *field_ = nullptr;
    QString foundName_;
    // The field list's generation the name was missing from.
    quint64 missedIn_ = 0;
};
