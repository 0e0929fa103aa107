#include "vorn/config/Config.h"

#include "platform/durable_replace.h"

namespace Vorn {

ConfigWriteResult WriteConfigFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    if (path.empty()) return ConfigWriteResult{false, "empty config path"};
    // Through a link the linked file is written, so the link stays.
    tavro_platform::ReplacementFailure failure;
    if (tavro_platform::ReplaceFileContents(path, {contents}, &failure)) return ConfigWriteResult{true, {}};
    return ConfigWriteResult{false, tavro_platform::DescribeReplacementFailure("configuration file", failure)};
}

}  // namespace Vorn
