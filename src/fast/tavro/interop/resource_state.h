#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace Fast::Tavro {

// The access an image is in or is going to. Values above Present are invalid.
enum class ResourceAccess : std::uint8_t {
    Undefined = 0,
    ColorAttachment = 1,
    DepthStencilAttachment = 2,
    ShaderRead = 3,
    ComputeStorage = 4,
    CopySource = 5,
    CopyDestination = 6,
    StorageClear = 7,
    ShaderStorage = 8,
    Present = 9,
};

struct ResourceState {
    ResourceAccess access = ResourceAccess::Undefined;
    std::uint32_t reserved = 0;

    friend bool operator==(const ResourceState&, const ResourceState&) = default;
};

struct ResourceTransition {
    std::uint64_t key = 0;  // the VkImage handle value
    ResourceState before;
    ResourceState after;

    // False when the states already match and no barrier is required.
    bool Needed() const { return before != after; }
};

// The last known state of each image an owner has transitioned; knows nothing about GPU objects.
class ResourceStateTracker {
public:
    // Before is Undefined for a key that is not tracked; the tracker does not change.
    ResourceTransition PlanTransition(std::uint64_t key, ResourceState target) const;
    // Stores the after state; the before state is not checked.
    void Commit(const ResourceTransition& transition);
    ResourceTransition Transition(std::uint64_t key, ResourceState target);
    std::optional<ResourceState> Find(std::uint64_t key) const;
    void Forget(std::uint64_t key);
    void Clear();

private:
    std::unordered_map<std::uint64_t, ResourceState> states_;
};

}  // namespace Fast::Tavro
