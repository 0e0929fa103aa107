#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_stage.h"

namespace Fast::Tavro {

// Every distinct generated program that draws used during a run, written once as a JSON document
// from which an ahead-of-time pack can be built. No lock: observed only on the draw-submitting thread.
class PicaEffectiveShaderInventory {
public:
    struct Entry {
        PicaAotShaderStage stage = PicaAotShaderStage::Fragment;
        PicaAotShaderSourceIdentity identity;
        std::string source;  // the first text observed under this key
        std::uint64_t observationCount = 0;
        std::set<std::uint64_t> canonicalPipelineIds;
        std::set<std::uint64_t> effectiveShaderKeys;
        std::set<std::uint64_t> settingsRevisions;
    };

    bool Configure(const std::filesystem::path& path, std::string* error = nullptr);
    void Clear();
    void Observe(PicaAotShaderStage stage, std::string_view source, std::uint32_t descriptorSchemaVersion,
                 std::uint64_t canonicalPipelineId, std::uint64_t effectiveShaderKey, std::uint64_t settingsRevision);
    bool Enabled() const { return !path_.empty() && !written_; }
    // Writes the document to its own "<path>.tmp.<n>" and moves it over the path durably; a failure keeps
    // recording so Finish may run again.
    bool Finish(std::string* error = nullptr);
    std::size_t EntryCount() const { return entries_.size(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::map<std::pair<std::uint32_t, std::uint64_t>, Entry> entries_;  // (stage, primary hash)
    std::uint32_t descriptorSchemaVersion_ = 0;
    bool schemaConflict_ = false;
    bool written_ = false;
};

}  // namespace Fast::Tavro
