/*
 * Gives the tests fixed answers: the fixture's folder as module folder, and kNvidiaVendorId for
 * every device.
 */
#include "fast/dlss_module_folder.h"
#include "fast/tavro/interop/dlss_vendor_id.h"

namespace Fast::Tavro {

std::optional<std::filesystem::path> DlssModuleFolder() { return std::filesystem::path(INTEROP_DLSS_FIXTURE_DIR); }

std::uint32_t DlssPhysicalDeviceVendorId(VkPhysicalDevice_T*) { return kNvidiaVendorId; }

}  // namespace Fast::Tavro
