// Shader code and pipeline records read from packs, caches and recordings on disk.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fast/spirv/spirv_cache.h"
#include "fast/spirv/spirv_pack.h"
#include "fast/spirv/spirv_stage.h"
#include "fast/spirv/spirv_stage_interface.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest.h"
#include "fast/tavro/shaders/recording/pica_variant_request_loader.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_pack.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_shader_stores {

namespace {

// The source text every saved cache entry of the corpus was stored for.
constexpr const char* kCachedSource = "void main() {}";

std::vector<std::uint32_t> Words(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint32_t> words(size / 4);
    if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
    return words;
}

}  // namespace

// The pack is read where it lies; the reader needs words aligned, as an embedded pack is.
TAVRO_FUZZ_TARGET(spirv_pack) {
    std::vector<std::uint32_t> aligned((size + 3) / 4);
    if (size != 0) std::memcpy(aligned.data(), data, size);
    std::string error;
    const auto entries = Fast::Renderer::ReadSpirvPack(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(aligned.data()), size), &error);
    for (const auto& entry : entries) {
        for (const auto& [name, value] : entry.defines) static_cast<void>(name.size() + value.size());
        Fast::Renderer::ReadSpirvStageInterface(entry.words);
    }
}

TAVRO_FUZZ_TARGET(aot_shader_pack) {
    Fast::Tavro::PicaAotShaderPack pack;
    std::string error;
    if (!pack.Load(tavro_fuzz::ScratchFile("shaders.pack", data, size), &error)) return;
    for (const auto stage : {Fast::Tavro::PicaAotShaderStage::Vertex, Fast::Tavro::PicaAotShaderStage::Fragment,
                             Fast::Tavro::PicaAotShaderStage::NriFragment}) {
        for (const auto word : pack.Find(stage, std::string_view("void main() {}"))) static_cast<void>(word);
    }
}

// The first eight bytes are the locations the next stage consumes, the rest the module's words.
TAVRO_FUZZ_TARGET(spirv_stage_interface) {
    std::uint64_t consumed = 0;
    std::memcpy(&consumed, data, std::min<std::size_t>(size, 8));
    const std::vector<std::uint32_t> words = Words(data + std::min<std::size_t>(size, 8), size - std::min<std::size_t>(size, 8));
    Fast::Renderer::ReadSpirvStageInterface(words);
    const std::vector<std::uint32_t> linked = Fast::Renderer::DropUnconsumedSpirvOutputs(words, consumed);
    Fast::Renderer::ReadSpirvStageInterface(linked);
}

// The bytes are one cache entry, read for the vertex and the fragment stage of the same source.
TAVRO_FUZZ_TARGET(spirv_cache) {
    Fast::Renderer::SpirvCache cache;
    cache.Configure(tavro_fuzz::ScratchFolder() / "spirv-cache", "fuzz-compiler");
    const auto entry = tavro_fuzz::ScratchFile("entry.spv", data, size);
    std::vector<std::uint32_t> words;
    cache.Load(entry, kCachedSource, Fast::Renderer::SpirvStage::Vertex, words);
    cache.Load(entry, kCachedSource, Fast::Renderer::SpirvStage::Fragment, words);
}

TAVRO_FUZZ_TARGET(pipeline_manifest) {
    Fast::Tavro::PicaGraphicsPipelineManifest manifest;
    std::string error;
    manifest.Load(tavro_fuzz::ScratchFile("pipelines.json", data, size), &error);
}

TAVRO_FUZZ_TARGET(variant_requests) {
    Fast::Tavro::PicaVariantRequestSession session;
    std::string error;
    Fast::Tavro::LoadPicaVariantRequests(tavro_fuzz::ScratchFile("requests.jsonl", data, size), session, &error);
}

}  // namespace tavro_fuzz_shader_stores
