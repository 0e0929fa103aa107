/*
 * Collects shader sources between Configure and Finish, merging repeat observations into one entry
 * per stage and primary hash, then writes them as one JSON document. A set path turns recording on
 * and a successful write turns it off. Schema trouble is only remembered while observing; Finish
 * reports it and then writes nothing.
 */
#include "fast/tavro/shaders/stores/pica_effective_shader_inventory.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/durable_replace.h"

namespace Fast::Tavro {
namespace {

void SetInventoryError(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
}

// Ids go out as strings, so JSON readers that hold numbers as doubles cannot round them above
// 2^53. The set gives ascending order without duplicates.
nlohmann::json HexSet(const std::set<std::uint64_t>& values) {
    nlohmann::json array = nlohmann::json::array();
    for (std::uint64_t value : values) {
        array.push_back(FormatPicaAotShaderId(value));
    }
    return array;
}

}  // namespace

bool PicaEffectiveShaderInventory::Configure(const std::filesystem::path& path, std::string* error) {
    // Runs before the path check, so even a failed call drops the earlier recording and leaves
    // recording off.
    Clear();
    if (path.empty()) {
        SetInventoryError(error, "effective shader inventory path is empty");
        return false;
    }
    path_ = path;
    return true;
}

void PicaEffectiveShaderInventory::Clear() {
    path_.clear();
    entries_.clear();
    descriptorSchemaVersion_ = 0;
    schemaConflict_ = false;
    written_ = false;
}

void PicaEffectiveShaderInventory::Observe(PicaAotShaderStage stage, std::string_view source,
                                           std::uint32_t descriptorSchemaVersion, std::uint64_t canonicalPipelineId,
                                           std::uint64_t effectiveShaderKey, std::uint64_t settingsRevision) {
    if (!Enabled() || source.empty()) {
        return;
    }
    // The first nonzero version becomes the run's version. Observing 3, 3, 4 keeps 3 and sets the
    // conflict, which stays set until Clear; a zero version sets it too.
    if (descriptorSchemaVersion == 0) {
        schemaConflict_ = true;
    } else if (descriptorSchemaVersion_ == 0) {
        descriptorSchemaVersion_ = descriptorSchemaVersion;
    } else if (descriptorSchemaVersion != descriptorSchemaVersion_) {
        schemaConflict_ = true;
    }

    const PicaAotShaderSourceIdentity identity = IdentifyPicaAotShaderSource(source);
    // The key holds just the stage and primary hash, so the rest of the identity and the full text
    // are compared below before observations are merged. The same text in two stages makes two
    // entries.
    const auto [found, inserted] = entries_.try_emplace({static_cast<std::uint32_t>(stage), identity.hash_a});
    Entry& entry = found->second;
    if (inserted) {
        entry.stage = stage;
        entry.identity = identity;
        entry.source = source;
    } else if (entry.identity.hash_b != identity.hash_b || entry.identity.source_length != identity.source_length ||
               entry.source != source) {
        return;  // a colliding text: the first one of the key is kept
    }
    ++entry.observationCount;
    // A zero id still counts as an observation but is not listed, whereas settings revision 0 is
    // recorded like any other.
    if (canonicalPipelineId != 0) {
        entry.canonicalPipelineIds.insert(canonicalPipelineId);
    }
    if (effectiveShaderKey != 0) {
        entry.effectiveShaderKeys.insert(effectiveShaderKey);
    }
    entry.settingsRevisions.insert(settingsRevision);
}

bool PicaEffectiveShaderInventory::Finish(std::string* error) {
    // Without a path nothing was recorded; the result is false and `error` stays untouched.
    if (path_.empty()) {
        return false;
    }
    // Repeat calls succeed without writing again.
    if (written_) {
        return true;
    }
    if (entries_.empty()) {
        SetInventoryError(error, "effective shader inventory is empty");
        return false;
    }
    // One conflict anywhere in the run refuses the whole document, since it carries a single
    // schema version for all its shaders.
    if (descriptorSchemaVersion_ == 0 || schemaConflict_) {
        SetInventoryError(error, "effective shader inventory descriptor schema is invalid");
        return false;
    }

    nlohmann::json shaders = nlohmann::json::array();
    for (const auto& [key, entry] : entries_) {
        shaders.push_back({
            {"canonical_pipeline_ids", HexSet(entry.canonicalPipelineIds)},
            {"effective_shader_keys", HexSet(entry.effectiveShaderKeys)},
            {"observation_count", entry.observationCount},
            {"secondary_hash", FormatPicaAotShaderId(entry.identity.hash_b)},
            {"settings_revisions", entry.settingsRevisions},
            {"source", entry.source},
            {"source_id", FormatPicaAotShaderId(entry.identity.hash_a)},
            {"source_size", entry.identity.source_length},
            {"stage", PicaAotShaderStageName(entry.stage)},
        });
    }
    const nlohmann::json document = {
        {"descriptor_schema_version", descriptorSchemaVersion_},
        {"format", "tavro_pica_effective_shader_inventory_v1"},
        {"shader_count", entries_.size()},
        {"shaders", std::move(shaders)},
    };
    // A text that is not UTF-8 is written with replacement characters rather than failing the run's
    // whole document; the pack tool then refuses that entry, as its identity no longer matches.
    const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    if (path_.has_parent_path()) {
        std::error_code code;
        std::filesystem::create_directories(path_.parent_path(), code);
        if (code) {
            SetInventoryError(error, "could not create shader inventory directory: " + code.message());
            return false;
        }
    }
    tavro_platform::ReplacementFailure failure;
    if (!tavro_platform::ReplaceFileContents(path_, {text}, &failure)) {
        SetInventoryError(error, tavro_platform::DescribeReplacementFailure("effective shader inventory", failure));
        return false;
    }
    // Set only after the replacement succeeds, as it makes Enabled false. The entries remain, so
    // EntryCount still answers until Clear.
    written_ = true;
    return true;
}

}  // namespace Fast::Tavro
