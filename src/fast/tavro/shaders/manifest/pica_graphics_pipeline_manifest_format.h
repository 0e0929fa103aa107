/*
 * Holds the format name, schema number and pipeline limit that the manifest writer stamps and
 * enforces.
 */
#pragma once

#include <cstddef>

namespace Fast::Tavro {

inline constexpr const char* kPicaGraphicsPipelineManifestFormat = "tavro_pica_pipeline_manifest_v2";
inline constexpr unsigned kPicaGraphicsPipelineManifestSchemaVersion = 2;
inline constexpr std::size_t kPicaGraphicsPipelineManifestMaxPipelines = 65536;

}  // namespace Fast::Tavro
