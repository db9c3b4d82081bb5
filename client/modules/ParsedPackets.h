// The packets a list window reads its definition from (its operations, its columns), decoded once
// for the same bytes: every opening of a module gets the same cached definition rows.
#pragma once

#include "dataset/Packet.h"
#include "dataset/Variant.h"

// The packet the bytes hold (readPacket's), or an empty one for a value that holds no bytes.
// The last few decodings are kept by their bytes; a packet shares its rows, so a kept one costs
// no copy.
vk::Packet ParsedPacket(const vk::Variant &v);
