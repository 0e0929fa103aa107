#include "tavro_native/scene/world_debug_line_runtime.h"

namespace Fast::Tavro {

WorldDebugLineRuntime& WorldDebugLineRuntime::Instance() {
    static WorldDebugLineRuntime runtime;
    return runtime;
}

}  // namespace Fast::Tavro
