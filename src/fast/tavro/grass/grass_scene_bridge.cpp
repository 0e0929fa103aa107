#include "fast/tavro/grass/grass_scene_bridge.h"

namespace Fast::Tavro {

GrassSceneBridge& GrassSceneBridge::Instance() {
    static GrassSceneBridge bridge;
    return bridge;
}

}  // namespace Fast::Tavro
