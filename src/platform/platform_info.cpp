#include "platform/platform_info.h"

namespace tavro_platform {

std::string SharedLibraryFileName(const std::string& name) {
    constexpr std::string_view kWindowsSuffix = ".dll";
    std::string stem = name;
    if (stem.size() >= kWindowsSuffix.size() &&
        stem.compare(stem.size() - kWindowsSuffix.size(), kWindowsSuffix.size(), kWindowsSuffix) == 0) {
        stem.resize(stem.size() - kWindowsSuffix.size());
    }
    return stem + ".so";
}

}  // namespace tavro_platform
