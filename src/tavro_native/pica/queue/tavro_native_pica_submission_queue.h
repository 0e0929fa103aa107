/*
 * Declares the records of pending GPU work and the queue that builds them. Draws are numbered, and
 * transfers, fills and completions carry a draw number that places them before or after a draw.
 * Each draw carries snapshots of the resources it reads, whose bytes can be shared through the
 * geometry and texture caches. Each cache pairs a hash map with a recency list, and the two must
 * stay in step. Submitting and taking draws locks the queue's mutex, while the Pending views
 * return spans without locking.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/records/pica_texture_copy_reference.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/pica/tavro_pica_packet_sink.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"

namespace TavroNativeGame {

// SubmitDrawPacket tallies bytes with a switch over these values that has no default, so a new
// kind goes uncounted until it gets a case there.
enum class TavroPicaResourceKind : std::uint8_t {
    IndexBuffer = 0,
    VertexLoader = 1,
    Texture = 2,
};

// The bytes a draw reads from one resource, with the values that identify them. Copying a snapshot
// duplicates bytes but only adds an owner to shared_bytes.
struct TavroPicaResourceSnapshot {
    TavroPicaResourceKind kind = TavroPicaResourceKind::IndexBuffer;
    std::uint8_t slot = 0;
    std::uint32_t physical_address = 0;
    std::uint32_t first_vertex_index = 0;
    std::vector<std::uint8_t> bytes;
    // Readers use these when set, else bytes.
    std::shared_ptr<const std::vector<std::uint8_t>> shared_bytes;
    // Optional, so that an absent hash, version or identity stays distinct from a value of 0.
    std::optional<std::uint64_t> content_hash;
    std::optional<std::uint64_t> content_version;
    std::optional<std::uint64_t> content_identity;
    std::uint16_t replacement_width = 0;
    std::uint16_t replacement_height = 0;
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference> copy_references;
    bool replacement_filter_linear = false;

    // The span points into this snapshot or the shared vector, so it must not outlive them or a
    // change to bytes. A shared vector that is set but empty still takes precedence over bytes.
    std::span<const std::uint8_t> Bytes() const {
        return shared_bytes ? std::span<const std::uint8_t>(*shared_bytes) : std::span<const std::uint8_t>(bytes);
    }
};

// Begins as a number and a packet copy; SubmitDrawPacket then fills in the decoded state and the
// resources.
struct TavroPicaDrawSubmission {
    TavroPicaDrawSubmission() = default;
    // Lets emplace_back construct the submission directly in the pending list.
    TavroPicaDrawSubmission(std::uint64_t id, const TavroPicaDrawPacket& draw_packet)
        : submission_id(id), packet(draw_packet) {}

    std::uint64_t submission_id = 0;
    TavroPicaDrawPacket packet;
    TavroPicaDecodedDrawState draw_state;
    std::uint32_t first_vertex_index = 0;
    std::uint32_t last_vertex_index = 0;
    std::vector<TavroPicaResourceSnapshot> resources;
};

struct TavroPicaDisplayTransferSubmission {
    std::uint64_t completion_id = 0;
    std::uint64_t after_draw_submission_id = 0;  // 0 while a restored transfer waits for its target
    // Compared with a new draw's colour address to release a restored transfer. The match is
    // exact: an address further inside the target does not release it.
    std::uint32_t input_physical_address = 0;
    std::uint32_t output_physical_address = 0;
    std::uint32_t input_address = 0;
    std::uint32_t output_address = 0;
    std::uint32_t input_size = 0;
    std::uint32_t output_size = 0;
    std::uint32_t flags = 0;
    std::uint32_t texture_copy_bytes = 0;
    bool signal_interrupt = false;
};

// Placed before a draw, whereas transfers and completions are placed after one.
struct TavroPicaMemoryFillSubmission {
    std::uint64_t completion_id = 0;  // 0 = no completion
    std::uint64_t before_draw_submission_id = 0;
    // The range is half open: start 0x1000 with end 0x1100 covers 0x100 bytes.
    std::uint32_t start_physical_address = 0;
    std::uint32_t end_physical_address = 0;  // exclusive
    std::uint32_t value = 0;
    std::uint16_t control = 0;
    std::optional<TavroPicaInterruptId> interrupt;
};

// Ties an interrupt to the draw it must follow. Unlike a fill, it has no way to say that there is
// no interrupt, and PSC0 is merely the default.
struct TavroPicaCompletionSubmission {
    std::uint64_t completion_id = 0;
    std::uint64_t after_draw_submission_id = 0;
    TavroPicaInterruptId interrupt = TavroPicaInterruptId::PSC0;
};

// The six _seconds counters hold steady-clock nanoseconds.
struct TavroPicaSubmissionRuntimeProfile {
    // Raised before decoding, so failed draws count too, while total_seconds grows only for draws
    // that succeed.
    std::uint64_t draw_calls = 0;
    // For a draw that succeeds this is at least the sum of the five step counters. A value of
    // 1500000 means 1.5 ms.
    std::uint64_t total_seconds = 0;
    std::uint64_t packet_copy_seconds = 0;
    std::uint64_t decode_seconds = 0;
    std::uint64_t vertex_capture_seconds = 0;
    std::uint64_t texture_capture_seconds = 0;
    std::uint64_t enqueue_seconds = 0;
    // The three byte counters add the full size of each snapshot in a captured draw, even when its
    // bytes are shared with earlier draws.
    std::uint64_t index_bytes = 0;
    std::uint64_t vertex_bytes = 0;
    std::uint64_t texture_bytes = 0;
    std::uint64_t texture_snapshot_cache_hits = 0;
    std::uint64_t texture_snapshot_cache_misses = 0;
    std::uint64_t texture_snapshot_compared_bytes = 0;
    std::uint64_t texture_snapshot_copied_bytes = 0;
    std::uint64_t geometry_snapshot_cache_hits = 0;
    std::uint64_t geometry_snapshot_cache_misses = 0;
    std::uint64_t geometry_snapshot_version_hits = 0;
    std::uint64_t geometry_snapshot_version_misses = 0;
    std::uint64_t geometry_snapshot_compared_bytes = 0;
    std::uint64_t geometry_snapshot_copied_bytes = 0;
    std::uint64_t texture_copy_references = 0;
    std::uint64_t texture_copy_reference_bytes = 0;
};

// TakePendingBatch initialises these members by position, so their order must match the order of
// its four exchanges.
struct TavroPicaSubmissionBatch {
    std::vector<TavroPicaDrawSubmission> draws;
    std::vector<TavroPicaCompletionSubmission> completions;
    std::vector<TavroPicaDisplayTransferSubmission> display_transfers;
    std::vector<TavroPicaMemoryFillSubmission> memory_fills;
};

// The frontend's sink: numbers draws, snapshots every guest byte they read, and orders transfers,
// fills and completions against them.
class TavroNativePicaSubmissionQueue final : public TavroPicaPacketSink {
public:
    using GuestWriteObservation = std::function<bool(std::uint32_t guest, std::uint64_t size)>;
    using TexturePayloadTransform =
        std::function<void(const TavroPicaTextureState&, std::span<std::uint8_t> base_level)>;
    using TextureSnapshotResolver =
        std::function<void(const TavroPicaTextureState&, TavroPicaResourceSnapshot&)>;

    struct RawCopySpan {
        std::uint32_t address = 0;
        std::uint32_t byte_count = 0;
    };
    // One copy and the destination spans attributed to it, placed after a draw by number.
    struct RawCopyProducer {
        std::uint64_t completion_id = 0;
        std::uint64_t after_draw_submission_id = 0;
        std::vector<RawCopySpan> spans;
    };

    // The size is part of the key, so the same address read with another length gets its own
    // entry.
    struct GeometrySnapshotKey {
        std::uint8_t kind = 0;
        std::uint8_t slot = 0;
        std::uint32_t physical_address = 0;
        std::uint64_t size = 0;
        bool operator==(const GeometrySnapshotKey&) const = default;
    };
    // Must give equal keys equal hashes. A field left out of the hash costs only collisions, but
    // one that equality ignores must not be hashed.
    struct GeometrySnapshotKeyHash {
        std::size_t operator()(const GeometrySnapshotKey& key) const;
    };
    struct GeometrySnapshotCacheEntry {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // empty after a state restore
        // After a state restore there are no bytes to compare with, so only this hash and the
        // numbers below still describe the content.
        std::uint64_t content_hash = 0;
        std::uint64_t content_version = 0;
        std::uint64_t write_generation = 0;
        // The use counter's value at the entry's latest use; saved with the queue's state.
        std::uint64_t last_used_sequence = 0;
        // The entry's place in the recency list, which names the eviction victim once the cache is full.
        std::list<GeometrySnapshotKey>::iterator recency;
    };

    // Sampling settings count as well as address, size and format, so one image drawn with two
    // wrap modes takes two entries.
    struct TextureSnapshotKey {
        std::uint32_t physical_address = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::uint8_t format = 0;
        std::uint8_t type = 0;
        std::uint8_t wrap_s = 0;
        std::uint8_t wrap_t = 0;
        bool min_linear = false;
        bool mag_linear = false;
        bool mip_linear = false;
        std::int16_t lod_bias_raw = 0;
        std::uint8_t min_mip_level = 0;
        std::uint8_t max_mip_level = 0;
        bool operator==(const TextureSnapshotKey&) const = default;
    };
    struct TextureSnapshotKeyHash {
        std::size_t operator()(const TextureSnapshotKey& key) const;
    };
    // Source and payload have separate pointers, since a payload transform gets writable bytes and
    // can make the two differ.
    struct TextureSnapshotCacheEntry {
        std::shared_ptr<const std::vector<std::uint8_t>> source_bytes;   // empty after a state restore
        std::shared_ptr<const std::vector<std::uint8_t>> payload_bytes;  // empty after a state restore
        std::uint64_t source_hash = 0;
        std::uint64_t content_hash = 0;
        std::uint64_t content_identity = 0;
        std::uint64_t write_generation = 0;
        // The entry's place in the recency list, which names the eviction victim once the cache is full.
        std::list<TextureSnapshotKey>::iterator recency;
    };

    // Live bounds; they stay within what a saved state may hold.
    static constexpr std::size_t kGeometrySnapshotCacheLimit = 4096;
    static constexpr std::size_t kTextureSnapshotCacheLimit = 65536;
    static constexpr std::size_t kRawCopyProducerLimit = 1024;
    // With the producer limit this caps the tracked spans at 1024 * 4096 = 4194304.
    static constexpr std::size_t kRawCopySpansPerProducerLimit = 4096;
    static constexpr std::size_t kHardwareRegisterWriteLimit = 4096;

    TavroNativePicaSubmissionQueue(TavroPicaPhysicalMemoryView view, bool defer_gpu_backed_display_transfers);
    ~TavroNativePicaSubmissionQueue() override;

    // Applies from the next draw, because a draw reads the flag once under the lock. Switching
    // does not reset the counters.
    void SetRuntimeProfilingEnabled(bool enabled);
    void SetTexturePayloadTransform(TexturePayloadTransform transform);
    // Returns a copy taken under the lock, which a draw holds from start to end, so the counters
    // never show a half-processed draw.
    TavroPicaSubmissionRuntimeProfile RuntimeProfile() const;

    bool SubmitHardwareRegisterWrite(const TavroPicaHardwareRegisterWrite& write, std::string* error) override;
    // On false the pending list is as it was before the call and the draw's number goes to the
    // next draw.
    bool SubmitDrawPacket(const TavroPicaDrawPacket& packet, std::string* error) override;
    bool SubmitInterruptAfterGpuWork(TavroPicaInterruptId interrupt, std::string* error) override;
    bool SubmitDisplayTransfer(const TavroPicaDisplayTransfer& transfer, bool* transfer_deferred, std::string* error,
                               bool* transfer_awaiting_target) override;
    bool SubmitMemoryFill(const TavroPicaMemoryFillCommand& fill, bool* fill_deferred, std::string* error) override;

    // Main thread only, never while another thread may submit.
    std::span<const TavroPicaDrawSubmission> PendingDraws() const { return pending_draws; }
    // Like the other Pending views, this points into the live vector: a later submission may
    // reallocate it and a take empties it, so the span must not be kept across either.
    std::span<const TavroPicaCompletionSubmission> PendingCompletions() const { return pending_completions; }
    std::span<const TavroPicaDisplayTransferSubmission> PendingDisplayTransfers() const {
        return pending_display_transfers;
    }
    std::span<const TavroPicaMemoryFillSubmission> PendingMemoryFills() const { return pending_memory_fills; }

    // Empties out, then swaps it in, so the caller's storage is reused.
    void TakePendingDraws(std::vector<TavroPicaDrawSubmission>& out);
    // Gives the vector's storage away as well, so the next draw has to allocate again. The
    // overload above avoids that.
    std::vector<TavroPicaDrawSubmission> TakePendingDraws();
    std::vector<TavroPicaCompletionSubmission> TakePendingCompletions();
    std::vector<TavroPicaDisplayTransferSubmission> TakePendingDisplayTransfers();
    std::vector<TavroPicaMemoryFillSubmission> TakePendingMemoryFills();
    // Use this instead of the single takes when draws and the work placed around them must come
    // from the same moment.
    TavroPicaSubmissionBatch TakePendingBatch();
    bool IsQuiescent() const;

    void BindGuestWriteObservation(GuestWriteObservation observation);
    bool HasGuestWriteObservation() const;
    // The caller serialises this with the queue.
    void ResetSnapshotObservation();
    // Called by the guest-memory write observer after the write reached every alias.
    void NotifyGuestWrite(std::uint32_t guest_address, std::uint64_t size);
    // The caller serialises this with the queue.
    bool ObservePhysicalWriteSpan(std::uint32_t physical_address, std::uint64_t size);
    void CollectLiveCopyReferences(std::vector<Fast::Renderer3ds::PicaTextureCopyReference>& out) const;
    void RestoreGpuColorRenderTargetOwnership(std::span<const std::uint32_t> addresses);

    // The state document "tavro_native_pica_submission_state_v4" (identities only, no payloads), for a
    // quiescent queue; the caller checks IsQuiescent. RestoreState also reads the three older formats
    // and changes nothing unless the whole document is accepted.
    nlohmann::json CaptureState() const;
    bool RestoreState(const nlohmann::json& document, std::string* error);

    // May replace a texture snapshot's payload after it was filled; assigned before draws arrive.
    TextureSnapshotResolver texture_snapshot_resolver;

private:
    // Tests reach the states only a state restore leaves (invalidated targets, caches without bytes).
    friend struct TavroNativePicaSubmissionQueueTestAccess;

    // Called by SubmitDrawPacket with the mutex held. The mutex is not recursive, so this must not
    // call a public method that locks it. Returning false drops the whole draw.
    bool CaptureGeometryResources(TavroPicaDrawSubmission& submission, std::string* error);
    bool CaptureGeometryResource(TavroPicaResourceKind kind, std::uint8_t slot, std::uint32_t address,
                                 std::uint32_t first_vertex_index, std::uint64_t size,
                                 TavroPicaResourceSnapshot& snapshot, std::string* error);
    // Runs after the geometry capture; a failure here discards the geometry snapshots along with
    // the draw.
    bool CaptureTextureResources(TavroPicaDrawSubmission& submission, std::string* error);
    bool CaptureTextureResource(std::uint64_t submission_id, std::uint8_t unit, const TavroPicaTextureState& state,
                                TavroPicaResourceSnapshot& snapshot, std::string* error);
    bool ComposeCopiedTexture(std::uint32_t address, std::uint64_t chain, TavroPicaResourceSnapshot& snapshot,
                              std::string* error);
    // An empty result is not a generation of 0, so callers must tell the two apart before
    // comparing with a cache entry.
    std::optional<std::uint64_t> SnapshotWriteGeneration(std::uint32_t physical_address, std::uint64_t size) const;
    void ClearWriteGenerations();
    void ReleaseTransfersAwaitingTarget(std::uint32_t color_address, std::uint64_t submission_id);

    bool RegisterRawCopyProducer(std::uint64_t completion_id, std::uint64_t after_draw_submission_id,
                                 std::span<const RawCopySpan> spans, std::string* error);
    // Cutting the middle out of a span leaves two pieces, so the list can grow: taking 0x40 bytes
    // at 0x1040 from 0x100 bytes at 0x1000 leaves 0x40 bytes at 0x1000 and 0x80 at 0x1080.
    static void SubtractOwnedSpan(std::vector<RawCopySpan>& spans, std::uint32_t address, std::uint64_t size);
    void InvalidateRawCopyOwnership(std::uint32_t physical_address, std::uint64_t size);
    void CollectCopyReferences(std::uint64_t draw_submission_id, std::uint32_t physical_address, std::uint64_t size,
                               std::vector<Fast::Renderer3ds::PicaTextureCopyReference>& out) const;
    // Drops producers past the span bound, then the oldest past the producer bound.
    void EnforceRawCopyBounds();

    TavroPicaPhysicalMemoryView view;
    // Mutable so that const methods such as RuntimeProfile and IsQuiescent can lock it.
    mutable std::mutex mutex;
    // Nothing reads these; only the last kHardwareRegisterWriteLimit are kept.
    std::deque<TavroPicaHardwareRegisterWrite> pending_hardware_register_writes;
    // Submissions stand in ascending order of submission_id, because numbering and appending
    // happen under one lock and a failed draw is popped.
    std::vector<TavroPicaDrawSubmission> pending_draws;
    std::vector<TavroPicaCompletionSubmission> pending_completions;
    std::vector<TavroPicaDisplayTransferSubmission> pending_display_transfers;
    std::vector<TavroPicaMemoryFillSubmission> pending_memory_fills;
    // Colour addresses that draws have rendered to. A successful draw adds its address here and
    // erases it from the invalidated set below.
    std::set<std::uint32_t> known_color_render_targets;
    std::set<std::uint32_t> invalidated_color_render_targets;
    // Held apart from pending_display_transfers so that a take cannot hand them out before a draw
    // to their input address has arrived.
    std::vector<TavroPicaDisplayTransferSubmission> restored_display_transfers_awaiting_target;
    std::vector<RawCopyProducer> raw_copy_producers;
    GuestWriteObservation guest_write_observation;
    bool defer_gpu_backed_display_transfers = false;
    bool runtime_profiling_enabled = false;
    TexturePayloadTransform texture_payload_transform;
    // Entries hold iterators into the recency list. List iterators stay valid while other keys are
    // added, moved or removed, which a vector could not offer.
    std::unordered_map<TextureSnapshotKey, TextureSnapshotCacheEntry, TextureSnapshotKeyHash> texture_snapshot_cache;
    std::unordered_map<GeometrySnapshotKey, GeometrySnapshotCacheEntry, GeometrySnapshotKeyHash>
        geometry_snapshot_cache;
    // Keys of each cache, least recently used first.
    std::list<TextureSnapshotKey> texture_snapshot_recency;
    // Erasing a key here invalidates the iterator in its cache entry, so the two must be removed
    // together.
    std::list<GeometrySnapshotKey> geometry_snapshot_recency;
    TavroPicaSubmissionRuntimeProfile runtime_profile;
    // Starts at 1, so the default of 0 in a cache entry never equals the first version handed out.
    std::uint64_t next_geometry_content_version = 1;
    std::uint64_t geometry_snapshot_sequence = 0;
    // Advances only when a draw succeeds, so failures leave no gaps. Starting at 1 keeps 0 free to
    // mark a transfer that still waits for its target.
    std::uint64_t next_submission_id = 1;
    // Starts at 1 because a fill with completion_id 0 has no completion.
    std::uint64_t next_completion_id = 1;
    bool raw_copy_bound_reported = false;
};

}  // namespace TavroNativeGame
