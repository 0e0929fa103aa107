/*
 * Collects pipeline entries under their structural id and writes them as one manifest. Configure
 * starts a recording, Observe adds to it or merges into it, and Finish writes it and stops further
 * recording. Problems seen by Observe are latched in flags, because it has no way to report them,
 * and only Clear resets them.
 */
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_inventory.h"

#include <utility>
#include <vector>

#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_writer.h"

namespace Fast::Tavro {
namespace {

bool FailInventory(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

}  // namespace

bool PicaGraphicsPipelineInventory::Configure(const std::filesystem::path& path, std::string* error) {
    // The old recording is dropped even when the new path is then refused.
    Clear();
    if (path.empty()) {
        return FailInventory(error, "PICA pipeline inventory path is empty");
    }
    path_ = path;
    return true;
}

void PicaGraphicsPipelineInventory::Clear() {
    path_.clear();
    entries_.clear();
    descriptorSchemaVersion_ = 0;
    descriptorMismatch_ = false;
    identityCollision_ = false;
    finished_ = false;
}

void PicaGraphicsPipelineInventory::Observe(PicaGraphicsPipelineManifestEntry entry, std::uint64_t canonicalPipelineId,
                                            std::uint64_t settingsRevision) {
    if (!Enabled() || !entry.Valid()) {
        return;
    }
    // 0 means no entry has been accepted yet; the first valid one fixes the schema for the whole
    // recording.
    if (descriptorSchemaVersion_ == 0) {
        descriptorSchemaVersion_ = entry.descriptor_schema_version;
    } else if (entry.descriptor_schema_version != descriptorSchemaVersion_) {
        descriptorMismatch_ = true;
        return;
    }

    const std::uint64_t id = entry.StructuralId();
    // An equal id is not taken as proof of an equal pipeline; StructurallyEquivalent decides that
    // below.
    const auto stored = entries_.find(id);
    if (stored == entries_.end()) {
        // Whatever count the caller's entry held, this is one observation.
        entry.observation_count = 1;
        if (canonicalPipelineId != 0) {
            // An id of 0 means none is known and is not stored.
            entry.canonical_pipeline_ids.insert(canonicalPipelineId);
        }
        entry.settings_revisions.insert(settingsRevision);
        entries_.emplace(id, std::move(entry));
        return;
    }
    PicaGraphicsPipelineManifestEntry& known = stored->second;
    if (!known.StructurallyEquivalent(entry)) {
        identityCollision_ = true;
        // The stored entry stays as it was; the flag alone makes Finish fail.
        return;
    }
    ++known.observation_count;
    known.canonical_pipeline_ids.insert(entry.canonical_pipeline_ids.begin(), entry.canonical_pipeline_ids.end());
    if (canonicalPipelineId != 0) {
        known.canonical_pipeline_ids.insert(canonicalPipelineId);
    }
    known.settings_revisions.insert(settingsRevision);
}

bool PicaGraphicsPipelineInventory::Finish(std::string* error) {
    // Without a configured path nothing is written, and `error` is left untouched.
    if (path_.empty()) {
        return false;
    }
    // A repeated call after a successful write reports success without writing again.
    if (finished_) {
        return true;
    }
    if (entries_.empty()) {
        return FailInventory(error, "PICA pipeline inventory is empty");
    }
    if (descriptorSchemaVersion_ == 0 || descriptorMismatch_ || identityCollision_) {
        return FailInventory(error, "PICA pipeline inventory contract is invalid");
    }
    std::vector<PicaGraphicsPipelineManifestEntry> entries;
    entries.reserve(entries_.size());
    // The map iterates by ascending id, so the list handed to the writer does not depend on the
    // order in which pipelines were first seen.
    for (const auto& [id, entry] : entries_) {
        entries.push_back(entry);
    }
    if (!WritePicaGraphicsPipelineManifest(path_, descriptorSchemaVersion_, entries, error)) {
        return false;
    }
    // Set only after the write succeeded; from here on Enabled() is false and Observe ignores its
    // input.
    finished_ = true;
    return true;
}

}  // namespace Fast::Tavro
