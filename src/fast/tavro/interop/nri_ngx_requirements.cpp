/*
 * Asks the DLSS module which Vulkan instance and device extensions it needs and keeps the answer
 * for the rest of the process. Only a query that succeeds in full sets the available flag;
 * otherwise the reason text says which step failed. The names are copied into strings, so the
 * result does not lean on the module's own arrays.
 */
#include "fast/dlss_module.h"
#include "fast/tavro/interop/dlss_error_text.h"
#include "fast/tavro/interop/upscaler_types.h"

namespace Fast::Tavro {
namespace {

// Lists from outside the program are bounded: more than this many names fail the query.
constexpr std::uint32_t kMaxExtensionNames = 256;

// Exactly 256 names pass and 257 fail; a null array is accepted only with a count of zero. On a
// null entry the names before it are already in the output, which is why the caller clears both
// lists.
bool CopyNames(std::uint32_t count, const char* const* names, std::vector<std::string>& out) {
    if (count > kMaxExtensionNames || (count != 0 && names == nullptr)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (names[i] == nullptr) return false;
        out.emplace_back(names[i]);
    }
    return true;
}

NriNgxVulkanRequirements QueryRequirements() {
    NriNgxVulkanRequirements requirements;
    requirements.moduleName = "unknown";
    const DlssModuleInterface* module = DlssModule();
    if (module == nullptr) {
        requirements.reason = DlssModuleUnavailableReason();
        return requirements;
    }
    if (module->versionText != nullptr) requirements.moduleName = module->versionText;
    DlssVulkanRequirements listed;
    DlssErrorText error;
    if (module->queryVulkanRequirements == nullptr ||
        module->queryVulkanRequirements(&listed, error.data(), error.size()) == 0) {
        requirements.reason = error.Text("the DLSS module did not report its Vulkan requirements");
        return requirements;
    }
    if (!CopyNames(listed.instanceExtensionCount, listed.instanceExtensions, requirements.instanceExtensions) ||
        !CopyNames(listed.deviceExtensionCount, listed.deviceExtensions, requirements.deviceExtensions)) {
        requirements.instanceExtensions.clear();
        requirements.deviceExtensions.clear();
        requirements.reason = "the DLSS module reported malformed Vulkan extension lists";
        return requirements;
    }
    requirements.available = true;
    return requirements;
}

}  // namespace

// The first call runs the query; later calls return the same object, a failure included.
const NriNgxVulkanRequirements& GetNriNgxVulkanRequirements() {
    static const NriNgxVulkanRequirements requirements = QueryRequirements();
    return requirements;
}

}  // namespace Fast::Tavro
