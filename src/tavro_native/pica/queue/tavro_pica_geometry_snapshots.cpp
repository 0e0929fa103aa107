// Index and vertex snapshots and their cache.
#include <algorithm>
#include <cstring>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/queue/tavro_pica_queue_detail.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace TavroNativeGame {

namespace {

using PicaQueueDetail::CombineKeyHash;
using PicaQueueDetail::SetQueueError;

}  // namespace

// Copies the index and vertex bytes a draw reads out of guest memory and attaches them to the
// submission, sharing one immutable copy between draws while the contents stay the same.
// CaptureGeometryResources settles the vertex range first and then sends each buffer through
// CaptureGeometryResource, which looks it up by kind, slot, address and size. A matching write
// generation lets a lookup skip reading the bytes; otherwise they are compared or hashed. The
// cache map and the recency list describe the same keys, so an insertion or eviction has to touch
// both.
std::size_t TavroNativePicaSubmissionQueue::GeometrySnapshotKeyHash::operator()(
    const GeometrySnapshotKey& key) const {
    std::uint64_t seed = 0;
    CombineKeyHash(seed, key.kind);
    CombineKeyHash(seed, key.slot);
    CombineKeyHash(seed, key.physical_address);
    CombineKeyHash(seed, key.size);
    return static_cast<std::size_t>(seed);
}

// Gives no value when the range has no guest alias, or when it has several and they cannot all be
// observed. The caller then falls back to comparing contents, which costs more but does not depend
// on writes being reported.
std::optional<std::uint64_t> TavroNativePicaSubmissionQueue::SnapshotWriteGeneration(std::uint32_t physical_address,
                                                                                   std::uint64_t size) const {
    std::optional<std::uint32_t> first_alias;
    bool several_aliases = false;
    const bool any_alias = view.ForEachGuestAlias(physical_address, size, [&](std::uint32_t alias, std::uint64_t) {
        if (!first_alias) {
            first_alias = alias;
        } else if (*first_alias != alias) {
            several_aliases = true;
        }
        return true;
    });
    if (!any_alias || !first_alias) return std::nullopt;
    // A write through an unobserved alias would leave the generation of the other unchanged.
    if (several_aliases &&
        (!guest_write_observation || !view.ForEachGuestAlias(physical_address, size, guest_write_observation))) {
        return std::nullopt;
    }
    return view.RangeWriteGeneration(physical_address, size);
}

// Drops only the generations. Bytes, hashes and content versions stay, so an unchanged resource
// can still be reused, with its version, after its contents are compared.
void TavroNativePicaSubmissionQueue::ClearWriteGenerations() {
    for (auto& [key, entry] : geometry_snapshot_cache) entry.write_generation = 0;
    for (auto& [key, entry] : texture_snapshot_cache) entry.write_generation = 0;
}

void TavroNativePicaSubmissionQueue::ResetSnapshotObservation() { ClearWriteGenerations(); }

// Index data has to be captured before the loaders, because the lowest and highest index decide
// which vertices the loaders must cover. On failure, snapshots already pushed stay in the
// submission.
bool TavroNativePicaSubmissionQueue::CaptureGeometryResources(TavroPicaDrawSubmission& submission,
                                                              std::string* error) {
    const TavroPicaDecodedDrawState& state = submission.draw_state;
    // Later steps rely on a count of at least one: with zero, the index scan would leave its
    // reversed start values in place and the non-indexed range would end before it begins.
    if (state.vertex_count == 0) return true;

    if (state.indexed) {
        // 64 bits: a guest-chosen count must not wrap before the range is checked.
        const std::uint64_t size = state.indices_are_16_bit ? std::uint64_t{state.vertex_count} << 1
                                                            : std::uint64_t{state.vertex_count};
        TavroPicaResourceSnapshot snapshot;
        if (!CaptureGeometryResource(TavroPicaResourceKind::IndexBuffer, 0, state.index_physical_address, 0, size,
                                     snapshot, error)) {
            return false;
        }
        const std::span<const std::uint8_t> indices = snapshot.Bytes();
        // The start values are reversed so that the first index replaces both. Indices 5, 2 and 9
        // give 2 and 9, a range of eight vertices.
        std::uint32_t lowest = 0xFFFFFFFFu;
        std::uint32_t highest = 0;
        const std::size_t width = state.indices_are_16_bit ? 2 : 1;
        for (std::size_t offset = 0; offset + width <= indices.size(); offset += width) {
            // Guest indices are little-endian, so the bytes 34 12 read as 0x1234 whatever the
            // host's byte order.
            const std::uint32_t index =
                width == 2 ? std::uint32_t{indices[offset]} | (std::uint32_t{indices[offset + 1]} << 8)
                           : std::uint32_t{indices[offset]};
            lowest = std::min(lowest, index);
            highest = std::max(highest, index);
        }
        submission.first_vertex_index = lowest;
        submission.last_vertex_index = highest;
        submission.resources.push_back(std::move(snapshot));
    } else {
        // The last vertex is inclusive: base 10 with 4 vertices ends at 13. The sum is made in 64
        // bits so that passing the 32-bit limit is seen and not wrapped.
        const std::uint64_t last = std::uint64_t{state.base_vertex} + state.vertex_count - 1;
        if (last > 0xFFFFFFFFull) {
            SetQueueError(error, "PICA non-indexed vertex range overflows");
            return false;
        }
        submission.first_vertex_index = state.base_vertex;
        submission.last_vertex_index = static_cast<std::uint32_t>(last);
    }

    const std::uint64_t vertices =
        std::uint64_t{submission.last_vertex_index} - submission.first_vertex_index + 1;
    for (std::size_t k = 0; k < state.loaders.size(); ++k) {
        const TavroPicaDecodedVertexLoader& loader = state.loaders[k];
        // Unused loaders are skipped but not renumbered; the slot stays the loader's index in the
        // draw state.
        if (loader.component_count == 0 || loader.stride == 0) continue;
        // The copy starts at the first vertex used, not at the loader's base. With base 0x1000,
        // stride 12 and vertices 2 to 9, it takes 96 bytes from 0x1018, and the snapshot records
        // vertex 2 as its first.
        const std::uint64_t address =
            std::uint64_t{loader.physical_address} + std::uint64_t{submission.first_vertex_index} * loader.stride;
        if (address > 0xFFFFFFFFull) {
            SetQueueError(error, "PICA vertex loader snapshot range overflows");
            return false;
        }
        TavroPicaResourceSnapshot snapshot;
        if (!CaptureGeometryResource(TavroPicaResourceKind::VertexLoader, static_cast<std::uint8_t>(k),
                                     static_cast<std::uint32_t>(address), submission.first_vertex_index,
                                     vertices * loader.stride, snapshot, error)) {
            return false;
        }
        submission.resources.push_back(std::move(snapshot));
    }
    return true;
}

// Fills the snapshot only on success. The snapshot shares ownership of the cached bytes, so
// evicting or replacing the entry later does not change what an earlier submission holds.
bool TavroNativePicaSubmissionQueue::CaptureGeometryResource(TavroPicaResourceKind kind, std::uint8_t slot,
                                                             std::uint32_t address, std::uint32_t first_vertex_index,
                                                             std::uint64_t size, TavroPicaResourceSnapshot& snapshot,
                                                             std::string* error) {
    // Translated before anything is read or allocated, so a huge guest size costs nothing.
    const std::optional<std::span<const std::uint8_t>> current = view.View(address, size);
    if (!current || current->size() != size) {
        SetQueueError(error, kind == TavroPicaResourceKind::IndexBuffer ? "PICA index buffer is outside mapped guest memory"
                                                                   : "PICA vertex loader is outside mapped guest memory");
        return false;
    }
    // The first vertex index is not part of the key, so draws that reach the same bytes from
    // different bases share an entry; each snapshot gets its own value further down.
    const GeometrySnapshotKey key{static_cast<std::uint8_t>(kind), slot, address, size};
    const std::optional<std::uint64_t> generation = SnapshotWriteGeneration(address, size);
    const bool profiling = runtime_profiling_enabled;

    const auto equal_bytes = [&](const std::vector<std::uint8_t>& bytes) {
        // The empty check keeps memcmp from being handed a null pointer, which is undefined even
        // for a length of zero.
        return bytes.size() == current->size() &&
               (bytes.empty() || std::memcmp(bytes.data(), current->data(), bytes.size()) == 0);
    };
    const auto copy_current = [&] {
        return std::make_shared<const std::vector<std::uint8_t>>(current->begin(), current->end());
    };

    GeometrySnapshotCacheEntry* entry = nullptr;
    auto found = geometry_snapshot_cache.find(key);
    if (found != geometry_snapshot_cache.end()) {
        GeometrySnapshotCacheEntry& cached = found->second;
        bool reuse = false;
        // The quick path: with the generation unchanged since the entry was last confirmed, no
        // guest byte is read.
        if (cached.bytes && generation && cached.bytes->size() == size && cached.write_generation == *generation) {
            if (profiling) {
                ++runtime_profile.geometry_snapshot_version_hits;
                ++runtime_profile.geometry_snapshot_cache_hits;
            }
            reuse = true;
        } else {
            // An entry without bytes can be recognised only by its hash. A match refills the bytes
            // and keeps the content version.
            if (cached.bytes) {
                reuse = equal_bytes(*cached.bytes);
            } else if (cached.content_hash == TavroPicaContentHash(*current)) {
                cached.bytes = copy_current();
                reuse = true;
            }
            // A version miss can still be a cache hit: a 96-byte buffer rewritten with equal data
            // counts one version miss, 96 compared bytes and one cache hit.
            if (profiling) {
                ++runtime_profile.geometry_snapshot_version_misses;
                runtime_profile.geometry_snapshot_compared_bytes += size;
                if (reuse) {
                    ++runtime_profile.geometry_snapshot_cache_hits;
                } else {
                    ++runtime_profile.geometry_snapshot_cache_misses;
                    runtime_profile.geometry_snapshot_copied_bytes += size;
                }
            }
        }
        if (reuse) {
            // Storing the new generation lets the next lookup take the quick path again.
            cached.write_generation = generation.value_or(0);
            entry = &cached;
        }
    } else {
        // Only a new key evicts, since a changed entry is replaced in place. The map entry goes
        // first because its key is read from the list node that is then popped.
        if (geometry_snapshot_cache.size() >= kGeometrySnapshotCacheLimit) {
            geometry_snapshot_cache.erase(geometry_snapshot_recency.front());
            geometry_snapshot_recency.pop_front();
        }
        if (profiling) {
            ++runtime_profile.geometry_snapshot_version_misses;
            ++runtime_profile.geometry_snapshot_cache_misses;
            runtime_profile.geometry_snapshot_copied_bytes += size;
        }
    }

    if (!entry) {
        GeometrySnapshotCacheEntry fresh;
        fresh.bytes = copy_current();
        fresh.content_hash = TavroPicaContentHash(*fresh.bytes);
        fresh.content_version = next_geometry_content_version;
        // Wrapping skips zero: the largest value is followed by 1.
        next_geometry_content_version = next_geometry_content_version + 1 == 0 ? 1 : next_geometry_content_version + 1;
        fresh.write_generation = generation.value_or(0);
        // The replacement inherits the old list node; a new node would list the key twice.
        if (found != geometry_snapshot_cache.end()) {
            fresh.recency = found->second.recency;
            entry = &(found->second = std::move(fresh));
        } else {
            fresh.recency = geometry_snapshot_recency.insert(geometry_snapshot_recency.end(), key);
            entry = &geometry_snapshot_cache.emplace(key, std::move(fresh)).first->second;
        }
    }

    entry->last_used_sequence = ++geometry_snapshot_sequence;
    // Moving the node to the back keeps the front least recently used, and splice leaves the
    // stored iterator valid.
    geometry_snapshot_recency.splice(geometry_snapshot_recency.end(), geometry_snapshot_recency, entry->recency);
    snapshot.kind = kind;
    snapshot.slot = slot;
    snapshot.physical_address = address;
    snapshot.first_vertex_index = first_vertex_index;
    snapshot.shared_bytes = entry->bytes;
    snapshot.content_version = entry->content_version;
    return true;
}

}  // namespace TavroNativeGame
