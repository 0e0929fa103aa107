#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_entry.h"

namespace Fast::Tavro {

// Every distinct native PICA graphics pipeline the renderer asked for during a run, written once at
// shutdown as a pipeline manifest a later start can prewarm from. No lock: observed only on the thread
// that submits draws, finished after drawing stopped.
class PicaGraphicsPipelineInventory {
public:
    bool Configure(const std::filesystem::path& path, std::string* error = nullptr);
    void Clear();
    // Invalid entries are skipped; a foreign descriptor schema or an id collision is remembered and
    // refuses the whole document at Finish.
    void Observe(PicaGraphicsPipelineManifestEntry entry, std::uint64_t canonicalPipelineId,
                 std::uint64_t settingsRevision);
    bool Enabled() const { return !path_.empty() && !finished_; }
    // Writes the manifest once; a failure keeps recording so a later call may try again.
    bool Finish(std::string* error = nullptr);
    std::size_t EntryCount() const { return entries_.size(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::map<std::uint64_t, PicaGraphicsPipelineManifestEntry> entries_;  // by structural id
    std::uint32_t descriptorSchemaVersion_ = 0;
    bool descriptorMismatch_ = false;
    bool identityCollision_ = false;
    bool finished_ = false;
};

}  // namespace Fast::Tavro
