// Where the server may listen. The wire protocol carries no login the server could check, so
// whoever reaches the port runs any SQL and reads and writes any file of the store: outside the
// loopback interface the operator has to say that the network is trusted.
#pragma once

#include <string>

namespace appserver {

// True for 127.0.0.0/8, ::1 and an IPv4-mapped loopback address.
bool IsLoopbackAddress(const std::string &address);

} // namespace appserver
