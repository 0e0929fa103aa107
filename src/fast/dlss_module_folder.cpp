#include "fast/dlss_module_folder.h"

#include "platform/executable_path.h"

namespace Fast::Tavro {

// Weak: a test program that defines its own takes its place even though this one shares an object
// with the rest of the library.
[[gnu::weak]] std::optional<std::filesystem::path> DlssModuleFolder() {
    const std::optional<std::filesystem::path> executable = tavro_platform::ExecutablePath();
    if (!executable) return std::nullopt;
    return executable->parent_path();
}

}  // namespace Fast::Tavro
