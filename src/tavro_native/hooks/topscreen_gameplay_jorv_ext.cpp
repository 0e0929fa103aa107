// Extra player animations: the archive loaded once, its image kept present at 0x6000000, the title's
// animation queries answered with its handle cells, and the legacy table restore.

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "tavro_native/hooks/topscreen_gameplay_guest.h"
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_native/hooks/topscreen_hook_continuation.h"

namespace TavroNativeGame {
namespace {

using namespace gameplay_guest;

constexpr std::uint32_t kCsabQuery = 0x34807C;
constexpr std::uint32_t kHandleCells = kTopScreenJorvExtBase + kTopScreenJorvExtHandleCells;

// False when the stream failed. Reads through the stream (not its buffer), so that a read error, as
// on a folder, sets the stream's state instead of throwing.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>* bytes) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return false;
    char chunk[16384];
    // The last chunk usually sets eof and fail while still delivering bytes, so gcount decides
    // whether they are kept: 20000 bytes arrive as 16384 and then 3616. Only bad() marks a read
    // error.
    while (stream.read(chunk, sizeof(chunk)) || stream.gcount() > 0) {
        bytes->insert(bytes->end(), chunk, chunk + stream.gcount());
        if (!stream) break;
    }
    return !stream.bad();
}

}  // namespace

// Returns true once the image is in guest memory. The file is read on the first call alone,
// whatever the outcome, so a missing or broken archive costs one attempt and one message;
// regionReady then shortens the later calls.
bool TopScreenGameplayRuntime::EnsureJorvExtRegion() {
    if (!imageLoadAttempted) {
        imageLoadAttempted = true;
        if (archivePath.empty()) {
            jorvExtError = "holva_jorv_ext.xjq is not installed";
        } else {
            std::vector<std::uint8_t> archive;
            if (!ReadWholeFile(archivePath, &archive)) {
                // A file cut short by a read error is not an archive to trust either.
                jorvExtError = "cannot read " + archivePath.string();
            } else {
                TopScreenJorvExtImage built;
                if (BuildTopScreenJorvExtImage(archive, kTopScreenJorvExtBase, &built, &jorvExtError)) {
                    image = std::move(built);
                }
            }
        }
        if (!jorvExtError.empty()) std::cerr << "TopScreen Jorv animations unavailable: " << jorvExtError << '\n';
    }
    if (!image) return false;
    if (regionReady) return true;

    const std::uint64_t size = image->bytes.size();
    if (memory_->IsMapped(kTopScreenJorvExtBase, size)) {
        // With the magic and hash in place the region is left as it is. Writing the image again
        // would overwrite the owner, mask and saved words that RestoreJorvArchive reads from its
        // header.
        if (Read32(kTopScreenJorvExtBase) == kTopScreenJorvExtMagic &&
            Read32(kTopScreenJorvExtBase + 4) == image->archiveHash) {
            regionReady = true;
            return true;
        }
        if (!memory_->WriteBytes(kTopScreenJorvExtBase, image->bytes)) {
            throw std::runtime_error("TopScreen Jorv animations cannot refresh their region");
        }
        regionReady = true;
        return true;
    }
    // The whole range was not mapped; if its first byte is not mapped either, a new region is
    // tried. A mapped first byte means part of the range is taken, and mapping is not attempted.
    if (!memory_->IsMapped(kTopScreenJorvExtBase, 1)) {
        NativeA32MemoryRegionConfig config;
        config.name = "topscreen_jorv_ext";
        config.base = kTopScreenJorvExtBase;
        config.size = size;
        config.writable = true;
        config.executable = false;
        config.initial_image = image->bytes;
        if (memory_->MapRegion(config, &jorvExtError)) {
            regionReady = true;
            return true;
        }
    } else {
        jorvExtError = "the guest range is partly mapped";
    }
    std::cerr << "TopScreen Jorv animations cannot map their region: " << jorvExtError << '\n';
    // Without the image later calls return false at once, and neither the query nor the roll site
    // uses the extra cells.
    image.reset();
    return false;
}

// Answers the title's query with the address of a handle cell when this source was made active by
// UpdateDashState, the animation has a slot and the image holds it for the current row. In other
// cases it returns false with the registers unchanged.
bool TopScreenGameplayRuntime::JorvCsabQuery(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t source = state.r[0];
    const int slot = TopScreenJorvExtSlotOf(state.r[1]);
    if (source != activeSource || slot < 0 || !answerEnabled || !image) return false;
    if (!image->available[childRow != 0 ? 1 : 0][slot]) return false;
    const std::uint32_t index = Read32(source + 0x20);
    if (index == 0xFFFFFFFFu) return false;
    const std::uint32_t table = Read32(source + 0xC);
    if (Read32(table + 16u * index) != kStandardArchiveCount) return false;

    const std::uint32_t cell = kHandleCells + 64u * (childRow != 0 ? 1u : 0u) + 4u * static_cast<std::uint32_t>(slot);
    state.r[0] = cell;
    state.r[3] = cell;
    ++jorvExtAnswers;
    // The title's routine returns to its caller at once with the handle.
    SetTopScreenHookBranch(state, state.r[kTopScreenHookLr], kCsabQuery, result, blocks);
    return true;
}

// Puts back table entries that point into the handle cells. The region's header holds the owning
// source, a mask and the saved words; bit i of the mask belongs to kLegacyPatchedEntries[i].
// restorePending is cleared on each path except a missing source.
void TopScreenGameplayRuntime::RestoreJorvArchive(std::uint32_t source) {
    constexpr std::uint32_t kOwner = kTopScreenJorvExtBase + 0x8;
    constexpr std::uint32_t kMask = kTopScreenJorvExtBase + 0xC;
    constexpr std::uint32_t kSavedWords = kTopScreenJorvExtBase + 0x10;
    if (!memory_->IsMapped(kTopScreenJorvExtBase, 256) || Read32(kTopScreenJorvExtBase) != kTopScreenJorvExtMagic) {
        restorePending = false;
        return;
    }
    const std::uint32_t mask = Read32(kMask);
    if (mask == 0) {
        restorePending = false;
        return;
    }
    if (source == 0) return;  // tried again next frame
    // The saved words belong to another source, so writing them into this table would corrupt it;
    // the mask is discarded instead.
    if (Read32(kOwner) != source) {
        memory_->Write32(kMask, 0);
        restorePending = false;
        return;
    }
    const std::uint32_t table = Read32(source + 0x50);
    for (std::size_t i = 0; i < kLegacyPatchedEntries.size(); ++i) {
        if ((mask & (1u << i)) == 0) continue;
        const std::uint32_t cell = table + 4u * kLegacyPatchedEntries[i];
        // The two rows of cells cover 128 bytes, so clearing the low seven bits takes a pointer
        // such as kHandleCells + 72 back to the base. This relies on the base being a multiple of
        // 128. An entry that points elsewhere keeps its value.
        if ((Read32(cell) & ~0x7Fu) != kHandleCells) continue;
        memory_->Write32(cell, Read32(kSavedWords + 4u * static_cast<std::uint32_t>(i)));
        ++jorvExtEntryRestores;
    }
    // Cleared after the loop, so the saved words are not applied a second time.
    memory_->Write32(kMask, 0);
    restorePending = false;
}

}  // namespace TavroNativeGame
