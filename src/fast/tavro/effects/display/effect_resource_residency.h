#pragma once

#include <cstdint>

#include "fast/tavro/effects/graph/effect_resource.h"
#include "fast/tavro/effects/portable/extension_resource_identity.h"

// Where each effect resource physically lives, and which transient images may share memory.
namespace Fast::Tavro {

enum class EffectResourceResidency : std::uint8_t {
    Semantic = 0,          // not an image: a semantic object
    ExternalImage = 1,     // imported from outside the graph
    NativeAttachment = 2,  // written by the PICA draws themselves
    TransientImage = 3,    // owned by the graph for the frame; may alias
    TemporalHistory = 4,   // must survive the frame
};

// Resources of different classes never share memory.
enum class EffectTransientStorage : std::uint8_t {
    None = 0,
    ScreenImage = 1,
    DepthPyramid = 2,
    ShadowMap = 3,
};

// None and any value above it: Semantic, no storage.
EffectResourceResidency ClassifyEffectResourceResidency(EffectResource resource);
EffectTransientStorage ClassifyEffectTransientStorage(EffectResource resource);

// A storage class in the portable layer: {TAVROSTC, class, 1}; all zero for None.
inline constexpr std::uint64_t kTavroTransientStorageSpace = Renderer::ExtensionNamespaceWord("TAVROSTC");
static_assert(kTavroTransientStorageSpace == 0x544156524F535443ull);
inline constexpr std::uint32_t kTavroTransientStorageVersion = 1;

struct EffectTransientStorageIdentity {
    std::uint64_t space = 0;
    std::uint64_t storage_class = 0;
    std::uint32_t version = 0;
};

EffectTransientStorageIdentity BuildTavroTransientStorageIdentity(EffectTransientStorage storage);
// The class of a storage identity built above; None for any other.
EffectTransientStorage ResolveTavroTransientStorageIdentity(std::uint64_t space, std::uint64_t storage_class,
                                                            std::uint32_t version);

}  // namespace Fast::Tavro
