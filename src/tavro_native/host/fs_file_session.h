#pragma once

// Requests on an opened file ("client_session:file:romfs" or "client_session:file:savedata"): read,
// write, size, resize, flush and close. RomFS reads come from the image in place; save files are
// opened, used and closed per request.

#include <cstdint>
#include <optional>
#include <string>

#include "tavro_native/host/fs_service_host.h"

namespace TavroNativeGame {

NativeA32HostResult HandleRomFsRequest(NativeA32CtrFsHost& host, tavro::recomp::a32::GuestState& state,
                                       NativeA32Memory& memory, const std::optional<std::string>& session_type,
                                       std::uint32_t command_buffer, NativeA32CtrFsEvent event);

}  // namespace TavroNativeGame
