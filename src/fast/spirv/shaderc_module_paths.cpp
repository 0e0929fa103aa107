#include "fast/spirv/shaderc_module_paths.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "fast/spirv/shaderc_module/shaderc_module.h"

namespace Fast::Renderer {
namespace {

constexpr std::array<std::string_view, 6> kCompilerModulePrefixes{"libshaderc", "shaderc",  "libglslang",
                                                                  "glslang",    "libspirv", "spirv"};

bool IsCompilerModuleName(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(kCompilerModulePrefixes.begin(), kCompilerModulePrefixes.end(),
                       [&name](std::string_view prefix) { return name.starts_with(prefix); });
}

int CollectCompilerModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* paths = static_cast<std::set<std::filesystem::path>*>(data);
    // The executable itself and the vDSO come without a file name.
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
        const std::filesystem::path path(info->dlpi_name);
        if (IsCompilerModuleName(path)) paths->insert(path);
    }
    return 0;
}

}  // namespace

// Weak: a test program that defines its own takes its place even though this one shares an object
// with the rest of the library.
[[gnu::weak]] std::optional<std::set<std::filesystem::path>> ShadercModulePaths() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&corvane_shaderc_compile), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0') {
        return std::nullopt;
    }
    std::set<std::filesystem::path> paths{std::filesystem::path(info.dli_fname)};
    dl_iterate_phdr(CollectCompilerModule, &paths);
    return paths;
}

}  // namespace Fast::Renderer
