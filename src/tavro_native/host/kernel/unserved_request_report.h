#pragma once

// The standard-error line of a request the host services could not serve.

#include <cstdint>
#include <string>

#include "tavro_native/host/native_a32_ctr_host_config.h"

namespace TavroNativeGame {

// "CORVANE_HOST_REQUEST_UNSERVED svc=0x.. pc=0x.. thread=N", then, when an event was recorded,
// " request=\"...\" detail=0x..". No newline.
std::string FormatUnservedRequestReport(std::uint32_t svc, std::uint32_t pc, std::uint32_t thread,
                                        const NativeA32CtrSvcEvent* last_event);

}  // namespace TavroNativeGame
