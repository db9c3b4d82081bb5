// Fields found by name once per field list (see FieldsByName.h).
#include "windowparts/FieldsByName.h"

#include "dataset/DataSet.h"

#include <QHash>

#include <array>

vk::Field *FieldByName(const vk::DataSet &ds, const QString &name)
{
    struct Found {
        quint64 generation = 0;
        QString name;
        vk::Field *field = nullptr;
    };
    // One place per name and field list: a line's dozen names are each one compare away, where a
    // scan of the kept names compared several.
    constexpr size_t kSlots = 64;
    thread_local std::array<Found, kSlots> found;
    const quint64 generation = ds.fieldsGeneration();
    Found &slot = found[(qHash(name) ^ size_t(generation * 0x9E3779B97F4A7C15ull >> 32)) % kSlots];
    if (slot.field && slot.generation == generation && slot.name == name)
        return slot.field;
    vk::Field *field = ds.findField(name);
    if (field) // a missing name is asked again: the caller reports it
        slot = Found{generation, name, field};
    return field;
}
