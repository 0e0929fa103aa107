/*
 * Writes a cache file as a whole-file replacement: the parent folder is made first, then the
 * platform layer swaps in the new bytes. Each failure, whether a returned code or a standard
 * exception, ends as false with a text for the caller, who may pass a null error pointer.
 */
#include "fast/cache_file_writer.h"

#include <exception>
#include <string_view>
#include <system_error>

#include "platform/durable_replace.h"

namespace Fast::Renderer {
namespace {

bool Fail(std::string* error, std::string_view reason) {
    if (error != nullptr) *error = reason;
    return false;
}

std::string_view Bytes(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

bool WriteCacheFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> header,
                              std::span<const std::uint8_t> payload, std::string* error) {
    if (target.empty()) return Fail(error, "empty cache path");
    try {
        // A bare file name has no parent, and asking to create an empty path would fail.
        if (target.has_parent_path()) {
            std::error_code code;
            std::filesystem::create_directories(target.parent_path(), code);
            if (code) {
                return Fail(error, "could not make the folder " + target.parent_path().string() + " for cache file " +
                                       target.string() + ": " + code.message());
            }
        }
        tavro_platform::ReplacementFailure failure;
        if (!tavro_platform::ReplaceFileContents(target, {Bytes(header), Bytes(payload)}, &failure)) {
            return Fail(error, tavro_platform::DescribeReplacementFailure("cache file", failure));
        }
    } catch (const std::exception& exception) {
        // Path handling and string building can throw too, so the try block covers them as well as
        // the replacement.
        return Fail(error, "could not write cache file " + target.string() + ": " + exception.what());
    }
    if (error != nullptr) error->clear();
    return true;
}

}  // namespace Fast::Renderer
