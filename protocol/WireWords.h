// Words of the wire protocol that both ends write or read: the client and the
// application server take them from here, so that neither can drift from the
// other.
#pragma once

namespace WireWord {

// A call's request: this prefix, then the call text in hex under the request key.
inline constexpr char Request[] = "VKSERVER:";
// A desktop's goodbye on a data connection, sent as a line of its own.
inline constexpr char Close[] = "RecClosDNA";
// The line on the message connection that has a desktop update itself and close.
inline constexpr char SysUpdate[] = "SYSUPDATE";

// The bill-data reply: the table list, then the var array of the tables' packets.
inline constexpr char TableListOpen[] = "<ReDataTable>";
inline constexpr char TableListClose[] = "</ReDataTable>";
inline constexpr char DataOpen[] = "<ReData>";
inline constexpr char DataClose[] = "</ReData>";

// The elements of a var array: strings and packets, each in hex between its markers.
inline constexpr char VarStringOpen[] = "VarArrayS:";
inline constexpr char VarStringClose[] = "VarArrayS;";
inline constexpr char VarPacketOpen[] = "VarArray:";
inline constexpr char VarPacketClose[] = "VarArray;";

} // namespace WireWord
