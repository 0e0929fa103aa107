#include "tavro_native/guest/native_a32_host_services.h"

namespace TavroNativeGame {

NativeA32HostServices::~NativeA32HostServices() = default;

NativeA32HostResult NativeA32HostServices::HandleFallback(tavro::recomp::a32::FallbackReason, std::uint32_t,
                                                          const tavro::recomp::a32::PackedOp&,
                                                          tavro::recomp::a32::GuestState&, NativeA32Memory&) {
    NativeA32HostResult result;
    result.action = kHostActionFault;
    result.error = "unhandled native A32 fallback";
    return result;
}

bool NativeA32HostServices::CompleteSynchronousWait(std::uint32_t, const NativeA32HostResult&,
                                                    tavro::recomp::a32::GuestState&, NativeA32Memory&,
                                                    NativeA32HostContext&, std::string*) {
    return false;
}

void NativeA32HostServices::AbandonSynchronousWait(std::uint32_t, const NativeA32HostResult&, NativeA32HostContext&) {}

}  // namespace TavroNativeGame
