/*
 * Acquires what a clearing pass needs in a fixed order, from environment switch to clear binding,
 * and stops at the first failure with its text in `reason`. An empty `reason` doubles as the
 * success flag that Available tests.
 */
#include "fast/backends/vulkan_pica/nri_pica_storage_clear_state.h"

#include "fast/backends/vulkan_pica/environment_switch.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

bool NriPicaStorageClearState::Initialize(NriInteropContext& interop) {
    // Starting from the unbound state lets Initialize be called again.
    Shutdown();
    if (Renderer3ds::DisabledByEnvironment(texts.environment_switch)) {
        reason = texts.disabled;
        return false;
    }
    if (!interop.Available()) {
        reason = interop.UnavailableReason();
        return false;
    }
    core = NriInteropAccess::Core(interop);
    if (core == nullptr) {
        reason = texts.core_unavailable;
        return false;
    }
    context = &interop;
    if (!clear.Initialize(interop)) {
        reason = clear.UnavailableReason();
        // Undoes the partial binding, so a failure leaves no pointers behind.
        context = nullptr;
        core = nullptr;
        return false;
    }
    reason.clear();
    return true;
}

void NriPicaStorageClearState::Shutdown() {
    clear.Shutdown();
    context = nullptr;
    core = nullptr;
    reason = texts.not_initialized;
}

bool NriPicaStorageClearState::Available() const {
    // The context is asked again because it may become unavailable after Initialize.
    return reason.empty() && context != nullptr && core != nullptr && context->Available();
}

}  // namespace Fast::Tavro
