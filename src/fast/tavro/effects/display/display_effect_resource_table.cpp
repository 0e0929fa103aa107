#include "fast/tavro/effects/display/display_effect_resource_table.h"

namespace Fast::Tavro {
namespace {

using R = EffectResource;

std::size_t Index(EffectResource resource) { return static_cast<std::size_t>(resource); }

bool InTable(EffectResource resource) { return Index(resource) < kEffectResourceCount; }

std::uint64_t Bit(EffectResource resource) { return std::uint64_t{1} << Index(resource); }

EffectResourceBinding Unbound(EffectResource resource) {
    EffectResourceBinding binding;
    binding.resource = resource;
    return binding;
}

}  // namespace

bool EffectResourceBinding::Bound() const {
    switch (kind) {
    case EffectResourceBindingKind::Semantic:
        return handle != 0;
    case EffectResourceBindingKind::Image:
        return image != 0 && view != 0 && width != 0 && height != 0 && format != 0;
    default:
        return false;
    }
}

bool IsEffectColorResource(EffectResource resource) {
    switch (resource) {
    case R::DisplayColor:
    case R::ReflectionOutput:
    case R::LinearWorkingColor:
    case R::SceneCompositeOutput:
    case R::TemporalAaOutput:
    case R::UpscaledOutput:
    case R::SmaaOutput:
    case R::SceneTargetColor:
        return true;
    default:
        return false;
    }
}

bool EffectResourceReadSet::Declares(EffectResource resource) const {
    return InTable(resource) && (validation.declared_mask & Bit(resource)) != 0;
}

const EffectResourceBinding* EffectResourceReadSet::Find(EffectResource resource) const {
    return Declares(resource) ? bindings[Index(resource)] : nullptr;
}

const EffectResourceBinding* EffectResourceReadSet::FindFirstColorRead(std::span<const EffectResourceUse> uses) const {
    for (const auto& use : uses) {
        if (EffectAccessReads(use.access) && IsEffectColorResource(use.resource)) {
            return Find(use.resource);
        }
    }
    return nullptr;
}

DisplayEffectResourceTable::DisplayEffectResourceTable() { Clear(); }

bool DisplayEffectResourceTable::BindImage(EffectResource resource, std::uint64_t image, std::uint64_t view,
                                           std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                           std::uint64_t generation, SceneColorEncoding encoding) {
    if (!InTable(resource) || image == 0 || view == 0 || width == 0 || height == 0 || format == 0) {
        return false;
    }
    // An image without colour carries no encoding at all, not an unknown one.
    const bool encoding_fits = IsEffectColorResource(resource) ? KnownSceneColorEncoding(encoding)
                                                               : encoding == SceneColorEncoding{};
    if (!encoding_fits) {
        return false;
    }
    auto& entry = bindings_[Index(resource)];
    entry = Unbound(resource);
    entry.kind = EffectResourceBindingKind::Image;
    entry.handle = image;
    entry.generation = generation;
    entry.image = image;
    entry.view = view;
    entry.width = width;
    entry.height = height;
    entry.format = format;
    entry.is_image = true;
    entry.encoding = encoding;

    auto& mirror = portable_[Index(resource)];
    mirror = {};
    mirror.identity = BuildTavroEffectResourceIdentity(resource);
    mirror.kind = 1;
    mirror.object_space = Renderer::kExtensionImageObjectSpace;
    mirror.object = image;
    mirror.object_version = 1;
    mirror.generation = generation;
    mirror.width = width;
    mirror.height = height;
    mirror.format = format;
    mirror.is_image = true;
    return true;
}

bool DisplayEffectResourceTable::BindSemantic(EffectResource resource, std::uint64_t handle,
                                              std::uint64_t generation) {
    if (!InTable(resource) || handle == 0) {
        return false;
    }
    auto& entry = bindings_[Index(resource)];
    entry = Unbound(resource);
    entry.kind = EffectResourceBindingKind::Semantic;
    entry.handle = handle;
    entry.generation = generation;

    auto& mirror = portable_[Index(resource)];
    mirror = {};
    mirror.identity = BuildTavroEffectResourceIdentity(resource);
    mirror.kind = 2;
    mirror.object_space = Renderer::kExtensionSemanticObjectSpace;
    mirror.object = handle;
    mirror.object_version = 1;
    mirror.generation = generation;
    return true;
}

bool DisplayEffectResourceTable::BindSemanticObject(EffectResource resource, const void* object, std::uint32_t size,
                                                    std::uint64_t generation) {
    if (object == nullptr || size == 0 ||
        !BindSemantic(resource, reinterpret_cast<std::uintptr_t>(object), generation)) {
        return false;
    }
    auto& entry = bindings_[Index(resource)];
    entry.object = object;
    entry.object_size = size;
    return true;
}

void DisplayEffectResourceTable::Unbind(EffectResource resource) {
    if (!InTable(resource)) {
        return;
    }
    bindings_[Index(resource)] = Unbound(resource);
    portable_[Index(resource)] = {};
}

void DisplayEffectResourceTable::Clear() {
    for (std::uint8_t value = 0; value < kEffectResourceCount; ++value) {
        Unbind(static_cast<EffectResource>(value));
    }
}

const EffectResourceBinding* DisplayEffectResourceTable::Find(EffectResource resource) const {
    if (!InTable(resource) || !bindings_[Index(resource)].Bound()) {
        return nullptr;
    }
    return &bindings_[Index(resource)];
}

std::uint64_t DisplayEffectResourceTable::BoundCount() const { return PortableBindings().BoundCount(); }

Renderer::ExtensionResourceBindingTableView DisplayEffectResourceTable::PortableBindings() const {
    return Renderer::ExtensionResourceBindingTableView(portable_);
}

EffectResourceBindingValidation DisplayEffectResourceTable::ValidateReads(
    std::span<const EffectResourceUse> uses) const {
    EffectResourceBindingValidation validation;
    const auto view = PortableBindings();
    std::array<Renderer::ExtensionResourceUse, kEffectResourceCount> batch{};
    std::size_t batch_size = 0;
    auto flush = [&] {
        const auto counts = view.ValidateReads(std::span(batch.data(), batch_size));
        validation.declared_reads += counts.declared;
        validation.resolved_reads += counts.resolved;
        validation.missing_reads += counts.missing;
        batch_size = 0;
    };
    for (const auto& use : uses) {
        if (!EffectAccessReads(use.access) || !InTable(use.resource)) {
            continue;
        }
        const auto identity = BuildTavroEffectResourceIdentity(use.resource);
        validation.declared_mask |= Bit(use.resource);
        if (view.Find(identity) != nullptr) {
            validation.resolved_mask |= Bit(use.resource);
        } else {
            validation.missing_mask |= Bit(use.resource);
        }
        batch[batch_size++] = {identity, Renderer::ExtensionResourceAccess::Read};
        if (batch_size == batch.size()) {
            flush();
        }
    }
    flush();
    return validation;
}

EffectResourceReadSet DisplayEffectResourceTable::ResolveReads(std::span<const EffectResourceUse> uses) const {
    EffectResourceReadSet set;
    set.validation = ValidateReads(uses);
    for (const auto& use : uses) {
        if (EffectAccessReads(use.access) && InTable(use.resource)) {
            set.bindings[Index(use.resource)] = Find(use.resource);
        }
    }
    return set;
}

}  // namespace Fast::Tavro
