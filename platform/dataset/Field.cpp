// Field values and properties (see Field.h).
#include "dataset/Field.h"

#include "dataset/DataSet.h"
#include "dataset/DataSetShared.h"

#include <cstring>

namespace vk {

Field::~Field()
{
    if (lookupDataSet_)
        std::erase(lookupDataSet_->lookupUsers_, this);
}

void Field::setVisible(bool v)
{
    if (visible_ == v)
        return;
    visible_ = v;
    ds_->notify(DataSetObserver::Change::Reset);
}

void Field::setDisplayLabel(const QString &v)
{
    displayLabel_ = v;
    ds_->notify(DataSetObserver::Change::Reset);
}

void Field::setDisplayFormat(const QString &v)
{
    displayFormat_ = v;
    ds_->notify(DataSetObserver::Change::Reset);
}

void Field::setLookup(DataSet *lookupDataSet, const QString &keyFields, const QString &lookupKeyFields,
                      const QString &lookupResultField)
{
    if (lookupDataSet_)
        std::erase(lookupDataSet_->lookupUsers_, this);
    lookupDataSet_ = lookupDataSet;
    if (lookupDataSet_)
        lookupDataSet_->lookupUsers_.push_back(this);
    keyFields_ = keyFields;
    lookupKeyFields_ = lookupKeyFields;
    lookupResultField_ = lookupResultField;
    lookupCache_.clear();
    lookupVersion_ = ~0ull;
}

Variant Field::value() const
{
    return ds_->fieldValue(*this);
}

Variant Field::lookupValue(const VariantList &keys) const
{
    if (!lookupDataSet_ || !lookupDataSet_->active())
        return Variant::null();
    if (lookupVersion_ != lookupDataSet_->changeVersion()) {
        lookupCache_.clear();
        lookupVersion_ = lookupDataSet_->changeVersion();
    }
    QString cacheKey;
    for (const Variant &k : keys) {
        cacheKey += QString::number(static_cast<int>(k.type())) + u':';
        if (!k.isBytes() && !k.isArray())
            cacheKey += k.toString();
        cacheKey += QChar(0x1F);
    }
    auto it = lookupCache_.constFind(cacheKey);
    if (it != lookupCache_.cend())
        return *it;
    Variant v =
        lookupDataSet_->lookup(lookupKeyFields_, keys.size() == 1 ? keys[0] : Variant::array(keys), lookupResultField_);
    if (lookupCache_.size() < 100000)
        lookupCache_.insert(cacheKey, v);
    return v;
}

void Field::setValue(const Variant &v)
{
    if (def_.readOnly && ds_->state() != DataSetState::CalcFields)
        throw DataSetError(QStringLiteral("Field '%1' cannot be modified").arg(def_.name));
    ds_->setFieldValue(*this, v);
}

namespace {
// b written over a would leave the buffer as it is: the same type, the same bits.
bool sameHeld(const Variant &a, const Variant &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case VariantType::Null: return true;
    case VariantType::Int: return a.toInt64() == b.toInt64();
    case VariantType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case VariantType::Bcd: return *a.heldBcd() == *b.heldBcd();
    case VariantType::String: return a.toString() == b.toString();
    default: return false;
    }
}
} // namespace

void Field::setValueIfChanged(const Variant &v)
{
    const DataSet &ds = *ds_;
    const size_t i = static_cast<size_t>(index_);
    const bool quiet = kind_ == FieldKind::Data && !def_.readOnly && !onChange_ &&
                       (ds.state_ == DataSetState::Edit || ds.state_ == DataSetState::Insert) && ds.disableCount_ > 0 &&
                       ds.pendingReset_ && ds.modified_ && ds.details_.empty() && i < ds.touched_.size() &&
                       ds.touched_[i] && i < size_t(ds.buffer_.size());
    if (quiet) {
        // Made in place (no Variant assigned over): most writes change nothing.
        bool fits = true;
        Variant coerced = [&] {
            try {
                return coerceToFieldType(def_.type, v, def_.size);
            } catch (const VariantError &) {
                fits = false;
                return Variant();
            }
        }();
        if (!fits) {
            setValue(v); // reports it
            return;
        }
        if (!sameHeld(ds.buffer_[qsizetype(i)], coerced))
            ds_->storeFieldValue(*this, std::move(coerced)); // fitted once, not again by setValue
        return;
    }
    setValue(v);
}

Variant Field::oldValue() const
{
    if (!ds_->active() || column_ < 0 || kind_ == FieldKind::Lookup)
        return value();
    quint32 row = ds_->currentRow();
    if (row == 0xFFFFFFFFu)
        return Variant::null();
    const DataSetShared &sh = *ds_->shared_;
    if (sh.status[row] == RowStatus::Inserted)
        return Variant::null();
    return sh.store.get(sh.original.value(row, row), column_);
}

// The typed readers give 0, false or empty for a Null field, as field readers do; value() keeps
// the Null (and reading that Null as a number raises).
// The value is read once: each read copies it out of the edit buffer or the row (a formula
// reads the numbers of a line on every handler of a fill).
int Field::asInteger() const
{
    const Variant v = value();
    return v.isNull() ? 0 : v.toInt();
}
qint64 Field::asLargeInt() const
{
    const Variant v = value();
    return v.isNull() ? 0 : v.toInt64();
}
double Field::asFloat() const
{
    const Variant v = value();
    return v.isNull() ? 0.0 : v.toDouble();
}
bool Field::asBoolean() const
{
    const Variant v = value();
    return v.isNull() ? false : v.toBool();
}
Currency Field::asCurrency() const
{
    const Variant v = value();
    return v.isNull() ? Currency{} : v.toCurrency();
}
QDateTime Field::asDateTime() const
{
    const Variant v = value();
    return v.isNull() ? QDateTime() : v.toDateTime();
}
QByteArray Field::asBytes() const
{
    Variant v = value();
    if (v.isNull())
        return {};
    return v.isString() ? v.toString().toUtf8() : v.toBytes();
}

QString Field::displayText() const
{
    return formatDisplayValue(def_.type, value(), displayFormat_);
}

FieldSettings Field::settings() const
{
    return {def_.name,      def_.required, def_.readOnly, visible_, displayLabel_,
            displayFormat_, displayWidth_, tag_,          onChange_};
}

void Field::applySettings(const FieldSettings &s)
{
    def_.required = s.required;
    def_.readOnly = s.readOnly;
    visible_ = s.visible;
    displayLabel_ = s.displayLabel;
    displayFormat_ = s.displayFormat;
    displayWidth_ = s.displayWidth;
    tag_ = s.tag;
    onChange_ = s.onChange;
}

int Field::defaultDisplayWidth() const
{
    switch (def_.type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::FixedChar: return std::clamp(def_.size, 1, 64);
    case FieldType::Guid: return 38;
    case FieldType::Boolean: return 5;
    case FieldType::Date: return 10;
    case FieldType::Time: return 8;
    case FieldType::DateTime: return 19;
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::Graphic: return 10;
    default: return 10;
    }
}

} // namespace vk
