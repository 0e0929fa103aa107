#pragma once

// The process-wide hand-over of the latest world debug lines (light gizmos and the like) from the
// scene environment tools to the renderer. Not built in this version: nothing is ever published, so
// the latest set is always null.

#include <memory>

#include "tavro_native/scene/world_debug_line_set.h"

namespace Fast::Tavro {

class WorldDebugLineRuntime {
public:
    static WorldDebugLineRuntime& Instance();

    WorldDebugLineRuntime(const WorldDebugLineRuntime&) = delete;
    WorldDebugLineRuntime& operator=(const WorldDebugLineRuntime&) = delete;

    // The latest published set, or null. Always null.
    std::shared_ptr<const WorldDebugLineSet> Latest() const { return nullptr; }

private:
    WorldDebugLineRuntime() = default;
};

}  // namespace Fast::Tavro
