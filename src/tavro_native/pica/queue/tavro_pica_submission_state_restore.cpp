// Reading the queue's state document: every check runs on local containers, then one apply step
// that cannot fail replaces the queue's state.
#include <algorithm>
#include <exception>
#include <iterator>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/state_document_numbers.h"
#include "tavro_native/pica/decode/tavro_pica_texture_levels.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/queue/tavro_pica_submission_state_format.h"

namespace TavroNativeGame {

namespace {

using nlohmann::json;
using Queue = TavroNativePicaSubmissionQueue;

// Each list length is tested against its cap before the matching reserve call, so a damaged
// document cannot request an arbitrarily large allocation. The caps are inclusive: 4096 geometry
// entries pass, 4097 are rejected.
constexpr std::size_t kGeometryEntryLimit = 4096;
constexpr std::size_t kTextureEntryLimit = 65536;
constexpr std::size_t kProducerLimit = 1024;
constexpr std::size_t kSpansPerProducerLimit = 4096;
// Applies to one snapshot, not to the sum of a cache: the size of a geometry entry or the full mip
// chain of a texture may be at most 67108864 bytes.
constexpr std::uint64_t kSnapshotByteLimit = 64ull * 1024 * 1024;

// A missing member throws from at(). The readers let that exception travel up to RestoreState,
// whose catch turns it into an error text, so they need no check for absence.
template <typename T>
T Number(const json& object, const char* name) {
    return ReadDocumentNumber<T>(object.at(name), name);
}

// The library's bool conversion is strict: a 0 or 1 in place of false or true throws.
bool Flag(const json& object, const char* name) {
    return object.at(name).get<bool>();
}

// Throws the library's own type error, so a list of the wrong type is reported in the same way as
// a scalar of the wrong type.
[[noreturn]] void NotAnArray(const json& value, const char* name) {
    throw json::type_error::create(302, std::string(name) + " must be an array, but is " + value.type_name(),
                                   &value);
}

// A list member that may be absent (or null); any other value that is not an array is malformed.
const json* OptionalList(const json& document, const char* name) {
    // The document must already be known to be an object; FormatVersion checks that before any
    // list is looked up.
    const auto it = document.find(name);
    // The null pointer stands for an empty list, and ReadTargets and ReadWaitingTransfers both
    // return success on it.
    if (it == document.end() || it->is_null()) return nullptr;
    if (!it->is_array()) NotAnArray(*it, name);
    return &*it;
}

// Unlike OptionalList, this throws for an absent member (from at) and for null, which is not an
// array.
const json& RequiredList(const json& document, const char* name) {
    const json& value = document.at(name);
    if (!value.is_array()) NotAnArray(value, name);
    return value;
}

// Returns false so that a reader can set the message and leave in one statement. A caller that
// passes no error string still gets the result.
bool Reject(std::string* error, const char* message) {
    if (error) *error = message;
    return false;
}

// Everything the document carries, read and checked, before any of it reaches the queue.
struct RestoredState {
    // Both ids are the next to hand out, so the ids saved in the ledger and in the waiting
    // transfers must lie below them.
    std::uint64_t next_submission_id = 0;
    std::uint64_t next_completion_id = 0;
    // A version 1 document has no geometry counters, so these two defaults are what the queue
    // gets. Content versions start at 1 because 0 is refused as a version.
    std::uint64_t next_geometry_content_version = 1;
    std::uint64_t geometry_snapshot_sequence = 0;
    std::unordered_map<Queue::GeometrySnapshotKey, Queue::GeometrySnapshotCacheEntry, Queue::GeometrySnapshotKeyHash>
        geometry;
    std::unordered_map<Queue::TextureSnapshotKey, Queue::TextureSnapshotCacheEntry, Queue::TextureSnapshotKeyHash>
        textures;
    // Least recently used first: geometry by its saved use counter, textures in document order.
    std::list<Queue::GeometrySnapshotKey> geometry_recency;
    std::list<Queue::TextureSnapshotKey> texture_recency;
    // Kept apart so that duplicates are found within each list. An address may stand in both
    // lists, and RestoreState merges the two sets when it applies them.
    std::set<std::uint32_t> known;
    std::set<std::uint32_t> invalidated;
    std::vector<Queue::RawCopyProducer> producers;
    std::vector<TavroPicaDisplayTransferSubmission> waiting_transfers;
};

// Needs geometry_snapshot_sequence to be in state already, since each entry's last use is checked
// against it. The recency list is built in a second pass, because the order of the saved entries
// is not relied on.
bool ReadGeometryCache(const json& document, RestoredState& state, std::string* error) {
    const json& list = document.at("geometry_snapshot_cache");
    if (!list.is_array() || list.size() > kGeometryEntryLimit) return Reject(error, "native PICA geometry cache is invalid");
    state.geometry.reserve(list.size());
    for (const json& element : list) {
        Queue::GeometrySnapshotKey key;
        key.kind = Number<std::uint8_t>(element, "kind");
        key.size = Number<std::uint64_t>(element, "size");
        key.slot = Number<std::uint8_t>(element, "slot");
        key.physical_address = Number<std::uint32_t>(element, "physical_address");
        Queue::GeometrySnapshotCacheEntry entry;
        entry.content_hash = Number<std::uint64_t>(element, "content_hash");
        entry.content_version = Number<std::uint64_t>(element, "content_version");
        entry.last_used_sequence = Number<std::uint64_t>(element, "last_used_sequence");
        // No entry can have been used later than the saved counter: with a counter of 10, last
        // uses 1 to 10 pass and 11 is rejected.
        const bool valid = key.size >= 1 && key.size <= kSnapshotByteLimit && key.kind <= 1 && key.slot <= 15 &&
                           entry.content_version != 0 && entry.last_used_sequence >= 1 &&
                           entry.last_used_sequence <= state.geometry_snapshot_sequence;
        // A second entry with the same key makes emplace report false, which rejects the document
        // instead of silently keeping the first one.
        if (!valid || !state.geometry.emplace(key, std::move(entry)).second) {
            return Reject(error, "native PICA geometry cache entry is invalid");
        }
    }
    // The hash map has no useful order, so the keys are copied out with their last use and sorted
    // by it.
    std::vector<std::pair<std::uint64_t, Queue::GeometrySnapshotKey>> by_use;
    by_use.reserve(state.geometry.size());
    for (const auto& [key, entry] : state.geometry) by_use.emplace_back(entry.last_used_sequence, key);
    // Last uses of 7, 3 and 5 give the list 3, 5, 7, which puts the least recently used key at the
    // front.
    std::stable_sort(by_use.begin(), by_use.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [sequence, key] : by_use) {
        // The entry stores its own place in the list. List iterators survive later insertions, so
        // the places stored earlier in this loop remain valid.
        state.geometry.at(key).recency = state.geometry_recency.insert(state.geometry_recency.end(), key);
    }
    return true;
}

// Runs for version 2 and later; the version decides whether the mip sampling members are expected.
// Entries are appended to the recency list as they come, so the saved order must be the order of
// use.
bool ReadTextureCache(const json& document, int version, RestoredState& state, std::string* error) {
    const json& list = document.at("texture_snapshot_cache");
    if (!list.is_array() || list.size() > kTextureEntryLimit) return Reject(error, "native PICA texture cache is invalid");
    state.textures.reserve(list.size());
    for (const json& element : list) {
        // The size function takes a texture state, so the members are gathered in one and the key
        // is then built from it.
        TavroPicaTextureState texture;
        texture.enabled = true;
        texture.physical_address = Number<std::uint32_t>(element, "physical_address");
        texture.width = Number<std::uint16_t>(element, "width");
        texture.height = Number<std::uint16_t>(element, "height");
        texture.format = Number<std::uint8_t>(element, "format");
        texture.type = Number<std::uint8_t>(element, "type");
        texture.wrap_s = Number<std::uint8_t>(element, "wrap_s");
        texture.wrap_t = Number<std::uint8_t>(element, "wrap_t");
        texture.min_linear = Flag(element, "min_linear");
        texture.mag_linear = Flag(element, "mag_linear");
        // A version 2 entry lacks these members. The state's defaults stay in place and become
        // part of the key.
        if (version >= 3) {
            texture.mip_linear = Flag(element, "mip_linear");
            texture.lod_bias_raw = Number<std::int16_t>(element, "lod_bias_raw");
            texture.min_mip_level = Number<std::uint8_t>(element, "min_mip_level");
            texture.max_mip_level = Number<std::uint8_t>(element, "max_mip_level");
        }
        // Just the two hashes are restored, without source or payload bytes. The next capture of
        // this texture therefore compares source_hash, and it rebuilds the entry even when the
        // hash matches.
        Queue::TextureSnapshotCacheEntry entry;
        entry.source_hash = Number<std::uint64_t>(element, "source_hash");
        entry.content_hash = Number<std::uint64_t>(element, "content_hash");

        // The values are matched by position, so their order must follow the key's members and
        // agree with KeyOf, which builds the keys used for lookup.
        const Queue::TextureSnapshotKey key{texture.physical_address, texture.width,        texture.height,
                                            texture.format,           texture.type,         texture.wrap_s,
                                            texture.wrap_t,           texture.min_linear,   texture.mag_linear,
                                            texture.mip_linear,       texture.lod_bias_raw, texture.min_mip_level,
                                            texture.max_mip_level};
        const std::optional<std::uint64_t> chain = TavroPicaTextureMipChainByteSize(texture);
        // Inserting before the check does no harm: a rejection discards the whole local state,
        // this entry included.
        const auto [placed, fresh] = state.textures.emplace(key, std::move(entry));
        if (!chain || *chain > kSnapshotByteLimit || !fresh) {
            return Reject(error, "native PICA texture cache entry is invalid");
        }
        placed->second.recency = state.texture_recency.insert(state.texture_recency.end(), key);
    }
    return true;
}

// The duplicate message is a parameter because the known and the invalidated targets share this
// reader but report different errors.
bool ReadTargets(const json* list, std::set<std::uint32_t>& targets, const char* duplicated, std::string* error) {
    if (!list) return true;
    for (const json& element : *list) {
        if (!targets.insert(ReadDocumentNumber<std::uint32_t>(element, "color render target")).second) {
            return Reject(error, duplicated);
        }
    }
    return true;
}

// Needs both next ids in state, because each producer is checked against them.
bool ReadLedger(const json& document, RestoredState& state, std::string* error) {
    const json& list = document.at("raw_copy_producers");
    if (!list.is_array() || list.size() > kProducerLimit) return Reject(error, "native PICA raw copy ledger is invalid");
    state.producers.reserve(list.size());
    for (const json& element : list) {
        Queue::RawCopyProducer producer;
        producer.completion_id = Number<std::uint64_t>(element, "completion_id");
        producer.after_draw_submission_id = Number<std::uint64_t>(element, "after_draw_submission_id");
        const json& spans = element.at("spans");
        // The array test comes first, so the size tests see a real array. With next_completion_id
        // 5 and next_submission_id 9, completion ids 1 to 4 and draw ids 0 to 8 pass.
        const bool valid = spans.is_array() && !spans.empty() && spans.size() <= kSpansPerProducerLimit &&
                           producer.completion_id >= 1 && producer.completion_id < state.next_completion_id &&
                           producer.after_draw_submission_id < state.next_submission_id;
        if (!valid) return Reject(error, "native PICA raw copy producer is invalid");
        producer.spans.reserve(spans.size());
        for (const json& span : spans) {
            const auto address = Number<std::uint32_t>(span, "address");
            const auto byte_count = Number<std::uint32_t>(span, "byte_count");
            // One bad span rejects the whole document rather than leaving a producer with part of
            // its ranges.
            if (address == 0 || byte_count == 0) return Reject(error, "native PICA raw copy span is invalid");
            producer.spans.push_back({address, byte_count});
        }
        state.producers.push_back(std::move(producer));
    }
    return true;
}

// Reads the plain transfers that SubmitDisplayTransfer parked because their input target was
// invalidated. Raw texture copies are not put on that list, so no copy size is read here.
bool ReadWaitingTransfers(const json* list, RestoredState& state, std::string* error) {
    if (!list) return true;
    // No limit on this list, so nothing is reserved ahead of its elements.
    for (const json& element : *list) {
        TavroPicaDisplayTransferSubmission transfer;
        transfer.completion_id = Number<std::uint64_t>(element, "completion_id");
        transfer.input_physical_address = Number<std::uint32_t>(element, "input_physical_address");
        transfer.output_physical_address = Number<std::uint32_t>(element, "output_physical_address");
        transfer.input_address = Number<std::uint32_t>(element, "input_address");
        transfer.output_address = Number<std::uint32_t>(element, "output_address");
        transfer.input_size = Number<std::uint32_t>(element, "input_size");
        transfer.output_size = Number<std::uint32_t>(element, "output_size");
        transfer.flags = Number<std::uint32_t>(element, "flags");
        // A completion id at or above the next one would be handed out a second time after the
        // restore.
        if (transfer.completion_id < 1 || transfer.completion_id >= state.next_completion_id ||
            transfer.input_physical_address == 0 || transfer.output_physical_address == 0) {
            return Reject(error, "native PICA restored display transfer state is invalid");
        }
        state.waiting_transfers.push_back(transfer);
    }
    return true;
}

// The format's version (1-4), 0 when the name is none of the four.
int FormatVersion(const json& document) {
    // Without this test a document that is an array or a number would be reported as incompatible;
    // throwing names its actual type instead.
    if (!document.is_object()) {
        throw json::type_error::create(302, std::string("state document must be an object, but is ") +
                                                document.type_name(),
                                       &document);
    }
    // An absent name matches none of the formats and gives 0, while a name that is not a string
    // throws.
    const auto it = document.find("format");
    const std::string format = it == document.end() ? std::string() : it->get<std::string>();
    const auto known = std::find(kSubmissionStateFormats.begin(), kSubmissionStateFormats.end(), format);
    // The third name has index 2 and gives version 3.
    return known == kSubmissionStateFormats.end() ? 0 : static_cast<int>(known - kSubmissionStateFormats.begin()) + 1;
}

}  // namespace

// Holds the lock from the first check to the last assignment, so no other locked call sees a
// half-restored queue. A failure while reading returns before any member of the queue is changed.
bool TavroNativePicaSubmissionQueue::RestoreState(const json& document, std::string* error) {
    std::lock_guard lock(mutex);
    RestoredState state;
    try {
        const int version = FormatVersion(document);
        // The deferral mode must match because it decides whether transfers and fills are queued
        // at all.
        if (version == 0 || Flag(document, "defer_gpu_backed_display_transfers") != defer_gpu_backed_display_transfers) {
            return Reject(error, "native PICA submission state is incompatible");
        }
        state.next_submission_id = Number<std::uint64_t>(document, "next_submission_id");
        state.next_completion_id = Number<std::uint64_t>(document, "next_completion_id");
        // The submit methods take a next submission id of 1 to mean that no draw exists and
        // otherwise subtract 1 from it. A 0 would pass that test and wrap around.
        if (state.next_submission_id == 0 || state.next_completion_id == 0) {
            return Reject(error, "native PICA submission sequence is invalid");
        }
        // A version 1 document skips this block, so the queue ends up with empty caches.
        if (version >= 2) {
            state.next_geometry_content_version = Number<std::uint64_t>(document, "next_geometry_content_version");
            state.geometry_snapshot_sequence = Number<std::uint64_t>(document, "geometry_snapshot_sequence");
            if (state.next_geometry_content_version == 0) {
                return Reject(error, "native PICA geometry cache sequence is invalid");
            }
            if (!ReadGeometryCache(document, state, error) || !ReadTextureCache(document, version, state, error)) {
                return false;
            }
        }
        // The known list is required in every version, the invalidated one is not.
        if (!ReadTargets(&RequiredList(document, "known_color_render_targets"), state.known,
                         "native PICA render target state is duplicated", error) ||
            !ReadTargets(OptionalList(document, "invalidated_color_render_targets"), state.invalidated,
                         "native PICA invalidated render target state is duplicated", error)) {
            return false;
        }
        // Older versions carry no ledger, so the producers stay empty and the observation pass
        // below has nothing to register.
        if (version >= 4 && !ReadLedger(document, state, error)) return false;
        if (!ReadWaitingTransfers(OptionalList(document, "restored_display_transfers_awaiting_target"), state, error)) {
            return false;
        }
    } catch (const std::exception& e) {
        if (error) *error = std::string("native PICA submission state decode failed: ") + e.what();
        return false;
    }

    // The ledger's spans are watched again, as registering them on the live path does.
    for (const RawCopyProducer& producer : state.producers) {
        for (const RawCopySpan& span : producer.spans) {
            // An observer is needed just when there is a span to watch. This pass runs ahead of
            // the first clear because it can still fail.
            if (!guest_write_observation ||
                !view.ForEachGuestAlias(span.address, span.byte_count, guest_write_observation)) {
                return Reject(error, "native PICA raw copy producer cannot be observed after restore");
            }
        }
    }

    // Work queued before the restore belongs to the replaced state and its ids, so it is dropped
    // rather than carried over.
    pending_hardware_register_writes.clear();
    pending_draws.clear();
    pending_completions.clear();
    pending_display_transfers.clear();
    pending_memory_fills.clear();
    // No target is known after a restore: every saved one waits for the renderer to hand it back.
    known_color_render_targets.clear();
    invalidated_color_render_targets = std::move(state.invalidated);
    // The merge takes over the addresses not yet present: invalidated {B, C} and known {A, B} give
    // {A, B, C}. RestoreGpuColorRenderTargetOwnership later moves them back to the known set one
    // by one.
    invalidated_color_render_targets.merge(state.known);
    restored_display_transfers_awaiting_target = std::move(state.waiting_transfers);
    // Swapped, so the entries' places in the recency lists stay valid.
    geometry_snapshot_cache.swap(state.geometry);
    texture_snapshot_cache.swap(state.textures);
    geometry_snapshot_recency.swap(state.geometry_recency);
    texture_snapshot_recency.swap(state.texture_recency);
    next_submission_id = state.next_submission_id;
    next_completion_id = state.next_completion_id;
    next_geometry_content_version = state.next_geometry_content_version;
    geometry_snapshot_sequence = state.geometry_snapshot_sequence;
    // Counting starts afresh, so figures from before the restore do not mix with those after it.
    runtime_profile = {};
    raw_copy_producers = std::move(state.producers);
    return true;
}

}  // namespace TavroNativeGame
