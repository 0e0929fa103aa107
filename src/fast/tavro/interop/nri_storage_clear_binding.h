#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Tavro {

class NriInteropContext;

// Fills storage images with one 32-bit unsigned value through the kit's storage clear, which needs the
// image's storage view bound in a descriptor set: one layout, one pool of 128 sets, one set per image.
// Images past the 128th fail; their callers clear some other way. Used only on the recording thread.
class NriStorageClearBinding {
public:
    NriStorageClearBinding();
    ~NriStorageClearBinding();
    NriStorageClearBinding(const NriStorageClearBinding&) = delete;
    NriStorageClearBinding& operator=(const NriStorageClearBinding&) = delete;

    bool Initialize(NriInteropContext& context);
    void Shutdown();
    // Records the clear on the kit command buffer of `frameIndex`; the image must be wrapped by the context
    // and in its storage layout when the clear runs.
    bool ClearUint32(std::uint32_t frameIndex, VkImage_T* image, std::uint32_t value);
    bool Available() const;
    const std::string& UnavailableReason() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
