#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Tavro {

class NriInteropContext;

// Fills storage images with one 32-bit unsigned value through the kit's storage clear, which needs the
// image's storage view bound in a descriptor set: one layout, one pool of sets (128 by default), one set
// per image. With every set taken, a new image takes the set of the image cleared least recently among
// those no frame in flight used (render targets made again and again would exhaust the pool otherwise);
// when every set is in flight the image fails and its caller clears some other way. Used only on the
// recording thread.
class NriStorageClearBinding {
public:
    static constexpr std::uint32_t kDefaultSetCapacity = 128;

    NriStorageClearBinding();
    ~NriStorageClearBinding();
    NriStorageClearBinding(const NriStorageClearBinding&) = delete;
    NriStorageClearBinding& operator=(const NriStorageClearBinding&) = delete;

    bool Initialize(NriInteropContext& context, std::uint32_t setCapacity = kDefaultSetCapacity);
    void Shutdown();
    // Records the clear on the kit command buffer of `frameIndex`; the image must be wrapped by the context
    // and in its storage layout when the clear runs.
    bool ClearUint32(std::uint32_t frameIndex, VkImage_T* image, std::uint32_t value);
    bool Available() const;
    const std::string& UnavailableReason() const;
    // Images holding a set; sets moved to another image since Initialize.
    std::uint64_t BoundImageCount() const;
    std::uint64_t Evictions() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
