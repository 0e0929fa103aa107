#include "vorn/config/Config.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/durable_replace.h"

namespace Vorn {

namespace {

// Whether the file (through a link, the linked one) holds exactly the pieces in turn, read a piece at
// a time.
bool Holds(const std::filesystem::path& path, const std::vector<std::string_view>& pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) != size || error) {
        return false;
    }
    std::ifstream stream(path, std::ios::binary);
    std::string held;
    for (const std::string_view piece : pieces) {
        held.resize(piece.size());
        stream.read(held.data(), static_cast<std::streamsize>(held.size()));
        if (stream.gcount() != static_cast<std::streamsize>(held.size()) || held != piece) return false;
    }
    return true;
}

ConfigWriteResult WritePieces(const std::filesystem::path& path, const std::vector<std::string_view>& pieces) {
    if (path.empty()) return ConfigWriteResult{false, "empty config path", {}};
    // A save with nothing changed (a start saves several times) leaves the file as it is.
    if (Holds(path, pieces)) return ConfigWriteResult{true, {}, {}};
    // Through a link the linked file is written, so the link stays.
    tavro_platform::ReplacementFailure failure;
    const auto write = [&pieces](std::FILE* file) {
        for (const std::string_view piece : pieces) {
            if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) return false;
        }
        return true;
    };
    if (tavro_platform::ReplaceFileWith(path, write, &failure)) {
        return ConfigWriteResult{true, {}, std::move(failure.warning)};
    }
    return ConfigWriteResult{false, tavro_platform::DescribeReplacementFailure("configuration file", failure), {}};
}

}  // namespace

ConfigWriteResult WriteConfigFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    return WritePieces(path, {contents});
}

ConfigWriteResult WriteConfigFileAtomically(const std::filesystem::path& path, const std::vector<std::string>& pieces) {
    return WritePieces(path, std::vector<std::string_view>(pieces.begin(), pieces.end()));
}

}  // namespace Vorn
