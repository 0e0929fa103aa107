#pragma once

// The "gsp::Gpu" service's records: framebuffer slots per screen, the result of one PICA submission,
// the alternative PICA backend interface, and the service's state.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/pica/tavro_pica_packet_sink.h"

namespace TavroNativeGame {

struct NativeA32CtrKernelObject;

struct NativeA32CtrFramebuffer {
    std::uint32_t address_left = 0;
    std::uint32_t address_right = 0;
    std::uint32_t stride = 0;
    std::uint32_t format = 0;

    bool operator==(const NativeA32CtrFramebuffer&) const = default;
};

struct NativeA32CtrFramebufferSlot {
    NativeA32CtrFramebuffer framebuffer;
    bool configured = false;
};

struct NativeA32CtrGspScreen {
    std::array<NativeA32CtrFramebufferSlot, 2> slots{};
    std::uint32_t shown_buffer = 0;
};

// The seven arguments of one framebuffer change, as the backend receives them.
struct NativeA32CtrGspFramebufferChange {
    std::uint32_t screen = 0;
    std::uint32_t slot = 0;
    std::uint32_t address_left = 0;
    std::uint32_t address_right = 0;
    std::uint32_t stride = 0;
    std::uint32_t format = 0;
    std::uint32_t shown = 0;
};

struct NativeA32CtrPicaSubmissionResult {
    bool transfer_queued = false;     // completion arrives later among the session's PICA interrupts
    bool fill_queued = false;         // the CPU fill still runs, its completion comes later
    bool transfer_satisfied = false;  // no CPU transfer; the completion is raised at once
};

// What the GSP service can use in place of a PICA front end. The session never supplies one.
class NativeA32CtrPicaBackend {
public:
    virtual ~NativeA32CtrPicaBackend();

    virtual bool WriteHardwareRegisters(std::uint32_t base, std::span<const std::uint32_t> values,
                                        std::span<const std::uint32_t> masks, std::string* error) = 0;
    // words: the seven words after the command's first word.
    virtual bool SubmitGspCommand(std::uint32_t command_id, std::span<const std::uint32_t, 7> words,
                                  std::span<const std::uint32_t> list, NativeA32CtrPicaSubmissionResult* result,
                                  std::string* error) = 0;
    virtual bool SetFramebuffer(const NativeA32CtrGspFramebufferChange& change, std::string* error) = 0;
    virtual bool SetLcdForceBlack(bool on, std::string* error) = 0;
    virtual bool TakePendingInterrupts(std::vector<std::uint8_t>* interrupts, std::string* error) = 0;
};

// What one VBlank came to. A title that has not yet registered (and mapped) its interrupt queue has
// nowhere to receive it, which is not a relay failure.
enum class NativeA32CtrVBlankDelivery : std::uint8_t {
    kDelivered = 0,
    kNotDelivered = 1,  // no interrupt queue yet; counted, nothing written
    kFailed = 2,        // the registered queue or a framebuffer update block could not take it
};

struct NativeA32CtrGspState {
    std::shared_ptr<NativeA32CtrKernelObject> gpu_right_owner;      // the client session holding the GPU right
    std::shared_ptr<NativeA32CtrKernelObject> gsp_interrupt_event;  // signalled for every queued interrupt
    std::shared_ptr<NativeA32CtrKernelObject> gsp_shared_memory;    // "shared_memory:gsp", made on registration
    std::uint32_t gsp_thread_id = 0;
    std::uint32_t gsp_priority = 0;
    std::uint32_t gsp_priority_with_rights = 0;
    std::array<NativeA32CtrGspScreen, 2> gsp_screens{};
    bool lcd_force_black = true;
    std::uint64_t undelivered_vblanks = 0;  // VBlanks that found no interrupt queue yet
};

}  // namespace TavroNativeGame
