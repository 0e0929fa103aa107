#pragma once

// The "fs:USER" service: the title's RomFS as one file session, and its save data as an archive over
// one host directory whose files are created, opened and deleted in place.

#include <cstdint>
#include <optional>
#include <string>

#include "tavro_native/host/fs_service_host.h"

namespace TavroNativeGame {

NativeA32HostResult HandleFsRequest(NativeA32CtrFsHost& host, tavro::recomp::a32::GuestState& state,
                                    NativeA32Memory& memory, const std::optional<std::string>& session_type,
                                    std::uint32_t command_buffer, NativeA32CtrFsEvent event);

}  // namespace TavroNativeGame
