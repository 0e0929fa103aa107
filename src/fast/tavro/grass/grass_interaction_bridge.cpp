#include "fast/tavro/grass/grass_interaction_bridge.h"

namespace Fast::Tavro {

GrassInteractionBridge& GrassInteractionBridge::Instance() {
    static GrassInteractionBridge bridge;
    return bridge;
}

}  // namespace Fast::Tavro
