/*
 * Gives the abstract packet sink its out-of-line virtual destructor.
 */
#include "tavro_native/pica/tavro_pica_packet_sink.h"

namespace TavroNativeGame {

TavroPicaPacketSink::~TavroPicaPacketSink() = default;

}  // namespace TavroNativeGame
