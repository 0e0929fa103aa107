#include "pica_shader_corpus.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <set>

#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/variants/pica_nri_fragment_shader_variant.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

bool Fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

bool ParseHex(std::string_view digits, std::size_t width, std::uint32_t& value) {
    if (digits.size() != width) return false;
    const auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (code != std::errc{} || end != digits.data() + digits.size()) return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c < 'A' || c > 'F'; });
}

bool ParseEntry(const json& item, PicaShaderCorpusEntry& entry, std::string& message) {
    if (!item.is_object()) return (message = "is not an object"), false;
    const auto name = item.find("name");
    if (name == item.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
        return (message = "needs a non-empty \"name\""), false;
    }
    entry.name = name->get<std::string>();
    for (const auto& [key, value] : item.items()) {
        if (key != "name" && key != "origin" && key != "registers" && key != "lighting_luts") {
            return (message = "has an unknown key \"" + key + "\""), false;
        }
    }
    const auto origin = item.find("origin");
    if (origin == item.end() || !origin->is_string()) return (message = "needs an \"origin\""), false;
    entry.origin = origin->get<std::string>();
    if (entry.origin != "hand" && (entry.origin.rfind("fixture:", 0) != 0 || entry.origin.size() == 8)) {
        return (message = "has an origin other than \"hand\" or \"fixture:<title>\""), false;
    }
    const auto luts = item.find("lighting_luts");
    if (luts != item.end()) {
        if (!luts->is_boolean()) return (message = "has a \"lighting_luts\" that is not true or false"), false;
        entry.lighting_luts = luts->get<bool>();
    }
    const auto registers = item.find("registers");
    if (registers == item.end() || !registers->is_array()) return (message = "needs a \"registers\" list"), false;
    for (const json& pair : *registers) {
        const std::string* text = pair.is_string() ? &pair.get_ref<const std::string&>() : nullptr;
        std::uint32_t index = 0;
        std::uint32_t value = 0;
        if (text == nullptr || text->size() != 12 || (*text)[3] != '=' ||
            !ParseHex(std::string_view(*text).substr(0, 3), 3, index) ||
            !ParseHex(std::string_view(*text).substr(4), 8, value)) {
            return (message = "has a register that is not \"III=VVVVVVVV\" in lower-case hexadecimal"), false;
        }
        if (index >= TavroNativeGame::kTavroPicaRegisterCount) {
            return (message = "has register " + text->substr(0, 3) + " past the register file"), false;
        }
        if (!entry.registers.empty() && entry.registers.back().first >= index) {
            return (message = "lists register " + text->substr(0, 3) + " out of order or twice"), false;
        }
        entry.registers.emplace_back(static_cast<std::uint16_t>(index), value);
    }
    return true;
}

// Where effect programs sample the shadow atlases; the run's render-interface forms declare all three.
constexpr Renderer3ds::PicaNriFragmentShaderExtensions kExtensions{"pica_vsm_atlas", "pica_point_shadow_atlas",
                                                                   "pica_contact_shadow"};

class TableBuilder {
public:
    explicit TableBuilder(std::vector<PicaShaderPackText>& texts) : texts_(texts) {}

    void Add(std::string text, bool renderInterface, const std::string& entry) {
        if (!seen_.insert({text, renderInterface}).second) return;
        PicaShaderPackText item;
        item.identity = IdentifyPicaAotShaderSource(text);
        item.text = std::move(text);
        item.render_interface = renderInterface;
        item.entry = entry;
        texts_.push_back(std::move(item));
    }

private:
    std::vector<PicaShaderPackText>& texts_;
    std::set<std::pair<std::string, bool>> seen_;
};

bool GenerateCanonical(const PicaShaderCorpusEntry& entry, TavroNativeGame::TavroPicaGeneratedFragmentShader& shader,
                       std::string* error) {
    auto packet = std::make_unique<TavroNativeGame::TavroPicaDrawPacket>();
    for (const auto& [index, value] : entry.registers) packet->registers[index] = value;
    if (entry.lighting_luts) {
        auto luts = std::make_shared<TavroNativeGame::TavroPicaLightingLutState>();
        luts->content_hash = TavroNativeGame::ComputeTavroPicaLightingLutContentHash(*luts);
        luts->content_hash_valid = true;
        packet->lighting_luts = std::move(luts);
    }
    TavroNativeGame::TavroPicaDecodedDrawState state;
    std::string message;
    if (!TavroNativeGame::DecodeTavroPicaDrawState(*packet, state, &message)) {
        return Fail(error, "corpus entry \"" + entry.name + "\": the registers do not decode: " + message);
    }
    if (!TavroNativeGame::GenerateTavroPicaFragmentShader(*packet, state, shader, &message,
                                                          TavroNativeGame::TavroPicaShaderBuildPurpose::LiveDraw,
                                                          TavroNativeGame::TavroPicaTevMode::Specialized)) {
        return Fail(error, "corpus entry \"" + entry.name + "\": the fragment generator refused it: " + message);
    }
    return true;
}

}  // namespace

bool ParsePicaShaderCorpus(std::string_view text, PicaShaderCorpus& out, std::string* error) {
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) return Fail(error, "the shader corpus is not JSON");
    if (!document.is_object() || document.size() != 3 || !document.contains("format") ||
        !document.contains("version") || !document.contains("entries")) {
        return Fail(error, "the shader corpus must hold exactly \"format\", \"version\" and \"entries\"");
    }
    if (document["format"] != kPicaShaderCorpusFormat) return Fail(error, "not a shader corpus");
    if (!document["version"].is_number_unsigned() || document["version"].get<std::uint64_t>() != kPicaShaderCorpusVersion) {
        return Fail(error, "a shader corpus of an unknown version");
    }
    if (!document["entries"].is_array()) return Fail(error, "the shader corpus \"entries\" must be a list");
    PicaShaderCorpus corpus;
    std::set<std::string> names;
    for (std::size_t i = 0; i < document["entries"].size(); ++i) {
        PicaShaderCorpusEntry entry;
        std::string message;
        if (!ParseEntry(document["entries"][i], entry, message)) {
            const std::string label = entry.name.empty() ? "entry " + std::to_string(i) : "entry \"" + entry.name + "\"";
            return Fail(error, "shader corpus " + label + " " + message);
        }
        if (!names.insert(entry.name).second) {
            return Fail(error, "shader corpus entry \"" + entry.name + "\" is named twice");
        }
        corpus.entries.push_back(std::move(entry));
    }
    out = std::move(corpus);
    return true;
}

std::string FormatPicaShaderCorpus(const PicaShaderCorpus& corpus) {
    json entries = json::array();
    for (const PicaShaderCorpusEntry& entry : corpus.entries) {
        json registers = json::array();
        for (const auto& [index, value] : entry.registers) {
            char pair[16];
            std::snprintf(pair, sizeof(pair), "%03x=%08x", static_cast<unsigned>(index), static_cast<unsigned>(value));
            registers.push_back(pair);
        }
        json item = {{"name", entry.name}, {"origin", entry.origin}, {"registers", std::move(registers)}};
        if (entry.lighting_luts) item["lighting_luts"] = true;
        entries.push_back(std::move(item));
    }
    const json document = {{"format", kPicaShaderCorpusFormat}, {"version", kPicaShaderCorpusVersion},
                           {"entries", std::move(entries)}};
    return document.dump(2) + "\n";
}

std::string_view PicaShaderPackTableName(PicaShaderPackTable table) {
    switch (table) {
        case PicaShaderPackTable::Native: return "native";
        case PicaShaderPackTable::Temporal: return "temporal";
        case PicaShaderPackTable::Toon: return "toon";
        case PicaShaderPackTable::Uber: return "uber";
    }
    return "unknown";
}

bool RegeneratePicaShaderCorpusTexts(const PicaShaderCorpus& corpus, PicaShaderPackTexts& out, std::string* error) {
    PicaShaderPackTexts texts;
    TableBuilder native(texts.tables[static_cast<std::size_t>(PicaShaderPackTable::Native)]);
    for (const PicaShaderCorpusEntry& entry : corpus.entries) {
        TavroNativeGame::TavroPicaGeneratedFragmentShader shader;
        if (!GenerateCanonical(entry, shader, error)) return false;
        Renderer3ds::PicaNriFragmentShaderVariant nri = Renderer3ds::BuildPicaNriFragmentShaderVariant(shader.source, kExtensions);
        if (!nri.valid) {
            return Fail(error, "corpus entry \"" + entry.name + "\": no render-interface form: " + nri.error);
        }
        native.Add(shader.source, false, entry.name);
        native.Add(std::move(nri.source), true, entry.name);
    }
    out = std::move(texts);
    return true;
}

}  // namespace Fast::Tavro
