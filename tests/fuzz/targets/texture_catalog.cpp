// Guest texture data as the settings pages see it: the decoded pixels the catalogue preview paints,
// and the identities the renderer reports to the catalogue.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <imgui.h>

#include "fast/tavro/settings/texture_catalog_runtime.h"
#include "fast/tavro/settings/window/texture_catalog_viewer.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_texture_catalog {

namespace {

template <typename T>
T Take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    const std::size_t n = std::min(size, sizeof(T));
    if (n == 0) return value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

// One context of its own, so other targets' ImGui state is left as it was.
ImGuiContext* PreviewContext() {
    static ImGuiContext* context = [] {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGuiContext* created = ImGui::CreateContext();
        // Creating a context leaves another current one current: set this one up, not that.
        ImGui::SetCurrentContext(created);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::SetCurrentContext(previous);
        return created;
    }();
    return context;
}

}  // namespace

// Width, height and the box as the first bytes, the pixels after them: never a read past the bytes.
TAVRO_FUZZ_TARGET(texture_pixel_preview) {
    const std::uint32_t width = Take<std::uint16_t>(data, size);
    const std::uint32_t height = Take<std::uint16_t>(data, size);
    const float maxWidth = static_cast<float>(Take<std::uint8_t>(data, size)) * 2.0f;
    const float maxHeight = static_cast<float>(Take<std::uint8_t>(data, size)) * 2.0f;
    // A copy of exactly the rest, so a read past it is caught.
    const std::vector<std::uint8_t> rgba(data, data + size);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(PreviewContext());
    ImGui::NewFrame();
    ImGui::Begin("Preview");
    Fast::Tavro::DrawTexturePixelPreview(rgba, width, height, maxWidth, maxHeight);
    ImGui::End();
    ImGui::EndFrame();
    ImGui::SetCurrentContext(previous);
}

// Observations, associations and selection steps from the bytes; the catalogue stays consistent.
TAVRO_FUZZ_TARGET(texture_catalog_observations) {
    using namespace Fast::Tavro;
    TextureCatalogRuntime& catalog = TextureCatalogRuntime::Instance();
    catalog.Clear();
    TextureCatalogSelectionState state;
    std::uint64_t observed = 0;
    while (size > 0) {
        const std::uint8_t op = Take<std::uint8_t>(data, size);
        const std::uint64_t hash = Take<std::uint8_t>(data, size);  // few hashes, so identities repeat
        const std::uint16_t width = Take<std::uint8_t>(data, size) & 3;
        const std::uint16_t height = Take<std::uint8_t>(data, size) & 3;
        const std::uint8_t format = Take<std::uint8_t>(data, size) & 1;
        switch (op % 4) {
        case 0:
            catalog.Observe(hash, static_cast<std::uint32_t>(size), width, height, format);
            ++observed;
            break;
        case 1: catalog.AssociateMaterial(hash, width, height, format, hash * 3, (op & 0x10) != 0); break;
        case 2: {
            const std::vector<TextureCatalogEntry> sorted =
                SortTextureCatalogEntries(catalog.Snapshot(), static_cast<TextureCatalogSortMode>(op >> 4), {});
            const std::uint64_t preferred[] = {hash};
            const auto resolved = ResolveTextureCatalogSelection(state, sorted, preferred);
            if (resolved.has_value() == sorted.empty()) std::abort();
            break;
        }
        default: {
            const std::vector<TextureCatalogEntry> entries = catalog.Snapshot();
            const auto moved = MoveTextureCatalogSelection(state, entries, static_cast<std::int8_t>(op));
            if (moved.has_value() == entries.empty()) std::abort();
            if (moved && !IsTextureCatalogEntrySelected(state, *moved)) std::abort();
            break;
        }
        }
    }
    std::uint64_t total = 0;
    for (const TextureCatalogEntry& entry : catalog.Snapshot()) {
        total += entry.observations;
        if (entry.hasRaziziHash && entry.raziziHash != entry.hash * 3) std::abort();
    }
    if (total != observed) std::abort();
    catalog.Clear();
}

}  // namespace tavro_fuzz_texture_catalog
