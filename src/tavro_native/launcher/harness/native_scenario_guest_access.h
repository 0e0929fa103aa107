#pragma once

// What the scenario bootstrap needs of the running title: little-endian reads of guest memory and
// synchronous guest function calls. The guest process provides them in a run; tests drive the
// bootstrap through fakes.

#include <cstdint>
#include <span>
#include <string>

namespace TavroNativeGame {

class NativeA32Process;

class NativeScenarioGuestAccess {
public:
    virtual ~NativeScenarioGuestAccess() = default;
    // false when the address cannot be read.
    virtual bool Read8(std::uint32_t address, std::uint8_t* value) = 0;
    virtual bool Read16(std::uint32_t address, std::uint16_t* value) = 0;
    virtual bool Read32(std::uint32_t address, std::uint32_t* value) = 0;
    // Runs a guest function with up to four arguments until it returns to `return_address`, within
    // the block budget and host-transition limit; r0 goes to `*result`. false with the reason in
    // `*error` when the call fails.
    virtual bool Call(std::uint32_t function, std::span<const std::uint32_t> arguments,
                      std::uint32_t return_address, std::uint32_t block_budget, std::uint32_t host_transition_limit,
                      std::uint32_t* result, std::string* error) = 0;
};

// The guest process as the bootstrap sees it; the process must outlive the object.
class NativeScenarioProcessAccess final : public NativeScenarioGuestAccess {
public:
    explicit NativeScenarioProcessAccess(NativeA32Process& process) : process_(process) {}

    bool Read8(std::uint32_t address, std::uint8_t* value) override;
    bool Read16(std::uint32_t address, std::uint16_t* value) override;
    bool Read32(std::uint32_t address, std::uint32_t* value) override;
    bool Call(std::uint32_t function, std::span<const std::uint32_t> arguments, std::uint32_t return_address,
              std::uint32_t block_budget, std::uint32_t host_transition_limit, std::uint32_t* result,
              std::string* error) override;

private:
    NativeA32Process& process_;
};

}  // namespace TavroNativeGame
