/*
 * Converts a draw to a JSON record and back. Encoding turns register, uniform, program and table
 * words into hexadecimal strings and passes the large ones to a callback, storing the id it
 * returns; decoding looks those ids up in a map of payloads. Word strings drop their trailing
 * zeros, so the decoder fills fixed-size arrays and zeroes what the text does not cover. The
 * decoding helpers report bad input by throwing, and the public decoder turns that into a message.
 * Encoder and decoder must agree on member names and on the order of the tables.
 */
#include "tavro_native/trace/tavro_pica_raw_draw_record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace TavroNativeGame {

namespace {

using json = nlohmann::json;

// Room for the six fog and procedural tables together. Append and Take check no bounds, so the
// sizes of those tables must not add up to more than this.
constexpr std::size_t kLutTableWords = 1024;
constexpr std::size_t kLutPayloadWords = kLutTableWords + kTavroPicaLightingLutWordCount;

constexpr char kHexDigits[] = "0123456789abcdef";

// Ends the decoding of the whole record: DecodeTavroPicaRawDraw catches the exception and puts the
// reason in its message.
[[noreturn]] void Fail(const char* reason) { throw std::runtime_error(reason); }

// The digit's value, or -1 for any other character. Upper case is accepted although the encoder
// writes lower case.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only a non-negative JSON integer that fits the member: a float, a negative or a wider value
// would be narrowed (or, for a float, converted with undefined behaviour).
template <typename T>
T Unsigned(const json& value) {
    if (!value.is_number_integer()) Fail("raw draw number is out of range");
    // The library stores parsed non-negative integers as unsigned, but a value built in memory may
    // be signed and still valid. The sign is tested before the conversion below, which would turn
    // -1 into the largest 64-bit number.
    if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0) Fail("raw draw number is out of range");
    const std::uint64_t number = value.get<std::uint64_t>();
    // For an 8-bit member 255 passes and 256 is refused.
    if (number > std::numeric_limits<T>::max()) Fail("raw draw number is out of range");
    return static_cast<T>(number);
}

// The library throws on a value that is not a boolean, which refuses the record just as Fail does;
// Text relies on the same for strings.
bool Boolean(const json& value) { return value.get<bool>(); }

const std::string& Text(const json& value) { return value.get_ref<const std::string&>(); }

// Decodes into exactly `out.size()` words, those past the text's end zero.
void DecodeWords(std::string_view text, std::span<std::uint32_t> out) {
    // Shorter text is valid because the encoder leaves out trailing zeros, but it must hold whole
    // words: 16 digits fill two words, 12 are refused.
    if (text.size() % 8 != 0 || text.size() / 8 > out.size()) Fail("raw draw word array has an invalid length");
    std::fill(out.begin(), out.end(), 0u);
    for (std::size_t k = 0; k < text.size() / 8; ++k) {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const int digit = HexValue(text[8 * k + i]);
            if (digit < 0) Fail("raw draw word is not hexadecimal");
            // The first digit is the highest, so "0000001a" gives 26.
            word = (word << 4) | static_cast<std::uint32_t>(digit);
        }
        out[k] = word;
    }
}

void DecodeWordValue(const json& value, std::span<std::uint32_t> out) { DecodeWords(Text(value), out); }

std::uint64_t Identity(const json& value) {
    const std::string& text = Text(value);
    std::size_t first = 0;
    while (first < text.size() && text[first] == '0') ++first;
    // Leading zeros do not count towards the 16 digits that fit 64 bits, and shifting them through
    // below loses nothing. A text of zeros alone is the value 0, an empty one is refused.
    if (text.empty() || text.size() - first > 16) Fail("invalid hexadecimal identity");
    std::uint64_t number = 0;
    for (const char c : text) {
        const int digit = HexValue(c);
        if (digit < 0) Fail("invalid hexadecimal identity");
        number = (number << 4) | static_cast<std::uint64_t>(digit);
    }
    return number;
}

void IdentityArray(const json& value, std::uint64_t& a, std::uint64_t& b, std::uint64_t& length) {
    // The size is checked first because indexing a constant array past its end is undefined.
    if (!value.is_array() || value.size() != 3) Fail("raw draw witness identity is invalid");
    a = Identity(value[0]);
    b = Identity(value[1]);
    length = Unsigned<std::uint64_t>(value[2]);
}

json IdentityArray(std::uint64_t a, std::uint64_t b, std::uint64_t length) {
    return json::array({FormatTavroPicaRawDrawIdentity(a), FormatTavroPicaRawDrawIdentity(b), length});
}

// Stores the bit patterns instead of decimal text, so negative zero and NaN bits come back
// unchanged. The vector (1, 0, 0, 0) gives the words 3f800000, 0, 0, 0, and if it is the last one
// its three zeros are dropped from the text. Negative zero is 80000000 and therefore is not
// dropped.
template <std::size_t N>
std::string EncodeFloats(const std::array<TavroPicaVec4, N>& vectors) {
    std::array<std::uint32_t, N * 4> words{};
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t c = 0; c < 4; ++c) words[i * 4 + c] = std::bit_cast<std::uint32_t>(vectors[i][c]);
    }
    return EncodeTavroPicaRawDrawWords(words);
}

template <std::size_t N>
void DecodeFloats(const json& value, std::array<TavroPicaVec4, N>& vectors) {
    std::array<std::uint32_t, N * 4> words{};
    DecodeWordValue(value, words);
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t c = 0; c < 4; ++c) vectors[i][c] = std::bit_cast<float>(words[i * 4 + c]);
    }
}

// Integer uniform n is the register word as written: component x in the low byte.
std::string EncodeIntegers(const TavroPicaShaderState& unit) {
    std::array<std::uint32_t, 4> words{};
    for (std::size_t n = 0; n < 4; ++n) {
        const auto& bytes = unit.integer_uniforms[n];
        // The bytes 1, 2, 3, 4 become 0x04030201, written as "04030201". DecodeIntegers takes them
        // out again from the low byte up.
        words[n] = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                   (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    }
    return EncodeTavroPicaRawDrawWords(words);
}

void DecodeIntegers(const json& value, TavroPicaShaderState& unit) {
    std::array<std::uint32_t, 4> words{};
    DecodeWordValue(value, words);
    for (std::size_t n = 0; n < 4; ++n) {
        for (std::size_t b = 0; b < 4; ++b) unit.integer_uniforms[n][b] = static_cast<std::uint8_t>(words[n] >> (8 * b));
    }
}

// Both memories are handed out at their full size, and the text loses only its trailing zeros. The
// word counts are therefore stored on their own: they cannot be told from the length of the text.
json EncodeShader(const TavroPicaShaderState& unit, const TavroPicaRawDrawResourceCallback& resource) {
    std::uint32_t booleans = 0;
    // Uniform n is bit n, so with only uniforms 0 and 3 set the number is 9.
    for (std::size_t n = 0; n < 16; ++n) booleans |= unit.boolean_uniforms[n] ? (1u << n) : 0u;
    // The program before the swizzles: the callback sees the payloads in this order.
    std::string program = resource("program", EncodeTavroPicaRawDrawWords({unit.program.data, kTavroPicaShaderWordCount}));
    std::string swizzles =
        resource("program", EncodeTavroPicaRawDrawWords({unit.swizzles.data, kTavroPicaShaderWordCount}));
    json shader = json::object();
    shader["b"] = booleans;
    shader["f"] = EncodeFloats(unit.float_uniforms);
    shader["i"] = EncodeIntegers(unit);
    shader["program"] = std::move(program);
    shader["program_words"] = unit.program_word_count;
    shader["swizzle_words"] = unit.swizzle_word_count;
    shader["swizzles"] = std::move(swizzles);
    return shader;
}

// The result refers into `resources`, so nothing is copied. `missing` is the reason given when the
// id is not there.
const std::string& Payload(const json& id, const std::map<std::string, std::string>& resources, const char* missing) {
    const auto found = resources.find(Text(id));
    if (found == resources.end()) Fail(missing);
    return found->second;
}

// Decodes into a new array and replaces `memory` only when the whole payload is valid.
void DecodeMemory(const std::string& payload, TavroPicaSharedArray<unsigned int, kTavroPicaShaderWordCount>& memory) {
    TavroPicaSharedArray<unsigned int, kTavroPicaShaderWordCount> fresh;
    DecodeWords(payload, {fresh.data, kTavroPicaShaderWordCount});
    memory = std::move(fresh);
}

void DecodeShader(const json& object, const std::map<std::string, std::string>& resources, TavroPicaShaderState& unit) {
    DecodeMemory(Payload(object.at("program"), resources, "raw draw references a missing program"), unit.program);
    DecodeMemory(Payload(object.at("swizzles"), resources, "raw draw references a missing program"), unit.swizzles);
    unit.program_word_count = Unsigned<std::uint64_t>(object.at("program_words"));
    unit.swizzle_word_count = Unsigned<std::uint64_t>(object.at("swizzle_words"));
    // The counts are read at 64 bits and then held to the size of the memories; a count equal to
    // that size is valid.
    if (unit.program_word_count > kTavroPicaShaderWordCount || unit.swizzle_word_count > kTavroPicaShaderWordCount) {
        Fail("raw draw program word count is invalid");
    }
    DecodeFloats(object.at("f"), unit.float_uniforms);
    DecodeIntegers(object.at("i"), unit);
    const std::uint32_t booleans = Unsigned<std::uint32_t>(object.at("b"));
    for (std::size_t n = 0; n < 16; ++n) unit.boolean_uniforms[n] = ((booleans >> n) & 1u) != 0;
}

// Returns the position after the copied table, so that calls can be chained. The caller provides
// the room.
template <std::size_t N>
std::uint32_t* Append(std::uint32_t* at, const std::array<std::uint32_t, N>& table) {
    return std::copy(table.begin(), table.end(), at);
}

// Counterpart of Append. The calls in DecodeLuts must name the tables in the same order as
// EncodeTavroPicaRawDrawLuts, since nothing in the payload marks where one ends.
template <std::size_t N>
const std::uint32_t* Take(const std::uint32_t* at, std::array<std::uint32_t, N>& table) {
    std::copy(at, at + N, table.begin());
    return at + N;
}

void DecodeLuts(const std::string& payload, TavroPicaDrawPacket& packet) {
    if (payload.empty()) Fail("raw draw LUT payload is empty");
    // Sized for the lighting words even when the payload has none, so the copies and the zero
    // check below stay inside the buffer.
    std::vector<std::uint32_t> words(kLutPayloadWords);
    DecodeWords(std::string_view(payload).substr(1), words);
    const std::uint32_t* at = words.data();
    at = Take(at, packet.fog_lut);
    at = Take(at, packet.noise);
    at = Take(at, packet.color_map);
    at = Take(at, packet.alpha_map);
    at = Take(at, packet.color);
    at = Take(at, packet.color_difference);
    packet.lighting_luts.reset();
    // The mark decides, not the words: "L" with nothing after it gives lighting tables full of
    // zeros, while "-" gives a null pointer.
    if (payload[0] == 'L') {
        auto lighting = std::make_shared<TavroPicaLightingLutState>();
        std::copy(at, at + kTavroPicaLightingLutWordCount, lighting->words.begin());
        // The record does not carry the content hash, so it is computed from the decoded words
        // before it is marked valid.
        lighting->content_hash = ComputeTavroPicaLightingLutContentHash(*lighting);
        lighting->content_hash_valid = true;
        packet.lighting_luts = std::move(lighting);
    } else if (std::any_of(at, at + kTavroPicaLightingLutWordCount, [](std::uint32_t w) { return w != 0; })) {
        // A payload marked as having no lighting must not carry words in that range; they would be
        // lost without notice.
        Fail("raw draw has lighting LUT words without a lighting LUT");
    }
}

// Builds the packet and witness in locals and assigns `out` only after the last member has
// decoded, which keeps the caller's draw unchanged when any step throws. A missing member makes
// `at` throw, so each one read here is required.
void DecodeDraw(const json& record, const std::map<std::string, std::string>& resources, TavroPicaRawDraw& out) {
    TavroPicaDrawPacket packet;
    TavroPicaRawDrawWitness witness;
    // Kept aside until the end like the packet and the witness.
    const std::uint64_t pipeline = Identity(record.at("pipeline_id"));
    DecodeWordValue(record.at("registers"), packet.registers);
    packet.indexed = Boolean(record.at("indexed"));
    const json& commandList = record.at("command_list");
    packet.command_list_address = Unsigned<std::uint32_t>(commandList.at(0));
    packet.command_list_offset_words = Unsigned<std::uint32_t>(commandList.at(1));
    packet.composition_domain = static_cast<TavroPicaCompositionDomain>(Unsigned<std::uint8_t>(record.at("domain")));
    const json& composition = record.at("composition");
    packet.composition_layer = Unsigned<std::uint8_t>(composition.at("layer"));
    packet.composition_provenance = Unsigned<std::uint8_t>(composition.at("provenance"));
    packet.composition_source_pc = Unsigned<std::uint32_t>(composition.at("source_pc"));
    packet.composition_native_value = Unsigned<std::uint32_t>(composition.at("native_value"));
    packet.native_projected_shadow = Boolean(composition.at("projected_shadow"));
    packet.native_actor_geometry = Boolean(composition.at("actor_geometry"));
    packet.isolated_lighting = Boolean(composition.at("isolated_lighting"));
    DecodeFloats(record.at("default_attributes"), packet.default_attributes);
    DecodeShader(record.at("vertex"), resources, packet.vertex_shader);
    DecodeShader(record.at("geometry"), resources, packet.geometry_shader);
    // The lookup tables come through a resource id, like the shader memories, and are not stored
    // in the record itself.
    DecodeLuts(Payload(record.at("luts"), resources, "raw draw references missing LUTs"), packet);
    const json& w = record.at("witness");
    witness.vertex_key = Identity(w.at("vertex_key"));
    witness.fragment_key = Identity(w.at("fragment_key"));
    IdentityArray(w.at("vertex"), witness.vertex_source_hash_a, witness.vertex_source_hash_b,
                  witness.vertex_source_length);
    IdentityArray(w.at("fragment"), witness.fragment_source_hash_a, witness.fragment_source_hash_b,
                  witness.fragment_source_length);

    out.pipeline_identity = pipeline;
    out.packet = std::move(packet);
    out.witness = witness;
}

}  // namespace

// Only the zeros at the end go: {1, 0, 0} gives "00000001", {0, 5} gives "0000000000000005", and
// words that are all zero give an empty text. The original length is lost, so the decoder has to
// know it.
std::string EncodeTavroPicaRawDrawWords(std::span<const std::uint32_t> words) {
    std::size_t count = words.size();
    while (count > 0 && words[count - 1] == 0) --count;
    std::string text(count * 8, '0');
    char* at = text.data();
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t word = words[k];
        // Takes the top four bits first, so the text reads like the number.
        for (int i = 7; i >= 0; --i) *at++ = kHexDigits[(word >> (4 * i)) & 0xF];
    }
    return text;
}

std::string FormatTavroPicaRawDrawIdentity(std::uint64_t value) {
    // Sixteen digits and the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::uint64_t HashTavroPicaRawDrawResource(std::string_view payload) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : payload) {
        // Without the cast a byte above 127 could be sign-extended and change the upper bits of
        // the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string EncodeTavroPicaRawDrawLuts(const TavroPicaDrawPacket& packet) {
    const bool lighting = packet.lighting_luts != nullptr;
    // Without lighting the buffer ends after the six tables; the decoder supplies the zeros for
    // the rest.
    std::vector<std::uint32_t> words(lighting ? kLutPayloadWords : kLutTableWords);
    std::uint32_t* at = words.data();
    at = Append(at, packet.fog_lut);
    at = Append(at, packet.noise);
    at = Append(at, packet.color_map);
    at = Append(at, packet.alpha_map);
    at = Append(at, packet.color);
    at = Append(at, packet.color_difference);
    if (lighting) std::copy(packet.lighting_luts->words.begin(), packet.lighting_luts->words.end(), at);
    // The mark is needed because trailing zeros are dropped: lighting tables that are all zero
    // would otherwise give the same text as no lighting tables.
    return (lighting ? "L" : "-") + EncodeTavroPicaRawDrawWords(words);
}

json EncodeTavroPicaRawDraw(const TavroPicaRawDraw& draw, const TavroPicaRawDrawResourceCallback& resource) {
    // Checked first, so an empty callback fails before any work is done.
    if (!resource) throw std::bad_function_call();
    const TavroPicaDrawPacket& packet = draw.packet;
    const TavroPicaRawDrawWitness& witness = draw.witness;
    json record = json::object();
    record["record"] = "draw";
    record["pipeline_id"] = FormatTavroPicaRawDrawIdentity(draw.pipeline_identity);
    record["registers"] = EncodeTavroPicaRawDrawWords(packet.registers);
    record["indexed"] = packet.indexed;
    record["command_list"] = json::array({packet.command_list_address, packet.command_list_offset_words});
    record["domain"] = static_cast<std::uint8_t>(packet.composition_domain);
    // The library makes an object of a list whose entries are all pairs starting with a string.
    record["composition"] = {
        {"actor_geometry", packet.native_actor_geometry},
        {"isolated_lighting", packet.isolated_lighting},
        {"layer", packet.composition_layer},
        {"native_value", packet.composition_native_value},
        {"projected_shadow", packet.native_projected_shadow},
        {"provenance", packet.composition_provenance},
        {"source_pc", packet.composition_source_pc},
    };
    record["default_attributes"] = EncodeFloats(packet.default_attributes);
    // These three statements, with the order inside EncodeShader, fix the order in which the
    // callback sees the payloads. Merging them into one expression could change it.
    record["vertex"] = EncodeShader(packet.vertex_shader, resource);
    record["geometry"] = EncodeShader(packet.geometry_shader, resource);
    record["luts"] = resource("luts", EncodeTavroPicaRawDrawLuts(packet));
    record["witness"] = {
        {"fragment", IdentityArray(witness.fragment_source_hash_a, witness.fragment_source_hash_b,
                                   witness.fragment_source_length)},
        {"fragment_key", FormatTavroPicaRawDrawIdentity(witness.fragment_key)},
        {"vertex", IdentityArray(witness.vertex_source_hash_a, witness.vertex_source_hash_b,
                                 witness.vertex_source_length)},
        {"vertex_key", FormatTavroPicaRawDrawIdentity(witness.vertex_key)},
    };
    return record;
}

bool DecodeTavroPicaRawDraw(const json& record, const std::map<std::string, std::string>& resources,
                            TavroPicaRawDraw& draw, std::string* error) {
    try {
        DecodeDraw(record, resources, draw);
        return true;
    } catch (const std::exception& failure) {
        if (error != nullptr) *error = std::string("invalid raw draw record: ") + failure.what();
        return false;
    }
}

}  // namespace TavroNativeGame
