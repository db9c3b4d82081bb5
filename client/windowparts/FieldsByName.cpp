// Fields found by name once per field list (see FieldsByName.h).
#include "windowparts/FieldsByName.h"

#include "dataset/DataSet.h"

#include <array>

vk::Field *FieldByName(const vk::DataSet &ds, const QString &name)
{
    struct Found {
        quint64 generation = 0;
        QString name;
        vk::Field *field = nullptr;
    };
    constexpr size_t kKept = 16;
    thread_local std::array<Found, kKept> found;
    thread_local size_t next = 0;
    const quint64 generation = ds.fieldsGeneration();
    for (const Found &f : found)
        if (f.field && f.generation == generation && f.name == name)
            return f.field;
    vk::Field *field = ds.findField(name);
    if (field) // a missing name is asked again: the caller reports it
        found[next++ % kKept] = Found{generation, name, field};
    return field;
}
