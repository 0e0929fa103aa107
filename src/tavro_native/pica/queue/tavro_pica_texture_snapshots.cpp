// Texture snapshots: cached per sampling state, or composed around GPU copies.
#include <algorithm>
#include <cstring>

#include "tavro_native/pica/decode/tavro_pica_texture_levels.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/queue/tavro_pica_queue_detail.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace TavroNativeGame {

namespace {

using PicaQueueDetail::CombineKeyHash;
using PicaQueueDetail::SetQueueError;

// Covers the sampling state as well as address and format, so the same guest bytes sampled with a
// different wrap mode get their own entry. The order must match the key's members and the key
// built on restore.
TavroNativePicaSubmissionQueue::TextureSnapshotKey KeyOf(const TavroPicaTextureState& state) {
    return {state.physical_address, state.width,      state.height,     state.format,       state.type,
            state.wrap_s,           state.wrap_t,     state.min_linear, state.mag_linear,   state.mip_linear,
            state.lod_bias_raw,     state.min_mip_level, state.max_mip_level};
}

}  // namespace

std::size_t TavroNativePicaSubmissionQueue::TextureSnapshotKeyHash::operator()(const TextureSnapshotKey& key) const {
    std::uint64_t seed = 0;
    CombineKeyHash(seed, key.physical_address);
    CombineKeyHash(seed, key.width);
    CombineKeyHash(seed, key.height);
    CombineKeyHash(seed, key.format);
    CombineKeyHash(seed, key.type);
    CombineKeyHash(seed, key.wrap_s);
    CombineKeyHash(seed, key.wrap_t);
    CombineKeyHash(seed, key.min_linear ? 1u : 0u);
    CombineKeyHash(seed, key.mag_linear ? 1u : 0u);
    CombineKeyHash(seed, key.mip_linear ? 1u : 0u);
    // The cast keeps a negative bias from being sign-extended: -1 enters the hash as 65535.
    CombineKeyHash(seed, static_cast<std::uint16_t>(key.lod_bias_raw));
    CombineKeyHash(seed, key.min_mip_level);
    CombineKeyHash(seed, key.max_mip_level);
    return static_cast<std::size_t>(seed);
}

// Cached payloads were produced by the previous transform, so they cannot be reused. Map and list
// are cleared together because each entry holds a position in the list.
void TavroNativePicaSubmissionQueue::SetTexturePayloadTransform(TexturePayloadTransform transform) {
    std::lock_guard lock(mutex);
    texture_payload_transform = std::move(transform);
    texture_snapshot_cache.clear();
    texture_snapshot_recency.clear();
}

// Stops at the first unit that fails; the resources already added stay in the submission, so the
// caller must not use it after a false result.
bool TavroNativePicaSubmissionQueue::CaptureTextureResources(TavroPicaDrawSubmission& submission,
                                                             std::string* error) {
    for (std::uint8_t unit = 0; unit < submission.draw_state.textures.size(); ++unit) {
        const TavroPicaTextureState& state = submission.draw_state.textures[unit];
        // Disabled units add nothing, so a resource's position in the list is not its unit. The
        // unit is carried in the snapshot's slot.
        if (!state.enabled) continue;
        TavroPicaResourceSnapshot snapshot;
        if (!CaptureTextureResource(submission.submission_id, unit, state, snapshot, error)) return false;
        submission.resources.push_back(std::move(snapshot));
    }
    return true;
}

// Fills the buffer from guest memory around the copied ranges, whose bytes stay 0 and are
// described by the references. For address 1000, chain 400 and one reference of 200 bytes at 1100,
// it reads 1000 to 1100 and 1300 to 1400.
bool TavroNativePicaSubmissionQueue::ComposeCopiedTexture(std::uint32_t address, std::uint64_t chain,
                                                          TavroPicaResourceSnapshot& snapshot, std::string* error) {
    auto& references = snapshot.copy_references;
    // The walk below finds gaps by comparing each start with the end of the reference before it,
    // which needs ascending addresses.
    std::sort(references.begin(), references.end(),
              [](const auto& a, const auto& b) { return a.physical_address < b.physical_address; });
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(chain, std::uint8_t{0});
    // Takes absolute addresses with an exclusive end and subtracts the texture's address to find
    // the place in the buffer. Both ends must lie within the chain, since the buffer holds no more
    // than that.
    const auto read_piece = [&](std::uint64_t from, std::uint64_t to) {
        const std::span<std::uint8_t> destination(buffer->data() + (from - address), to - from);
        return view.Read(static_cast<std::uint32_t>(from), destination);
    };
    std::uint64_t cursor = address;
    std::uint64_t reference_bytes = 0;
    for (const auto& reference : references) {
        // A reference that starts right at the cursor leaves no gap, and nothing is read.
        if (cursor < reference.physical_address && !read_piece(cursor, reference.physical_address)) {
            SetQueueError(error, "PICA copied texture has an unmapped CPU-owned gap");
            return false;
        }
        // Widened before adding, since a range near the top of the address space can end at 2^32.
        cursor = std::uint64_t{reference.physical_address} + reference.byte_count;
        reference_bytes += reference.byte_count;
    }
    const std::uint64_t end = std::uint64_t{address} + chain;
    if (cursor < end && !read_piece(cursor, end)) {
        SetQueueError(error, "PICA copied texture has an unmapped CPU-owned tail");
        return false;
    }
    snapshot.shared_bytes = std::move(buffer);
    if (runtime_profiling_enabled) {
        runtime_profile.texture_copy_references += references.size();
        runtime_profile.texture_copy_reference_bytes += reference_bytes;
    }
    return true;
}

// Fills the snapshot in one of two ways. A texture overlapped by GPU copies is composed anew each
// time, while any other goes through the cache and shares the cached payload.
bool TavroNativePicaSubmissionQueue::CaptureTextureResource(std::uint64_t submission_id, std::uint8_t unit,
                                                            const TavroPicaTextureState& state,
                                                            TavroPicaResourceSnapshot& snapshot, std::string* error) {
    const std::optional<std::uint64_t> chain_size = TavroPicaTextureMipChainByteSize(state);
    if (!chain_size) {
        SetQueueError(error, "PICA texture has an invalid native format or size");
        return false;
    }
    const std::uint64_t chain = *chain_size;
    snapshot.kind = TavroPicaResourceKind::Texture;
    snapshot.slot = unit;
    snapshot.physical_address = state.physical_address;
    snapshot.first_vertex_index = 0;

    CollectCopyReferences(submission_id, state.physical_address, chain, snapshot.copy_references);
    // This leaves before the cache is touched, so a composed snapshot gets no content hash here
    // and does not reach the resolver.
    if (!snapshot.copy_references.empty()) return ComposeCopiedTexture(state.physical_address, chain, snapshot, error);

    const std::optional<std::span<const std::uint8_t>> current = view.View(state.physical_address, chain);
    if (!current) {
        SetQueueError(error, "PICA texture is outside mapped guest memory");
        return false;
    }
    const TextureSnapshotKey key = KeyOf(state);
    const std::optional<std::uint64_t> generation = SnapshotWriteGeneration(state.physical_address, chain);
    const bool profiling = runtime_profiling_enabled;

    bool hit = false;
    auto found = texture_snapshot_cache.find(key);
    if (found != texture_snapshot_cache.end()) {
        const TextureSnapshotCacheEntry& cached = found->second;
        // An unchanged write generation shows that the range was not written since the entry was
        // last used, which saves comparing the bytes.
        if (cached.source_bytes && generation && cached.source_bytes->size() == chain &&
            cached.write_generation == *generation) {
            hit = true;
            if (profiling) ++runtime_profile.texture_snapshot_cache_hits;
        } else {
            if (cached.source_bytes) {
                // The zero-length test keeps memcmp from being called with pointers that may be
                // null.
                hit = cached.source_bytes->size() == chain &&
                      (chain == 0 || std::memcmp(cached.source_bytes->data(), current->data(), chain) == 0);
            } else {
                // An entry from a restored document has no source bytes, so its saved hash takes
                // their place.
                hit = cached.source_hash == TavroPicaContentHash(*current);
            }
            if (profiling) {
                runtime_profile.texture_snapshot_compared_bytes += chain;
                if (hit) {
                    ++runtime_profile.texture_snapshot_cache_hits;
                } else {
                    ++runtime_profile.texture_snapshot_cache_misses;
                    runtime_profile.texture_snapshot_copied_bytes += chain;
                }
            }
        }
    } else {
        // The front is the least recently used key. The map entry goes first, because erase reads
        // the key from the list node that pop_front then destroys.
        if (texture_snapshot_cache.size() >= kTextureSnapshotCacheLimit) {
            texture_snapshot_cache.erase(texture_snapshot_recency.front());
            texture_snapshot_recency.pop_front();
        }
        if (profiling) {
            ++runtime_profile.texture_snapshot_cache_misses;
            runtime_profile.texture_snapshot_copied_bytes += chain;
        }
    }

    // A hit on a restored entry still lands here, as it has no payload yet.
    if (!hit || !found->second.payload_bytes) {
        // Gives the size of level 0, or nothing when it is unknown or larger than the payload, so
        // the spans built from it stay inside the buffer.
        const auto base_size = [&](std::uint64_t payload) -> std::optional<std::uint64_t> {
            const std::optional<std::uint64_t> base = TavroPicaTextureMipLevelByteSize(state, 0);
            if (!base || *base > payload) return std::nullopt;
            return base;
        };
        TextureSnapshotCacheEntry fresh;
        // The view shows live guest memory, so the bytes are copied to keep the snapshot
        // unaffected by later guest writes.
        auto source = std::make_shared<const std::vector<std::uint8_t>>(current->begin(), current->end());
        // With no transform set, source and payload are the same buffer, not two copies.
        std::shared_ptr<const std::vector<std::uint8_t>> payload = source;
        if (texture_payload_transform) {
            // The transform works on its own copy. The source must stay as the guest wrote it,
            // because later captures compare it with guest memory.
            auto transformed = std::make_shared<std::vector<std::uint8_t>>(*source);
            const std::optional<std::uint64_t> base = base_size(transformed->size());
            if (!base) {
                SetQueueError(error, "PICA texture base mip is invalid");
                return false;
            }
            // Just the base level is handed over; smaller levels pass through unchanged.
            texture_payload_transform(state, std::span<std::uint8_t>(transformed->data(), *base));
            payload = std::move(transformed);
        }
        fresh.source_hash = TavroPicaContentHash(*source);
        fresh.content_hash = TavroPicaContentHash(*payload);
        const std::optional<std::uint64_t> base = base_size(payload->size());
        if (!base) {
            SetQueueError(error, "PICA texture base mip is invalid");
            return false;
        }
        // The identity covers the base level alone. With a 256-byte base in a 320-byte payload it
        // hashes the first 256 bytes, and without further levels the full hash is reused.
        fresh.content_identity =
            *base == payload->size()
                ? fresh.content_hash
                : TavroPicaContentHash(std::span<const std::uint8_t>(payload->data(), *base));
        fresh.source_bytes = std::move(source);
        fresh.payload_bytes = std::move(payload);
        // A stale entry is replaced in place and keeps its list node; a new one gets a node at the
        // end.
        if (found != texture_snapshot_cache.end()) {
            fresh.recency = found->second.recency;
            found->second = std::move(fresh);
        } else {
            fresh.recency = texture_snapshot_recency.insert(texture_snapshot_recency.end(), key);
            found = texture_snapshot_cache.emplace(key, std::move(fresh)).first;
        }
    }

    TextureSnapshotCacheEntry& entry = found->second;
    // Stored after a successful byte comparison too. If the entry had generation 4, the range is
    // now at 6 and the bytes are equal, the next capture at 6 skips the comparison.
    entry.write_generation = generation.value_or(0);
    // Splicing moves the node without invalidating the iterator kept in the entry.
    texture_snapshot_recency.splice(texture_snapshot_recency.end(), texture_snapshot_recency, entry.recency);
    // The buffer is shared, not copied. A rebuild puts a new buffer in the entry, so snapshots
    // taken earlier keep their bytes.
    snapshot.shared_bytes = entry.payload_bytes;
    snapshot.content_hash = entry.content_hash;
    snapshot.content_identity = entry.content_identity;
    // Runs on hits and misses alike, after the snapshot is filled in.
    if (texture_snapshot_resolver) texture_snapshot_resolver(state, snapshot);
    return true;
}

}  // namespace TavroNativeGame
