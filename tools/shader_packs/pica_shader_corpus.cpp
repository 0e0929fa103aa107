/*
 * Reads the JSON shader corpus into entries and writes entries back in the same form. Parsing
 * checks the document's outer shape first, then hands each item to an entry parser that fills one
 * entry and stops at its first fault; the caller adds the entry's name or index to that message.
 * The result is built in a local corpus, so the caller's object changes only when the whole
 * document is accepted. Formatting leaves out values that equal an entry's defaults, which parsing
 * restores by leaving the missing keys alone.
 */
#include "pica_shader_corpus.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

// Returns false so that a caller can report and leave in one statement. A null `error` drops the
// message but still fails.
bool Fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// Demands exactly `width` digits and full consumption, so a short word, a sign or a "0x" prefix is
// refused. from_chars also takes upper case, hence the last check: "000000ff" passes and
// "000000FF" does not. That check runs after `value` is written, so use `value` only when this
// returns true.
bool ParseHex(std::string_view digits, std::size_t width, std::uint32_t& value) {
    if (digits.size() != width) return false;
    const auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (code != std::errc{} || end != digits.data() + digits.size()) return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c < 'A' || c > 'F'; });
}

// Fills `entry` in place and may leave it half filled on failure. `message` is a predicate without
// a subject, such as "needs an \"origin\"", because the caller puts the entry's label in front.
bool ParseEntry(const json& item, PicaShaderCorpusEntry& entry, std::string& message) {
    if (!item.is_object()) return (message = "is not an object"), false;
    const auto name = item.find("name");
    if (name == item.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
        return (message = "needs a non-empty \"name\""), false;
    }
    // Stored before the other checks, so that their messages can name the entry; the caller falls
    // back to the index only while this is empty.
    entry.name = name->get<std::string>();
    for (const auto& [key, value] : item.items()) {
        // A misspelt optional key would otherwise pass as absent and quietly take its default. A
        // new key must be added here as well as to the code that reads and writes it.
        if (key != "name" && key != "origin" && key != "registers" && key != "vertex_program" &&
            key != "vertex_swizzles" && key != "composition" && key != "lighting_luts" && key != "surface_lighting") {
            return (message = "has an unknown key \"" + key + "\""), false;
        }
    }
    const auto origin = item.find("origin");
    if (origin == item.end() || !origin->is_string()) return (message = "needs an \"origin\""), false;
    entry.origin = origin->get<std::string>();
    // "fixture:" is 8 characters long, so a size of 8 means that the title is empty.
    if (entry.origin != "hand" && (entry.origin.rfind("fixture:", 0) != 0 || entry.origin.size() == 8)) {
        return (message = "has an origin other than \"hand\" or \"fixture:<title>\""), false;
    }
    for (const auto& [key, flag] : {std::pair{"lighting_luts", &entry.lighting_luts},
                                    std::pair{"surface_lighting", &entry.surface_lighting}}) {
        // A missing key is not an error: the flag keeps the false it has in a new entry.
        const auto found = item.find(key);
        if (found == item.end()) continue;
        if (!found->is_boolean()) return (message = std::string("has a \"") + key + "\" that is not true or false"), false;
        *flag = found->get<bool>();
    }
    const auto composition = item.find("composition");
    if (composition != item.end()) {
        // The order matters: the array's size is known before its elements are read, and their
        // type before their value. The ranges are tested on 64 bits, before the narrowing below,
        // so a layer of 256 is refused instead of becoming 0. Negative and fractional numbers are
        // not unsigned and fail too.
        if (!composition->is_array() || composition->size() != 2 || !(*composition)[0].is_number_unsigned() ||
            !(*composition)[1].is_number_unsigned() || (*composition)[0].get<std::uint64_t>() > 2 ||
            (*composition)[1].get<std::uint64_t>() > 255) {
            return (message = "has a \"composition\" that is not [domain 0-2, layer 0-255]"), false;
        }
        entry.composition_domain = static_cast<std::uint8_t>((*composition)[0].get<std::uint64_t>());
        entry.composition_layer = static_cast<std::uint8_t>((*composition)[1].get<std::uint64_t>());
    }
    for (const auto& [key, words] : {std::pair{"vertex_program", &entry.vertex_program},
                                     std::pair{"vertex_swizzles", &entry.vertex_swizzles}}) {
        const auto found = item.find(key);
        if (found == item.end()) continue;
        // RegenerateEntry copies both lists by index without a bound of its own, so this limit has
        // to hold here.
        if (!found->is_array() || found->size() > TavroNativeGame::kTavroPicaShaderWordCount) {
            return (message = std::string("has a \"") + key + "\" that is not a list of at most 4096 words"), false;
        }
        for (const json& word : *found) {
            std::uint32_t value = 0;
            if (!word.is_string() || !ParseHex(word.get_ref<const std::string&>(), 8, value)) {
                return (message = std::string("has a \"") + key + "\" word that is not 8 lower-case hexadecimal digits"),
                       false;
            }
            words->push_back(value);
        }
    }
    const auto registers = item.find("registers");
    if (registers == item.end() || !registers->is_array()) return (message = "needs a \"registers\" list"), false;
    for (const json& pair : *registers) {
        const std::string* text = pair.is_string() ? &pair.get_ref<const std::string&>() : nullptr;
        std::uint32_t index = 0;
        std::uint32_t value = 0;
        // Three digits, '=' and eight digits make 12 characters. The size is tested first, so the
        // index 3 and both substrings stay inside the text.
        if (text == nullptr || text->size() != 12 || (*text)[3] != '=' ||
            !ParseHex(std::string_view(*text).substr(0, 3), 3, index) ||
            !ParseHex(std::string_view(*text).substr(4), 8, value)) {
            return (message = "has a register that is not \"III=VVVVVVVV\" in lower-case hexadecimal"), false;
        }
        // Three hexadecimal digits reach 4095, and RegenerateEntry uses the index directly on the
        // packet's registers, so the bound is applied here.
        if (index >= TavroNativeGame::kTavroPicaRegisterCount) {
            return (message = "has register " + text->substr(0, 3) + " past the register file"), false;
        }
        // Comparing with the last index alone is enough, as the list is strictly ascending so far:
        // after 1c0, another 1c0 or 0ff is refused and 1c1 is accepted.
        if (!entry.registers.empty() && entry.registers.back().first >= index) {
            return (message = "lists register " + text->substr(0, 3) + " out of order or twice"), false;
        }
        entry.registers.emplace_back(static_cast<std::uint16_t>(index), value);
    }
    return true;
}

}  // namespace

bool ParsePicaShaderCorpus(std::string_view text, PicaShaderCorpus& out, std::string* error) {
    // With exceptions turned off, malformed text yields a discarded value instead of a throw.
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
        // The set takes a copy of the name, so the entry can still be moved into the corpus below.
        if (!names.insert(entry.name).second) {
            return Fail(error, "shader corpus entry \"" + entry.name + "\" is named twice");
        }
        corpus.entries.push_back(std::move(entry));
    }
    out = std::move(corpus);
    return true;
}

// Does no checking: registers are written in the order held, so an unsorted entry gives a document
// the parser refuses. The JSON object type sorts its keys, so equal corpora give equal text.
std::string FormatPicaShaderCorpus(const PicaShaderCorpus& corpus) {
    json entries = json::array();
    for (const PicaShaderCorpusEntry& entry : corpus.entries) {
        json registers = json::array();
        for (const auto& [index, value] : entry.registers) {
            char pair[16];
            // Zero padding gives the fixed widths the parser demands: index 0x1c0 with value 0xff
            // becomes "1c0=000000ff".
            std::snprintf(pair, sizeof(pair), "%03x=%08x", static_cast<unsigned>(index), static_cast<unsigned>(value));
            registers.push_back(pair);
        }
        json item = {{"name", entry.name}, {"origin", entry.origin}, {"registers", std::move(registers)}};
        for (const auto& [key, words] : {std::pair{"vertex_program", &entry.vertex_program},
                                         std::pair{"vertex_swizzles", &entry.vertex_swizzles}}) {
            if (words->empty()) continue;
            json list = json::array();
            for (const std::uint32_t word : *words) {
                char digits[16];
                std::snprintf(digits, sizeof(digits), "%08x", static_cast<unsigned>(word));
                list.push_back(digits);
            }
            item[key] = std::move(list);
        }
        // Both numbers are written when either is set: domain 0 with layer 3 gives [0, 3]. The
        // pair is left out only at [0, 0], which is what a missing key means.
        if (entry.composition_domain != 0 || entry.composition_layer != 0) {
            item["composition"] = {entry.composition_domain, entry.composition_layer};
        }
        if (entry.lighting_luts) item["lighting_luts"] = true;
        if (entry.surface_lighting) item["surface_lighting"] = true;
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
    // Reached only by a value outside the four enumerators, such as a cast integer.
    return "unknown";
}

}  // namespace Fast::Tavro
