// The GSP interrupt relay: the ring of interrupt ids in the shared block, the VBlank and PICA
// completion signals the session raises, and the signalling of the guest's interrupt event.

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// Each client thread has its own queue of 0x40 bytes: 12 bytes of header and a ring of 52 one-byte
// ids.
constexpr std::uint32_t kInterruptQueueSize = 0x40;
constexpr std::uint32_t kQueueFirst = 0x00;
constexpr std::uint32_t kQueueCount = 0x01;
constexpr std::uint32_t kQueueOverflow = 0x02;
constexpr std::uint32_t kQueueFlags = 0x03;
constexpr std::uint32_t kQueueTopVBlanksDropped = 0x04;
constexpr std::uint32_t kQueueBottomVBlanksDropped = 0x08;
constexpr std::uint32_t kQueueRing = 0x0C;
constexpr std::uint32_t kRingLength = 52;
// VBlanks stop being queued earlier than other interrupts so that completions always find room.
constexpr std::uint32_t kVBlankQueueLimit = 32;
constexpr std::uint8_t kFlagNoVBlanks = 0x01;

constexpr std::uint8_t kInterruptVBlankTop = static_cast<std::uint8_t>(TavroPicaInterruptId::VBlankTop);
constexpr std::uint8_t kInterruptVBlankBottom = static_cast<std::uint8_t>(TavroPicaInterruptId::VBlankBottom);
constexpr std::uint8_t kLastInterrupt = static_cast<std::uint8_t>(TavroPicaInterruptId::DMA);

}  // namespace

// Appends one id to the ring and signals the guest's event. True does not prove that the id was
// stored: a VBlank the guest has turned off, or an id that finds no room but is noted in the
// header, also returns true.
bool NativeA32CtrHostServices::QueueGspInterrupt(NativeA32Memory& memory, std::uint8_t id) {
    const std::optional<std::uint32_t> block = GspSharedMemoryAddress();
    if (!block.has_value() || gsp_.gsp_interrupt_event == nullptr) {
        return false;
    }
    const std::uint32_t queue = *block + gsp_.gsp_thread_id * kInterruptQueueSize;
    std::uint8_t first = 0;
    std::uint8_t count = 0;
    if (!memory.Read8(queue + kQueueFirst, &first) || !memory.Read8(queue + kQueueCount, &count)) {
        return false;
    }
    if (id == kInterruptVBlankTop || id == kInterruptVBlankBottom) {
        std::uint8_t flags = 0;
        if (!memory.Read8(queue + kQueueFlags, &flags)) {
            return false;
        }
        // The guest has turned VBlanks off, so this one is neither counted as dropped nor
        // signalled.
        if ((flags & kFlagNoVBlanks) != 0) {
            return true;
        }
        // Stopping VBlanks at 32 entries keeps the remaining 20 places of the ring for other
        // interrupts.
        if (count >= kVBlankQueueLimit) {
            const std::uint32_t counter =
                queue + (id == kInterruptVBlankTop ? kQueueTopVBlanksDropped : kQueueBottomVBlanksDropped);
            std::uint32_t dropped = 0;
            return memory.Read32(counter, &dropped) && memory.Write32(counter, dropped + 1);
        }
    } else if (count >= kRingLength) {
        // A full ring sets the overflow byte; the id is not stored and the event is not signalled.
        return memory.Write8(queue + kQueueOverflow, 1);
    }
    // The free place lies count entries after the first and wraps at the end: first 50 with count
    // 5 gives 55 % 52 = 3.
    const std::uint32_t slot = (static_cast<std::uint32_t>(first) + count) % kRingLength;
    // The id goes in before the count grows, so the count does not cover a place that has not been
    // written.
    if (!memory.Write8(queue + kQueueRing + slot, id) ||
        !memory.Write8(queue + kQueueCount, static_cast<std::uint8_t>(count + 1))) {
        return false;
    }
    // The event must be available before the waiters are woken, or they would find nothing to
    // take.
    gsp_.gsp_interrupt_event->available_count = 1;
    WakeSynchronizationWaiters();
    return true;
}

NativeA32CtrVBlankDelivery NativeA32CtrHostServices::SignalVBlank(NativeA32Memory& memory) {
    if (!GspSharedMemoryAddress().has_value() || gsp_.gsp_interrupt_event == nullptr) {
        // The title has not registered and mapped its queue yet: nothing to deliver to.
        ++gsp_.undelivered_vblanks;
        // Updates are still tried, since a mapped block without an event can already hold one.
        // With no block both calls simply succeed.
        return ApplyGspFramebufferUpdate(memory, 0) && ApplyGspFramebufferUpdate(memory, 1)
                   ? NativeA32CtrVBlankDelivery::kNotDelivered
                   : NativeA32CtrVBlankDelivery::kFailed;
    }
    // Each screen's update precedes its interrupt, so a guest woken by it sees the new state. The
    // chain stops at the first failure.
    const bool delivered = ApplyGspFramebufferUpdate(memory, 0) && QueueGspInterrupt(memory, kInterruptVBlankTop) &&
                           ApplyGspFramebufferUpdate(memory, 1) &&
                           QueueGspInterrupt(memory, kInterruptVBlankBottom);
    return delivered ? NativeA32CtrVBlankDelivery::kDelivered : NativeA32CtrVBlankDelivery::kFailed;
}

// Raises one interrupt for the session. The VBlank ids apply their screen's framebuffer update
// first, as SignalVBlank does, and ids above DMA are refused.
bool NativeA32CtrHostServices::SignalPicaInterrupt(NativeA32Memory& memory, TavroPicaInterruptId id) {
    const auto value = static_cast<std::uint8_t>(id);
    if (value > kLastInterrupt) {
        return false;
    }
    if (value == kInterruptVBlankBottom && !ApplyGspFramebufferUpdate(memory, 1)) {
        return false;
    }
    if (value == kInterruptVBlankTop && !ApplyGspFramebufferUpdate(memory, 0)) {
        return false;
    }
    return QueueGspInterrupt(memory, value);
}

}  // namespace TavroNativeGame
