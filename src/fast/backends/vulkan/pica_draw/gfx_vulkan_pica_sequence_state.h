#pragma once

#include <cstdint>
#include <unordered_map>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/tavro/grass/native_pica_grass_hooks.h"
#include "fast/tavro/shadows/pica_gi_instance.h"
#include "fast/tavro/shadows/pica_shadow_caster_builder.h"
#include "fast/tavro/shadows/pica_shadow_caster_records.h"
#include "tavro_native/scene/world_debug_line_set.h"

namespace Fast {

namespace Tavro {
struct NriDirectionalShadowHistorySnapshot;
struct ToonSurfaceParameters;
}  // namespace Tavro

// The consumers of prepared draws this frame.
struct GfxRenderingAPIVulkan::NativePicaSequenceConsumers {
    bool directionalShadows = false;
    bool pointShadows = false;
    bool grass = false;
};

// The frame's switches the pre-UI steps read.
struct GfxRenderingAPIVulkan::NativePicaSequenceSwitches {
    bool effectsDisabled = true;
    bool temporalHistory = false;
    bool preUiSceneCommit = false;
    bool preUiComposition = false;
    bool sceneBeforeUiSnapshot = false;
};

// What the grass hook asks of the grass pass, for tests to stand a double in.
struct NativePicaGrassPassCalls {
    bool (*prepare)(const Tavro::ToonSurfaceParameters& toon,
                    const Tavro::NriDirectionalShadowHistorySnapshot& shadowHistory) = nullptr;
    bool (*drawPrepared)() = nullptr;
};

// The later subsystems' functions the sequence calls, in one place so that tests can stand doubles
// in for them.
struct GfxRenderingAPIVulkan::NativePicaSequenceHooks {
    decltype(&Renderer3ds::BuildPicaShadowCaster) buildShadowCaster = &Renderer3ds::BuildPicaShadowCaster;
    decltype(&Tavro::HashAlphaCasterMaterial) hashAlphaCasterMaterial = &Tavro::HashAlphaCasterMaterial;
    decltype(&PublishNativePicaGrassSurface) publishGrassSurface = &PublishNativePicaGrassSurface;
    // Null: the backend's own directional shadow hook.
    bool (*renderDirectionalShadowMap)(NativePicaRenderTarget&, const Tavro::GraphicsSettings&,
                                       const Renderer3ds::PicaCompositionStageAnchor&) = nullptr;
    // Null: the backend's own point shadow hook.
    bool (*renderPointShadowMaps)(NativePicaRenderTarget&, const Tavro::GraphicsSettings&,
                                  const Renderer3ds::PicaCompositionStageAnchor&) = nullptr;
    // Null: the backend's own grass hook.
    bool (*renderInteractiveGrass)(NativePicaRenderTarget&, const Tavro::GraphicsSettings&, std::uint8_t) = nullptr;
    // Null: the backend's own grass pass behind the grass hook.
    const NativePicaGrassPassCalls* grassPass = nullptr;
    std::shared_ptr<const Tavro::WorldDebugLineSet> (*latestWorldDebugLines)() = nullptr;  // null: the runtime's
    const NativePicaSequenceConsumers* consumers = nullptr;  // null: as the frame's effect graph says
    const NativePicaSequenceSwitches* switches = nullptr;    // null: as the frame's features say
    const bool* ownedDraws = nullptr;                        // null: as the pipeline bridge says
};

// The composition sequence's state: each published draw's position, the grass surfaces and shadow
// casters of prepared draws, the caster anchors kept across frames and the hooks tests replace.
class VulkanPicaSequenceState {
public:
    using NativePicaSequenceHooks = GfxRenderingAPIVulkan::NativePicaSequenceHooks;

    struct NativePicaShadowCasterAnchorEntry {
        Renderer3ds::PicaShadowCasterAnchor anchor;
        std::uint64_t lastUseFrame = 0;
        std::uint64_t lastDrawIdentity = 0;
        bool conflict = false;  // never cleared
    };

    std::unordered_map<std::uint64_t, std::uint64_t> mPicaSequencePositions;
    std::unordered_map<std::uint64_t, std::uint32_t> mPicaSequenceGrassSurfaces;
    std::uint64_t mPicaSequenceGrassUnordered = 0;  // draws offered to grass without a position; never reset
    std::unordered_map<std::uint64_t, Renderer3ds::VirtualShadowCaster> mPicaSequenceShadowCasters;
    std::unordered_map<std::uint64_t, NativePicaShadowCasterAnchorEntry> mPicaShadowCasterAnchors;
    std::uint64_t mPicaShadowCasterAnchorNextPrune = 0;
    NativePicaSequenceHooks mPicaSequenceHooks;
};

}  // namespace Fast
