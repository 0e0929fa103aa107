#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_entry.h"

namespace Fast::Tavro {

// A loaded pipeline manifest document: its descriptor schema and its entries in ascending id order,
// one per id. Read once at start-up; nothing changes while prewarming walks it.
class PicaGraphicsPipelineManifest {
public:
    // Replaces what was loaded; a failed load leaves the manifest empty.
    bool Load(const std::filesystem::path& path, std::string* error = nullptr);
    void Clear();
    bool Loaded() const { return !entries_.empty() && !path_.empty(); }
    std::uint32_t DescriptorSchemaVersion() const { return descriptorSchemaVersion_; }
    std::span<const PicaGraphicsPipelineManifestEntry> Entries() const { return entries_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::uint32_t descriptorSchemaVersion_ = 0;
    std::vector<PicaGraphicsPipelineManifestEntry> entries_;
};

}  // namespace Fast::Tavro
