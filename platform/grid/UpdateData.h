// The update-data hook of grid columns and data-aware editors: told of a value the user entered
// before it is stored, it may change the value, ask for the entered text to be stored in its
// place, or take the store over (handled: nothing more is stored).
#pragma once

#include "dataset/Variant.h"

#include <QString>

#include <functional>

namespace vk {

struct UpdateData {
    QString text;         // the entered text
    Variant value;        // the entered value; the hook may replace it
    bool useText = false; // store text instead of value
    bool handled = false; // the hook stored or refused it: the control stores nothing
};

using UpdateDataHook = std::function<void(UpdateData &)>;

} // namespace vk
