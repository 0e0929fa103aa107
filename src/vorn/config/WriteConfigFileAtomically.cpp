#include "vorn/config/Config.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "platform/durable_replace.h"

namespace Vorn {

namespace {

// Whether the file (through a link, the linked one) holds exactly these bytes.
bool Holds(const std::filesystem::path& path, std::string_view contents) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) != contents.size() ||
        error) {
        return false;
    }
    std::ifstream stream(path, std::ios::binary);
    std::string held(contents.size(), '\0');
    stream.read(held.data(), static_cast<std::streamsize>(held.size()));
    return stream.gcount() == static_cast<std::streamsize>(held.size()) && held == contents;
}

}  // namespace

ConfigWriteResult WriteConfigFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    if (path.empty()) return ConfigWriteResult{false, "empty config path", {}};
    // A save with nothing changed (a start saves several times) leaves the file as it is.
    if (Holds(path, contents)) return ConfigWriteResult{true, {}, {}};
    // Through a link the linked file is written, so the link stays.
    tavro_platform::ReplacementFailure failure;
    if (tavro_platform::ReplaceFileContents(path, {contents}, &failure)) {
        return ConfigWriteResult{true, {}, std::move(failure.warning)};
    }
    return ConfigWriteResult{false, tavro_platform::DescribeReplacementFailure("configuration file", failure), {}};
}

}  // namespace Vorn
