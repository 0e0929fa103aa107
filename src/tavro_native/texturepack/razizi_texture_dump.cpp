/*
 * Writes decoded textures out as PNG files, one per hash, and leaves the file work to a queued
 * job. QueueDump filters a request, copies its pixels into a DumpJob and puts it in dumpJobs;
 * RunDumpJob later writes it, or finds it already on disk. The two share dumpedHashes,
 * pendingDumps and lastError under the mutex, which both take themselves, so neither may be called
 * with it held.
 */
#include <exception>
#include <system_error>

#include "tavro_native/texturepack/razizi_texture_identity.h"
#include "tavro_native/texturepack/razizi_texture_pack_impl.h"
#include "tavro_native/texturepack/razizi_texture_png.h"

namespace Tavro::Renderer {

using Impl = RaziziTexturePackRuntime::Impl;

namespace {

// Zero needs its own test, since 0 & (0 - 1) is 0 too; 64 & 63 is 0 and passes, 96 & 95 is 64 and
// fails.
bool PowerOfTwoSide(std::uint32_t side) {
    return side >= 1 && side <= 32768 && (side & (side - 1)) == 0;
}

}  // namespace

void Impl::QueueDump(const RaziziTextureRequest& request, std::uint64_t hash, std::uint64_t queuedGeneration,
                     const std::filesystem::path& folder) {
    if (!PowerOfTwoSide(request.width) || !PowerOfTwoSide(request.height)) return;
    // Widened first: 32768 x 32768 x 4 is 2^32, one more than 32 bits hold.
    const std::size_t expected = static_cast<std::size_t>(request.width) * request.height * 4;
    if (request.rgba8Bytes.size() != expected) {
        std::lock_guard lock(mutex);
        lastError = "Razizi texture dump requires decoded RGBA8 bytes";
        return;
    }
    {
        // The common case, a texture already dumped, copies nothing.
        std::lock_guard lock(mutex);
        if (generation != queuedGeneration || !configuration.dumpTextures || dumpedHashes.contains(hash)) return;
    }
    DumpJob job{hash, request.width, request.height,
                folder / MakeRaziziTextureFilename(request.width, request.height, hash, request.format, request.mipLevel),
                std::vector<std::uint8_t>(request.rgba8Bytes.begin(), request.rgba8Bytes.end())};
    std::lock_guard lock(mutex);
    // The lock was free during the copy, so the state is tested again; insert lets one of two
    // racing callers queue the hash.
    if (generation != queuedGeneration || !configuration.dumpTextures || !dumpedHashes.insert(hash).second) return;
    dumpJobs.push_back(std::move(job));
    ++pendingDumps;
    workAvailable.notify_one();
}

void Impl::RunDumpJob(const DumpJob& job) {
    std::string error;
    bool written = false;
    try {
        std::error_code code;
        const std::filesystem::file_status status = std::filesystem::status(job.path, code);
        // A file where a folder of the path should be also means the dump is missing; the write
        // then reports why the folder cannot be made.
        if (code && code != std::errc::no_such_file_or_directory && code != std::errc::not_a_directory) throw std::filesystem::filesystem_error(
            "unable to inspect texture dump", job.path, code);
        // An empty file is what a crash mid-write would leave: it counts as missing.
        std::error_code sizeError;
        // A folder at this path, or a file whose size cannot be read, counts as present and is
        // left alone.
        const bool present = std::filesystem::exists(status) &&
                             !(std::filesystem::is_regular_file(status) &&
                               std::filesystem::file_size(job.path, sizeError) == 0 && !sizeError);
        if (!present) {
            WriteRaziziTexturePng(job.path, job.width, job.height, job.rgba8);
            written = true;
        }
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    std::lock_guard lock(mutex);
    if (written) ++dumpedCount;
    if (!error.empty()) {
        // Forgetting the hash lets a later request try the dump again.
        dumpedHashes.erase(job.hash);
        lastError = std::move(error);
    }
    // Lowered on failure too, or pendingDumps would never return to zero.
    --pendingDumps;
    workDone.notify_all();
}

}  // namespace Tavro::Renderer
