#include "fast/cache_file_writer.h"

#include <exception>
#include <fstream>
#include <random>
#include <string_view>
#include <system_error>

#include "platform/durable_replace.h"

namespace Fast::Renderer {
namespace {

bool Fail(std::string* error, std::string_view reason) {
    if (error != nullptr) *error = reason;
    return false;
}

std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
    // One source per thread: std::random_device is not required to be safe to share.
    thread_local std::random_device source;
    const std::uint32_t first = source();
    const std::uint32_t second = source();
    std::filesystem::path temporary = target;
    temporary += "." + std::to_string(first) + "." + std::to_string(second) + ".tmp";
    return temporary;
}

void WriteBytes(std::ofstream& stream, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Everything from the temporary file on; the caller removes the temporary when this fails.
bool WriteAndReplace(const std::filesystem::path& temporary, const std::filesystem::path& target,
                     std::span<const std::uint8_t> header, std::span<const std::uint8_t> payload, std::string* error) {
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    WriteBytes(stream, header);
    WriteBytes(stream, payload);
    stream.flush();
    if (!stream) return Fail(error, "cache write failed");
    stream.close();
    if (!stream) return Fail(error, "cache close failed");
    int error_number = 0;
    if (!tavro_platform::ReplaceFileDurably(temporary, target, &error_number)) {
        return Fail(error, "cache atomic replacement failed");
    }
    return true;
}

}  // namespace

bool WriteCacheFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> header,
                              std::span<const std::uint8_t> payload, std::string* error) {
    if (target.empty()) return Fail(error, "empty cache path");
    std::filesystem::path temporary;
    try {
        if (target.has_parent_path()) {
            std::error_code code;
            std::filesystem::create_directories(target.parent_path(), code);
            if (code) return Fail(error, code.message());
        }
        temporary = TemporaryPathFor(target);
        if (WriteAndReplace(temporary, target, header, payload, error)) {
            if (error != nullptr) error->clear();
            return true;
        }
    } catch (const std::exception& exception) {
        Fail(error, exception.what());
    }
    if (!temporary.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return false;
}

}  // namespace Fast::Renderer
