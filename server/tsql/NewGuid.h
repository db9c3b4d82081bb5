// NEWID()'s keys: random (version 4) GUIDs in the text form the dialect stores,
// "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}" in upper case.
#pragma once

#include <cstddef>

namespace appserver::tsql {

constexpr std::size_t GuidTextSize = 38;

// Writes a new key's text (no terminating zero). Safe from any thread.
void writeNewGuid(char *out);

} // namespace appserver::tsql
