/*
 * Forwards the bootstrap's guest memory reads and function calls to the running process, reads
 * through its Memory() and calls through InvokeFunctionWithResult, and hands each success flag
 * back unchanged.
 */
#include "tavro_native/launcher/harness/native_scenario_guest_access.h"

#include "tavro_native/guest/process/native_a32_process.h"

namespace TavroNativeGame {

bool NativeScenarioProcessAccess::Read8(std::uint32_t address, std::uint8_t* value) {
    return process_.Memory().Read8(address, value);
}

bool NativeScenarioProcessAccess::Read16(std::uint32_t address, std::uint16_t* value) {
    return process_.Memory().Read16(address, value);
}

bool NativeScenarioProcessAccess::Read32(std::uint32_t address, std::uint32_t* value) {
    return process_.Memory().Read32(address, value);
}

bool NativeScenarioProcessAccess::Call(std::uint32_t function, std::span<const std::uint32_t> arguments,
                                       std::uint32_t return_address, std::uint32_t block_budget,
                                       std::uint32_t host_transition_limit, std::uint32_t* result,
                                       std::string* error) {
    // The process takes the result and error pointers before the two limits, the other way round
    // from this interface. Both limits are std::uint32_t, so swapping them would still compile.
    return process_.InvokeFunctionWithResult(function, arguments, return_address, result, error, block_budget,
                                             host_transition_limit);
}

}  // namespace TavroNativeGame
