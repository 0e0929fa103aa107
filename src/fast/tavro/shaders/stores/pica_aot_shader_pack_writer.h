#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_stage.h"

namespace Fast::Tavro {

struct PicaAotShaderBinary {
    PicaAotShaderStage stage = PicaAotShaderStage::Fragment;
    PicaAotShaderSourceIdentity identity;
    std::vector<std::uint32_t> spirv;
};

// Writes a "TVPSAOT" pack of the binaries in key order to its own "<path>.tmp.<n>" and moves it over `path`
// durably. On failure `error` gets the reason and the old target stays as it was.
bool WritePicaAotShaderPack(const std::filesystem::path& path, std::uint32_t descriptorSchemaVersion,
                            std::span<const PicaAotShaderBinary> binaries, std::string* error = nullptr);

}  // namespace Fast::Tavro
