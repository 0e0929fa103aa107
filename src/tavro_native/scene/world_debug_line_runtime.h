#pragma once

// The process-wide hand-over of the latest world debug lines (light gizmos and the like) from the
// scene environment tools to the renderer. A published set is never changed again, so a reader may
// keep its pointer while the next one is published.

#include <memory>
#include <mutex>

#include "tavro_native/scene/world_debug_line_set.h"

namespace Fast::Tavro {

class WorldDebugLineRuntime {
public:
    static WorldDebugLineRuntime& Instance();

    WorldDebugLineRuntime(const WorldDebugLineRuntime&) = delete;
    WorldDebugLineRuntime& operator=(const WorldDebugLineRuntime&) = delete;

    // A set without lines empties the slot.
    void Publish(WorldDebugLineSet set);
    void Clear();
    // The latest published set, or null.
    std::shared_ptr<const WorldDebugLineSet> Latest() const;

private:
    WorldDebugLineRuntime() = default;

    mutable std::mutex mutex_;
    std::shared_ptr<const WorldDebugLineSet> latest_;
};

}  // namespace Fast::Tavro
