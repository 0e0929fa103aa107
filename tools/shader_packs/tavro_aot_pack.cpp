// Turns an effective shader inventory document into a "TVPSAOT" ahead-of-time shader pack, compiling
// every recorded source with the runtime's own compiler so the pack matches what a run would build.
//
// Usage: tavro_aot_pack INVENTORY.json PACK
// Any refused or failing entry ends the run with status 1, the entry named, and no pack written.

#include <fmt/format.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/spirv/shaderc_compiler.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_pack_writer.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_stage.h"

namespace {

using Fast::Tavro::FormatPicaAotShaderId;
using Fast::Tavro::PicaAotShaderBinary;
using Fast::Tavro::PicaAotShaderStage;

// The returned reference points into `object`, so it is good only while the document lives and is
// not changed. The exception names just the member; Run adds which shader it belongs to.
const std::string& StringMember(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) {
        throw std::runtime_error(fmt::format("\"{}\" is missing or not a string", name));
    }
    return found->get_ref<const std::string&>();
}

// A negative number, a fraction or a number written as a string is refused, not converted.
std::uint64_t UnsignedMember(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_number_unsigned()) {
        throw std::runtime_error(fmt::format("\"{}\" is missing or not an unsigned number", name));
    }
    return found->get<std::uint64_t>();
}

// Checks one inventory record fully before spending a compile on it. Failures are thrown,
// including those of the compiler, and Run puts the shader's index and id in front.
PicaAotShaderBinary CompileEntry(const nlohmann::json& shader, std::size_t index) {
    if (!shader.is_object()) {
        throw std::runtime_error("is not an object");
    }
    const std::string& source = StringMember(shader, "source");
    const std::string& stageName = StringMember(shader, "stage");
    PicaAotShaderStage stage{};
    if (!Fast::Tavro::ParsePicaAotShaderStage(stageName, stage)) {
        throw std::runtime_error(fmt::format("unknown stage \"{}\"", stageName));
    }
    const auto identity = Fast::Tavro::IdentifyPicaAotShaderSource(source);
    // The identity is computed again from the source, and both hashes and the length must match
    // the record. A source changed without its ids stops here instead of entering the pack under
    // an identity the inventory does not list.
    if (StringMember(shader, "source_id") != FormatPicaAotShaderId(identity.hash_a) ||
        StringMember(shader, "secondary_hash") != FormatPicaAotShaderId(identity.hash_b) ||
        UnsignedMember(shader, "source_size") != identity.source_length) {
        throw std::runtime_error("the recorded identity differs from its source");
    }
    const std::string name = fmt::format("shader{}.{}", index, stageName);
    // Everything but Vertex is compiled as a fragment shader, so a further stage would need its
    // own case here.
    const auto compilerStage =
        stage == PicaAotShaderStage::Vertex ? Fast::Renderer::SpirvStage::Vertex : Fast::Renderer::SpirvStage::Fragment;
    return {stage, identity, Fast::Renderer::CompileShadercSpirv(source, compilerStage, name.c_str())};
}

// Compiles all shaders before writing, so a failure in any of them throws while the pack path is
// still untouched. Modules keep the inventory's order.
int Run(const std::string& inventoryPath, const std::string& packPath) {
    nlohmann::json document;
    {
        std::ifstream stream(inventoryPath, std::ios::binary);
        if (!stream) {
            throw std::runtime_error("cannot read the inventory");
        }
        // Malformed JSON throws here and is reported by main.
        document = nlohmann::json::parse(stream);
    }
    if (!document.is_object() || !document.contains("shaders") || !document["shaders"].is_array() ||
        document["shaders"].empty()) {
        throw std::runtime_error("the inventory holds no shaders");
    }
    const std::uint64_t schema = UnsignedMember(document, "descriptor_schema_version");
    // Tested on 64 bits because the version is narrowed to 32 further down: 4294967296 would
    // otherwise arrive there as 0.
    if (schema == 0 || schema > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("\"descriptor_schema_version\" is not a non-zero 32-bit number");
    }
    std::vector<PicaAotShaderBinary> binaries;
    const nlohmann::json& shaders = document["shaders"];
    for (std::size_t index = 0; index < shaders.size(); ++index) {
        try {
            binaries.push_back(CompileEntry(shaders[index], index));
        } catch (const std::exception& error) {
            const nlohmann::json& shader = shaders[index];
            // The entry being reported may itself be malformed, so its id is read only after each
            // check, with "?" in its place otherwise. A fourth item that is a plain number gives
            // "shader 3 (?): is not an object".
            const auto id = shader.is_object() && shader.contains("source_id") && shader["source_id"].is_string()
                                ? shader["source_id"].get<std::string>()
                                : std::string("?");
            throw std::runtime_error(fmt::format("shader {} ({}): {}", index, id, error.what()));
        }
    }
    std::string error;
    if (!Fast::Tavro::WritePicaAotShaderPack(packPath, static_cast<std::uint32_t>(schema), binaries, &error)) {
        throw std::runtime_error(error);
    }
    std::cout << fmt::format("tavro_aot_pack: wrote {} modules to {}\n", binaries.size(), packPath);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Wrong usage returns 2, which lets a script tell it from a failed run, which returns 1.
    if (argc != 3) {
        std::cerr << "usage: tavro_aot_pack INVENTORY.json PACK\n";
        return 2;
    }
    // The single place where failures become an exit status: the functions above throw and print
    // no errors themselves.
    try {
        return Run(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::cerr << fmt::format("tavro_aot_pack: {}: {}\n", argv[1], error.what());
        return 1;
    }
}
