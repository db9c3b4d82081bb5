// The pick of one record from a module's list, for lookup and parameter
// fields (F7).
#pragma once

#include "dataset/Variant.h"

#include <QString>

class IKQW;

// Opens the module's list as a modal picker (mode 5). Module is a class id
// (at most 6 characters) or a module number; Fields the ";"-separated key
// fields; Current the value to position on (with a single key field). The
// value of the first key field in the picked row, or Null when cancelled or
// when the module is unknown.
vk::Variant PickFromModuleList(IKQW &proxy, const QString &module, const QString &fields, const QString &current);
