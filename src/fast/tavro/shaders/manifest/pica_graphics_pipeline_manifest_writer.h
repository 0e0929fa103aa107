#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_entry.h"

namespace Fast::Tavro {

// Writes the entries as a pipeline manifest document, equivalent entries merged, in ascending id order.
// The document goes to the writer's own temporary beside the target first and is then moved over the
// target durably, so the target holds either the old or the new document. Refuses invalid entries,
// entries of another descriptor schema and two different entries under one id.
bool WritePicaGraphicsPipelineManifest(const std::filesystem::path& target, std::uint32_t descriptorSchemaVersion,
                                       std::span<const PicaGraphicsPipelineManifestEntry> entries,
                                       std::string* error = nullptr);

}  // namespace Fast::Tavro
