#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Tavro {

struct SceneSurfaceKey {
    std::uint64_t nameSpace = 0;  // the guest draw stream the surface belongs to
    std::uint32_t address = 0;    // guest address of the PICA buffer
    std::uint8_t kind = 0;        // which surface of that buffer, chosen by the publisher

    friend bool operator==(const SceneSurfaceKey&, const SceneSurfaceKey&) = default;
};

struct SceneSurfaceKeyHash {
    std::size_t operator()(const SceneSurfaceKey& key) const {
        std::uint64_t h = key.nameSpace;
        h ^= (h << 6) + (h >> 2) + key.address + 0x9e3779b9u;
        h ^= (h << 6) + (h >> 2) + key.kind + 0x9e3779b9u;
        return static_cast<std::size_t>(h);
    }
};

struct SceneSurface {
    SceneSurfaceKey key;
    VkImage_T* image = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;     // VkFormat
    std::uint64_t generation = 0;  // assigned on publication
    std::uint8_t flag = 0;
    std::uint8_t encoding = 0;     // SceneColorEncoding, 0 for surfaces without colour
};

// Which image is exposed under which key; tells the owner whenever an exposed image stops being
// exposed, so it can drop the image's wrapper and tracked state. One thread, no locks.
class SceneSurfaceRegistry {
public:
    using OwnerCallback = std::function<void(const SceneSurface&)>;

    explicit SceneSurfaceRegistry(OwnerCallback callback);

    // The stored entry; valid until the entry is retired or replaced.
    const SceneSurface& Publish(SceneSurface surface);
    bool Retire(const SceneSurfaceKey& key);
    void Clear();
    // Null when nothing is exposed under the key.
    const SceneSurface* Find(const SceneSurfaceKey& key) const;

private:
    void Notify(const SceneSurface& surface) const;

    std::unordered_map<SceneSurfaceKey, SceneSurface, SceneSurfaceKeyHash> surfaces_;
    OwnerCallback callback_;
    std::uint64_t nextGeneration_ = 1;
};

}  // namespace Fast::Tavro
