#include "bound_module_seams.h"

#include "fast/dlss_module_folder.h"
#include "fast/spirv/shaderc_module_paths.h"

namespace Fast::Tavro {

std::optional<std::filesystem::path> DlssModuleFolder() { return bound_modules::gDlssFolder; }

}  // namespace Fast::Tavro

namespace Fast::Renderer {

std::optional<std::set<std::filesystem::path>> ShadercModulePaths() { return bound_modules::gCompilerModules; }

}  // namespace Fast::Renderer
