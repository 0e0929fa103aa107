/*
 * Builds a string that identifies the running shaderc build from the contents of its module files.
 * The module paths are listed, each file is hashed, and the identities are joined behind a fixed
 * base; the first result is kept for the process. A failure on the way gives an empty string, not
 * a partial identity.
 */
#include "fast/spirv/shaderc_compiler_contract.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

#include "fast/spirv/shaderc_module_paths.h"
#include "fast/spirv/spirv_hex.h"

namespace Fast::Renderer {
namespace {

constexpr std::string_view kContractBase = "shaderc/vulkan1.1/performance/main/v1";
constexpr std::size_t kChunkBytes = 64 * 1024;

// "<fnv1a>:<mix>:<size>" of a module file; nothing when it cannot be read whole or is empty.
std::optional<std::string> FileIdentity(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    std::uint64_t fnv = 0xcbf29ce484222325ull;
    std::uint64_t mix = 0x100000001b3ull;
    std::uint64_t size = 0;
    std::vector<char> chunk(kChunkBytes);
    // The last short read sets the fail bit, yet gcount still reports its bytes, so they are
    // hashed before the loop tests the stream again: 70000 bytes arrive as 65536 and then 4464.
    while (stream) {
        stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto count = static_cast<std::size_t>(stream.gcount());
        for (std::size_t i = 0; i < count; ++i) {
            const auto byte = static_cast<unsigned char>(chunk[i]);
            fnv = (fnv ^ byte) * 0x100000001b3ull;
            mix = (mix + byte) * 0x9E3779B185EBCA87ull;
        }
        size += count;
    }
    if (!stream.eof() || size == 0) return std::nullopt;  // stopped before the end, or nothing there
    return SpirvHex(fnv) + ":" + SpirvHex(mix) + ":" + SpirvHex(size);
}

std::string ContractOfModules() {
    const std::optional<std::set<std::filesystem::path>> paths = ShadercModulePaths();
    if (!paths) return {};
    // Ordered by content identity instead of path, so the same files in another directory give the
    // same contract. Byte-identical files collapse into one identity.
    std::set<std::string> identities;
    for (const std::filesystem::path& path : *paths) {
        std::optional<std::string> identity = FileIdentity(path);
        // One unreadable module voids the whole contract, because leaving it out could give two
        // different builds the same identity.
        if (!identity) return {};
        identities.insert(std::move(*identity));
    }
    std::string contract(kContractBase);
    for (const std::string& identity : identities) contract += "/" + identity;
    return contract;
}

}  // namespace

std::string ComputeShadercCompilerContract() {
    try {
        return ContractOfModules();
    } catch (const std::exception&) {
        return {};  // whatever went wrong, the build is not identified
    }
}

const std::string& ShadercCompilerContract() {
    static const std::string contract = ComputeShadercCompilerContract();
    return contract;
}

}  // namespace Fast::Renderer
