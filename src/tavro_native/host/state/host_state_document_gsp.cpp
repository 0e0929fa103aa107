// Host state document: the GSP section (GPU right, interrupt event, shared memory, priorities, the
// two screens' framebuffer slots, LCD forced black).

#include <nlohmann/json.hpp>

#include "tavro_native/host/state/host_state_document.h"

namespace TavroNativeGame {

using nlohmann::json;

// Saves the GSP state as kernel-object references, thread and priority values, and a nested record
// for the screens. Each screen holds its framebuffer slots and the number of the buffer shown, and
// array position alone tells which screen or slot a record belongs to. Reading needs the restored
// object table and writes straight into the fresh services, so a rejected document leaves them
// partly filled.
void HostStateDocument::WriteGsp(const Services& services, const CapturedKernelObjects& objects, json& document) {
    const NativeA32CtrGspState& gsp = services.gsp_;
    document["gpu_right_owner"] = objects.Reference(gsp.gpu_right_owner);
    document["gsp_interrupt_event"] = objects.Reference(gsp.gsp_interrupt_event);
    document["gsp_shared_memory"] = objects.Reference(gsp.gsp_shared_memory);
    document["gsp_thread_id"] = gsp.gsp_thread_id;
    document["gsp_priority"] = gsp.gsp_priority;
    document["gsp_priority_with_rights"] = gsp.gsp_priority_with_rights;
    json screens = json::array();
    for (const NativeA32CtrGspScreen& screen : gsp.gsp_screens) {
        json slots = json::array();
        for (const NativeA32CtrFramebufferSlot& slot : screen.slots) {
            // Each inner pair starts with a string, so nlohmann builds a JSON object from the
            // list. An entry that is not such a pair would turn the whole record into an array,
            // and reading by key would fail.
            slots.push_back({{"address_left", slot.framebuffer.address_left},
                             {"address_right", slot.framebuffer.address_right},
                             {"stride", slot.framebuffer.stride},
                             {"format", slot.framebuffer.format},
                             {"configured", slot.configured}});
        }
        screens.push_back({{"slots", std::move(slots)}, {"shown_buffer", screen.shown_buffer}});
    }
    document["gsp_screens"] = std::move(screens);
    document["lcd_force_black"] = gsp.lcd_force_black;
}

void HostStateDocument::ReadGsp(const json& document, Services& fresh, const RestoredKernelObjects& objects) {
    NativeA32CtrGspState& gsp = fresh.gsp_;
    gsp.gpu_right_owner = objects.Resolve(document.at("gpu_right_owner"));
    gsp.gsp_interrupt_event = objects.Resolve(document.at("gsp_interrupt_event"));
    gsp.gsp_shared_memory = objects.Resolve(document.at("gsp_shared_memory"));
    gsp.gsp_thread_id = HostUnsigned<std::uint32_t>(document, "gsp_thread_id");
    gsp.gsp_priority = HostUnsigned<std::uint32_t>(document, "gsp_priority");
    gsp.gsp_priority_with_rights = HostUnsigned<std::uint32_t>(document, "gsp_priority_with_rights");
    // The loops below use fixed bounds of 2, so the sizes of both the screen array and each slot
    // array are checked before indexing.
    const json& screens = HostArrayOfSize(document, "gsp_screens", 2, "GSP screen count is invalid");
    for (std::size_t s = 0; s < 2; ++s) {
        NativeA32CtrGspScreen& screen = gsp.gsp_screens[s];
        const json& slots = HostArrayOfSize(screens[s], "slots", 2, "GSP framebuffer slot count is invalid");
        for (std::size_t i = 0; i < 2; ++i) {
            NativeA32CtrFramebufferSlot& slot = screen.slots[i];
            slot.framebuffer.address_left = HostUnsigned<std::uint32_t>(slots[i], "address_left");
            slot.framebuffer.address_right = HostUnsigned<std::uint32_t>(slots[i], "address_right");
            slot.framebuffer.stride = HostUnsigned<std::uint32_t>(slots[i], "stride");
            slot.framebuffer.format = HostUnsigned<std::uint32_t>(slots[i], "format");
            slot.configured = HostBool(slots[i], "configured");
        }
        screen.shown_buffer = HostUnsigned<std::uint32_t>(screens[s], "shown_buffer");
        // The number must match one of the two slots: 0 and 1 pass, 2 is rejected. Being unsigned,
        // it needs no lower check.
        if (screen.shown_buffer >= 2) {
            RejectHostState("GSP shown framebuffer is invalid");
        }
    }
    gsp.lcd_force_black = HostBool(document, "lcd_force_black");
}

}  // namespace TavroNativeGame
