// The "GraphicsPresets" block of the configuration file: the user's own presets.

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_preset_library.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_graphics_presets {

// A block read and written back must read again to the same presets, in the same order.
TAVRO_FUZZ_TARGET(graphics_presets) {
    const nlohmann::json block = nlohmann::json::parse(data, data + size, nullptr, false);
    if (block.is_discarded()) return;
    using Fast::Tavro::GraphicsPresetLibrary;
    std::vector<std::string> warnings;
    const GraphicsPresetLibrary library = GraphicsPresetLibrary::Deserialize(block, &warnings);
    if (!library.readOnlyReason.empty() && (!library.presets.empty() || !library.preserved.empty())) std::abort();
    const nlohmann::json written = library.Serialize();
    const GraphicsPresetLibrary again = GraphicsPresetLibrary::Deserialize(written, nullptr);
    if (again.presets.size() != library.presets.size() || again.preserved.size() != library.preserved.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < library.presets.size(); ++i) {
        if (again.presets[i].name != library.presets[i].name) std::abort();
    }
    // A hand-made preset may first be read under another preset's rules (a missing "Preset" reads
    // as Authentic); once written by the library, a block reads back to itself.
    const nlohmann::json rewritten = again.Serialize();
    if (GraphicsPresetLibrary::Deserialize(rewritten, nullptr).Serialize() != rewritten) std::abort();
}

}  // namespace tavro_fuzz_graphics_presets
