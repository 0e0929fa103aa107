#pragma once

// The GSP DMA request: a copy inside guest memory that the service performs itself.

#include <string>

#include "tavro_native/pica/tavro_pica_packet_sink.h"

namespace TavroNativeGame {

class NativeA32Memory;

// Copies word 3 bytes from word 1 to word 2 of the packet. Both ranges are checked before any byte
// is staged; "GSP DMA range is not mapped" when either is not (the destination must be writable).
bool ExecuteGspDma(const TavroGspCommandPacket& packet, NativeA32Memory& memory, std::string* error);

}  // namespace TavroNativeGame
