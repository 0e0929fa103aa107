#include "tavro_native/ui/topscreen_verified_contracts.h"

namespace TavroNativeGame {

namespace {
constexpr const char* kUnavailable = "TopScreen UI is not available in this build";
}

std::span<const TopScreenVerifiedControlFlowContract> TopScreenVerifiedControlFlowContracts() { return {}; }
std::span<const TopScreenVerifiedFloatLoadContract> TopScreenVerifiedFloatLoadContracts() { return {}; }
std::span<const std::uint32_t> TopScreenItemDispatchEntries() { return {}; }

bool ApplyTopScreenVerifiedLayout(NativeA32Memory&, TopScreenLayoutApplyStats*, std::string* error) {
    if (error) *error = kUnavailable;
    return false;
}

bool RebindTopScreenVerifiedRuntimeGeometry(NativeA32Memory&, TopScreenRuntimeGeometryApplyStats*,
                                            std::string* error) {
    if (error) *error = kUnavailable;
    return false;
}

}  // namespace TavroNativeGame
