// The override runtime over guest data: the pause-shared texture table and texture objects the
// lifecycle bridge reads when the runtime binds its targets, and the texture payloads handed to
// Transform.

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"
#include "tavro_native/ui/topscreen_texture_overrides.h"

namespace tavro_fuzz_topscreen_texture_override_runtime {

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kInterface = 0x0055B000;
constexpr std::uint32_t kInterfaceSize = 0x2000;

}  // namespace

// Input: a u16 length of an override pack, the pack, then bytes over the interface words from the
// pause-shared table on (0x0055B490), then payloads of one length byte each. Targets only accumulate,
// and a payload is rewritten only to a replacement of the pack.
TAVRO_FUZZ_TARGET(topscreen_texture_override_runtime) {
    if (size < 2) return;
    const std::size_t packSize = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
    TopScreenTextureOverridePack pack;
    if (!pack.LoadBytes({data + 2, packSize}, nullptr)) return;
    std::span<const std::uint8_t> rest(data + 2 + packSize, size - 2 - packSize);

    NativeA32Memory memory;
    NativeA32MemoryRegionConfig config;
    config.name = "interface";
    config.base = kInterface;
    config.size = kInterfaceSize;
    config.writable = true;
    if (!memory.MapRegion(config, nullptr)) std::abort();
    const std::size_t words = std::min<std::size_t>(rest.size(), 0x400);
    memory.WriteBytes(TavroNativeUiLifecycleBridge::kPauseSharedTextureTable, rest.first(words));
    rest = rest.subspan(words);

    // Guest 0x14000000.. is physical 0x20000000..; physical 0x14000000.. is guest 0x08000000...
    const TavroPicaPhysicalMemoryView view(
        {{0x20000000, 0x14000000, 0x01000000}, {0x14000000, 0x08000000, 0x00100000}},
        [](std::uint32_t, std::uint64_t) { return std::span<const std::uint8_t>(); }, {},
        [](std::uint32_t, std::uint64_t) { return true; });
    TavroNativeUiLifecycleBridge bridge(memory);
    TopScreenTextureOverrideRuntime runtime(pack, view);
    runtime.Observe(bridge);
    runtime.Observe(bridge);
    const auto targets = runtime.TargetStats();
    if (runtime.Stats().target_bindings != targets.size() || runtime.Stats().observe_calls != 2) std::abort();
    for (std::size_t i = 1; i < targets.size(); ++i) {
        if (targets[i - 1].physical_address >= targets[i].physical_address) std::abort();
    }
    // Every bound target and a few addresses of its own get one payload each. A selector byte with
    // its top bit set asks for a payload of the target's own size, repeating the next 16 input bytes;
    // otherwise its low bits are the length of the payload that follows.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> addresses{{0, 0}, {0x20000100, 0}};
    for (const auto& target : targets) addresses.emplace_back(target.physical_address, target.byte_count);
    for (const auto& [address, byteCount] : addresses) {
        if (rest.empty()) break;
        const std::uint8_t selector = rest[0];
        rest = rest.subspan(1);
        std::vector<std::uint8_t> payload;
        if ((selector & 0x80) != 0) {
            const std::span<const std::uint8_t> pattern = rest.first(std::min<std::size_t>(16, rest.size()));
            rest = rest.subspan(pattern.size());
            payload.resize(static_cast<std::size_t>(std::min<std::uint64_t>(byteCount, 1u << 20)));
            for (std::size_t i = 0; i < payload.size() && !pattern.empty(); ++i) payload[i] = pattern[i % pattern.size()];
        } else {
            const std::size_t length = std::min<std::size_t>(selector, rest.size());
            payload.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
            rest = rest.subspan(length);
        }
        const std::vector<std::uint8_t> before = payload;
        TavroPicaTextureState state;
        state.physical_address = address;
        runtime.Transform(state, payload);
        if (payload != before) {
            bool replacement = false;
            for (const auto& entry : pack.Entries()) replacement = replacement || entry.payload == payload;
            if (!replacement) std::abort();
        }
    }
    const auto& stats = runtime.Stats();
    if (stats.payload_checks != stats.applied + stats.already_applied + stats.no_match) std::abort();
}

}  // namespace tavro_fuzz_topscreen_texture_override_runtime
