// The queue's state document: identities and counters only, in an order that does not depend on
// the hash tables, so two queues with equal contents write equal documents.
#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/queue/tavro_pica_submission_state_format.h"

namespace TavroNativeGame {

namespace {

using nlohmann::json;
using Queue = TavroNativePicaSubmissionQueue;

// Builds one JSON document from the queue's counters, snapshot caches, render target sets, waiting
// transfers and raw-copy ledger, all under a single lock. Cache entries are gathered as pointers,
// sorted by tuples made of the same key fields that are written out, and then turned into objects.
// Sequences whose order already carries meaning are written as they stand. Snapshot bytes are left
// out and represented by their hashes.
auto GeometryOrder(const Queue::GeometrySnapshotKey& key) {
    return std::tuple(key.kind, key.slot, key.physical_address, key.size);
}

// Flags compare false before true and the bias as a signed number, which the tuple's members do.
auto TextureOrder(const Queue::TextureSnapshotKey& key) {
    // Earlier members decide first, so at one address a texture 64 wide precedes one 128 wide
    // whatever their heights. A field added to the key belongs here too: entries that tie would
    // come out in hash table order, as std::sort does not keep equal elements in place.
    return std::tuple(key.physical_address, key.width, key.height, key.format, key.type, key.wrap_s, key.wrap_t,
                      key.min_linear, key.mag_linear, key.mip_linear, key.lod_bias_raw, key.min_mip_level,
                      key.max_mip_level);
}

json SortedAddresses(const std::set<std::uint32_t>& addresses) {
    // A std::set already iterates ascending.
    json list = json::array();
    for (const std::uint32_t address : addresses) list.push_back(address);
    return list;
}

json TransferObject(const TavroPicaDisplayTransferSubmission& transfer) {
    return json{{"completion_id", transfer.completion_id},
                {"input_physical_address", transfer.input_physical_address},
                {"output_physical_address", transfer.output_physical_address},
                {"input_address", transfer.input_address},
                {"output_address", transfer.output_address},
                {"input_size", transfer.input_size},
                {"output_size", transfer.output_size},
                {"flags", transfer.flags}};
}

}  // namespace

// The lock is held throughout, so the counters, caches and ledger in one document belong to the
// same moment.
json TavroNativePicaSubmissionQueue::CaptureState() const {
    std::lock_guard lock(mutex);

    json transfers = json::array();
    for (const auto& transfer : restored_display_transfers_awaiting_target) transfers.push_back(TransferObject(transfer));

    // Pointers avoid copying the entries, and they stay valid because nothing here changes the
    // cache while they are in use.
    std::vector<std::pair<const GeometrySnapshotKey*, const GeometrySnapshotCacheEntry*>> geometry;
    geometry.reserve(geometry_snapshot_cache.size());
    for (const auto& [key, entry] : geometry_snapshot_cache) geometry.emplace_back(&key, &entry);
    // The comparison looks through the pointers at the keys; comparing the pointers themselves
    // would order entries by where they happen to be allocated.
    std::sort(geometry.begin(), geometry.end(),
              [](const auto& a, const auto& b) { return GeometryOrder(*a.first) < GeometryOrder(*b.first); });
    json geometry_list = json::array();
    for (const auto& [key, entry] : geometry) {
        // The write generation is not saved. The hash is what lets CaptureGeometryResource
        // recognise contents for an entry that has no bytes. Since the list is sorted by key,
        // recency survives only in last_used_sequence: of two entries with 9 and 4, the one with 4
        // was used longer ago, wherever it is listed.
        geometry_list.push_back(json{{"kind", key->kind},
                                     {"slot", key->slot},
                                     {"physical_address", key->physical_address},
                                     {"size", key->size},
                                     {"content_hash", entry->content_hash},
                                     {"content_version", entry->content_version},
                                     {"last_used_sequence", entry->last_used_sequence}});
    }

    std::vector<std::pair<const TextureSnapshotKey*, const TextureSnapshotCacheEntry*>> textures;
    textures.reserve(texture_snapshot_cache.size());
    for (const auto& [key, entry] : texture_snapshot_cache) textures.emplace_back(&key, &entry);
    std::sort(textures.begin(), textures.end(),
              [](const auto& a, const auto& b) { return TextureOrder(*a.first) < TextureOrder(*b.first); });
    json texture_list = json::array();
    // The reservation goes through the underlying array because json has no reserve of its own.
    texture_list.get_ref<json::array_t&>().reserve(textures.size());
    for (const auto& [key, entry] : textures) {
        // Each object is filled in place through this reference, which is not used after the next
        // element is added.
        json& element = texture_list.emplace_back(json::object());
        element["physical_address"] = key->physical_address;
        element["width"] = key->width;
        element["height"] = key->height;
        element["format"] = key->format;
        element["type"] = key->type;
        element["wrap_s"] = key->wrap_s;
        element["wrap_t"] = key->wrap_t;
        element["min_linear"] = key->min_linear;
        element["mag_linear"] = key->mag_linear;
        element["mip_linear"] = key->mip_linear;
        element["lod_bias_raw"] = key->lod_bias_raw;
        element["min_mip_level"] = key->min_mip_level;
        element["max_mip_level"] = key->max_mip_level;
        element["source_hash"] = entry->source_hash;
        element["content_hash"] = entry->content_hash;
    }

    json producers = json::array();
    // Written oldest first, as the ledger holds them, and deliberately not sorted:
    // CollectCopyReferences walks from the back for the newest copy and EnforceRawCopyBounds drops
    // from the front.
    for (const RawCopyProducer& producer : raw_copy_producers) {
        json spans = json::array();
        for (const RawCopySpan& span : producer.spans) {
            spans.push_back(json{{"address", span.address}, {"byte_count", span.byte_count}});
        }
        producers.push_back(json{{"completion_id", producer.completion_id},
                                 {"after_draw_submission_id", producer.after_draw_submission_id},
                                 {"spans", std::move(spans)}});
    }

    // A json object keeps its keys sorted by name, so the order of these assignments does not
    // affect the output.
    json document = json::object();
    document["format"] = kSubmissionStateFormats[3];
    document["defer_gpu_backed_display_transfers"] = defer_gpu_backed_display_transfers;
    document["next_submission_id"] = next_submission_id;
    document["next_completion_id"] = next_completion_id;
    // Saved beside the entries' own versions, so that numbering can continue past them and not
    // give new contents a version already in use.
    document["next_geometry_content_version"] = next_geometry_content_version;
    document["geometry_snapshot_sequence"] = geometry_snapshot_sequence;
    // The lists are moved in, which spares a deep copy of each cache listing.
    document["geometry_snapshot_cache"] = std::move(geometry_list);
    document["texture_snapshot_cache"] = std::move(texture_list);
    document["known_color_render_targets"] = SortedAddresses(known_color_render_targets);
    document["invalidated_color_render_targets"] = SortedAddresses(invalidated_color_render_targets);
    document["restored_display_transfers_awaiting_target"] = std::move(transfers);
    document["raw_copy_producers"] = std::move(producers);
    return document;
}

}  // namespace TavroNativeGame
