// Reports what the binding finds when the module is looked up beside the executable (no selection).
#include <cstdio>

#include "tavro_native/guest/aot/tavro_native_direct_aot.h"

int main() {
    using namespace TavroNativeGame;
    std::printf("v2=%d observes=%d available=%d entries=%zu\n", TavroWholeAotPluginV2Available() ? 1 : 0,
                TavroWholeAotPluginObservesMemoryWrites() ? 1 : 0, TavroWholeAotAvailable() ? 1 : 0,
                TavroWholeAotEntryPoints().size());
    return 0;
}
