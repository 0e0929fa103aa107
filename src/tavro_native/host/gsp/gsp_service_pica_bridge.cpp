// The GSP service's bridges to the PICA front end, or to the alternative backend when no front end
// is configured.

#include <algorithm>

#include "tavro_native/host/host_failure.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace TavroNativeGame {
namespace {

// Used by the three bridges below when neither a front end nor a backend is configured.
constexpr const char* kNoPicaBackend = "no PICA backend is configured";

}  // namespace

// The front end takes precedence when both are configured. Empty masks select its unmasked write,
// while the backend receives the empty span and has to tell the two cases apart itself.
bool NativeA32CtrHostServices::WritePicaHardwareRegisters(std::uint32_t base, std::span<const std::uint32_t> values,
                                                          std::span<const std::uint32_t> masks,
                                                          std::string* error) {
    if (config_.pica_frontend != nullptr) {
        return masks.empty() ? config_.pica_frontend->WriteHardwareRegisters(base, values, error)
                             : config_.pica_frontend->WriteHardwareRegistersWithMask(base, values, masks, error);
    }
    if (config_.pica_backend != nullptr) {
        return config_.pica_backend->WriteHardwareRegisters(base, values, masks, error);
    }
    return FailWith(error, kNoPicaBackend);
}

// The result is reset before the call, so flags that the callee leaves alone read as false and the
// caller then does the CPU work and raises the completion itself.
bool NativeA32CtrHostServices::SubmitPicaGspCommand(const TavroGspCommandPacket& packet,
                                                    std::span<const std::uint32_t> list,
                                                    NativeA32CtrPicaSubmissionResult* result, std::string* error) {
    if (result == nullptr) {
        return FailWith(error, "PICA submission result is null");
    }
    *result = {};
    if (config_.pica_frontend != nullptr) {
        return config_.pica_frontend->SubmitGspCommand(packet, list, error, &result->transfer_queued,
                                                       &result->fill_queued, &result->transfer_satisfied);
    }
    if (config_.pica_backend != nullptr) {
        // The backend receives the whole first word as its command id, not just packet.Id(). The
        // span views words 1 to 7 of the packet without copying them, so it is valid only as long
        // as the packet.
        const std::span<const std::uint32_t, 7> words(packet.words.data() + 1, 7);
        return config_.pica_backend->SubmitGspCommand(packet.words[0], words, list, result, error);
    }
    return FailWith(error, kNoPicaBackend);
}

// Replaces the contents of the destination vector, so ids left from an earlier call cannot be
// relayed again. The order of the pending ids is preserved.
bool NativeA32CtrHostServices::TakePicaPendingInterrupts(std::vector<std::uint8_t>* interrupts, std::string* error) {
    if (interrupts == nullptr) {
        return FailWith(error, "PICA interrupt destination is null");
    }
    interrupts->clear();
    if (config_.pica_frontend != nullptr) {
        const std::vector<TavroPicaInterruptId> pending = config_.pica_frontend->TakePendingInterrupts();
        interrupts->reserve(pending.size());
        // The front end returns enum values, while the guest's ring holds bytes, hence the
        // conversion. The backend already delivers bytes.
        std::transform(pending.begin(), pending.end(), std::back_inserter(*interrupts),
                       [](TavroPicaInterruptId id) { return static_cast<std::uint8_t>(id); });
        return true;
    }
    if (config_.pica_backend != nullptr) {
        return config_.pica_backend->TakePendingInterrupts(interrupts, error);
    }
    return FailWith(error, kNoPicaBackend);
}

}  // namespace TavroNativeGame
