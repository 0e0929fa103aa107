#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fast/tavro/effects/display/extension_resource_binding.h"
#include "fast/tavro/effects/graph/effect_resource.h"
#include "fast/tavro/interop/scene_color_encoding.h"

// The concrete images and semantic values behind the effect resources of one display graph execution,
// and the reads of a pass resolved against them. Fixed-size values: nothing here allocates.
namespace Fast::Tavro {

enum class EffectResourceBindingKind : std::uint8_t {
    None = 0,
    Image = 1,
    Semantic = 2,
};

struct EffectResourceBinding {
    EffectResource resource = EffectResource::None;
    EffectResourceBindingKind kind = EffectResourceBindingKind::None;
    std::uint64_t handle = 0;
    std::uint64_t generation = 0;
    const void* object = nullptr;
    std::uint32_t object_size = 0;
    std::uint64_t image = 0;
    std::uint64_t view = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;  // VkFormat number
    bool is_image = false;
    SceneColorEncoding encoding{};  // 0 for every image without colour

    bool Bound() const;
};

// True for the resources that must be bound with a known colour encoding.
bool IsEffectColorResource(EffectResource resource);

struct EffectResourceBindingValidation {
    std::uint64_t declared_mask = 0;
    std::uint64_t resolved_mask = 0;
    std::uint64_t missing_mask = 0;
    std::uint32_t declared_reads = 0;
    std::uint32_t resolved_reads = 0;
    std::uint32_t missing_reads = 0;
};

// The bindings of a pass's declared reads; its pointers are valid until the table changes.
struct EffectResourceReadSet {
    EffectResourceBindingValidation validation;
    std::array<const EffectResourceBinding*, kEffectResourceCount> bindings{};

    bool Declares(EffectResource resource) const;
    const EffectResourceBinding* Find(EffectResource resource) const;
    // The binding of the first colour resource the uses read; null when it is not declared or none is read.
    const EffectResourceBinding* FindFirstColorRead(std::span<const EffectResourceUse> uses) const;
};

class DisplayEffectResourceTable {
public:
    DisplayEffectResourceTable();

    // Refuse (and change nothing) on a missing handle, extent or format, or an encoding that does not
    // suit the resource.
    bool BindImage(EffectResource resource, std::uint64_t image, std::uint64_t view, std::uint32_t width,
                   std::uint32_t height, std::uint32_t format, std::uint64_t generation,
                   SceneColorEncoding encoding);
    bool BindSemantic(EffectResource resource, std::uint64_t handle, std::uint64_t generation);
    bool BindSemanticObject(EffectResource resource, const void* object, std::uint32_t size,
                            std::uint64_t generation);
    void Unbind(EffectResource resource);
    void Clear();

    // The entry when it is bound.
    const EffectResourceBinding* Find(EffectResource resource) const;
    std::uint64_t BoundCount() const;
    Renderer::ExtensionResourceBindingTableView PortableBindings() const;

    EffectResourceBindingValidation ValidateReads(std::span<const EffectResourceUse> uses) const;
    EffectResourceReadSet ResolveReads(std::span<const EffectResourceUse> uses) const;

private:
    std::array<EffectResourceBinding, kEffectResourceCount> bindings_{};
    std::array<Renderer::ExtensionResourceBinding, kEffectResourceCount> portable_{};
};

}  // namespace Fast::Tavro
