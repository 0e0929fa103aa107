#include "vorn/config/Config.h"

#include <cstring>
#include <utility>

#include "platform/durable_replace.h"

namespace Vorn {

ConfigWriteResult WriteConfigFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    if (path.empty()) return ConfigWriteResult{false, "empty config path", {}};
    // Through a link the linked file is written, so the link stays.
    tavro_platform::ReplacementFailure failure;
    if (tavro_platform::ReplaceFileContents(path, {contents}, &failure)) {
        return ConfigWriteResult{true, {}, std::move(failure.warning)};
    }
    std::string error;
    switch (failure.step) {
    case tavro_platform::ReplacementStep::CreateTemporary:
        error = "unable to open temporary " + failure.temporary.string() + ": " + std::strerror(failure.error_number);
        break;
    case tavro_platform::ReplacementStep::Write:
    case tavro_platform::ReplacementStep::Flush:
        error = "unable to write temporary " + failure.temporary.string() + ": " + std::strerror(failure.error_number);
        break;
    case tavro_platform::ReplacementStep::Replace:
    case tavro_platform::ReplacementStep::None:
        error = "unable to replace " + failure.target.string() + " (errno " + std::to_string(failure.error_number) +
                ": " + std::strerror(failure.error_number) + ")";
        break;
    }
    return ConfigWriteResult{false, std::move(error), {}};
}

}  // namespace Vorn
