/*
 * Turns the frontend's registers, shader stages, lookup tables, half-filled upload queues and
 * pending interrupts into a JSON document and back. CaptureState builds the document from small
 * encoding helpers; RestoreState runs the matching Read helpers, which throw on bad input, and
 * turns those exceptions into a false return with a message. Restoring has two stages: registers,
 * shaders, lighting tables, queues and interrupts are decoded into locals first, so an error there
 * leaves the live frontend as it was. Then they are moved in, and the remaining sections are read
 * straight into the members.
 */
#include <algorithm>
#include <bit>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/state_document_numbers.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace TavroNativeGame {

namespace {

using nlohmann::json;

// Carries a message that reaches the caller unchanged. Only the pointer is kept, so the text must
// outlive the throw; the throw sites here pass string literals.
class StateError {
public:
    explicit StateError(const char* message) : message(message) {}
    const char* message;
};

template <typename Container>
json WordArray(const Container& words) {
    // Starts as an explicit array because a default json is null, and an empty container would
    // then be saved as null, which FixedArray refuses on restore.
    json out = json::array();
    for (auto word : words) {
        out.push_back(static_cast<std::uint64_t>(word));
    }
    return out;
}

// Each float as its 32-bit pattern: NaN payloads and infinities come back bit for bit.
json VectorArray(std::span<const TavroPicaVec4> vectors) {
    json out = json::array();
    for (const auto& v : vectors) {
        json vector = json::array();
        for (std::size_t c = 0; c < 4; ++c) {
            // The bit pattern is stored as an integer, so 1.0f is saved as 1065353216 (0x3F800000)
            // and ReadVectors casts it back.
            vector.push_back(std::bit_cast<std::uint32_t>(v[c]));
        }
        out.push_back(std::move(vector));
    }
    return out;
}

// Program and swizzle words are saved in full, whatever the word counts say, because
// ReadSharedWords expects the whole array.
json CaptureShader(const TavroPicaShaderState& stage) {
    json integers = json::array();
    for (const auto& bytes : stage.integer_uniforms) {
        integers.push_back(WordArray(bytes));
    }
    json booleans = json::array();
    for (bool b : stage.boolean_uniforms) {
        booleans.push_back(b);
    }
    return {
        {"program", WordArray(stage.program.storage->values)},
        {"swizzles", WordArray(stage.swizzles.storage->values)},
        {"float_uniforms", VectorArray(stage.float_uniforms)},
        {"integer_uniforms", std::move(integers)},
        {"boolean_uniforms", std::move(booleans)},
        {"program_word_count", stage.program_word_count},
        {"swizzle_word_count", stage.swizzle_word_count},
    };
}

// Words of an unfinished upload are saved too, so a vector cut in half by the capture can be
// completed by the writes that follow a restore.
json CaptureQueue(const TavroNativePicaFrontend::PackedAttributeQueue& queue) {
    return {{"words", WordArray(queue.words)}, {"count", queue.count}};
}

std::uint32_t ReadU32(const json& value) { return ReadDocumentNumber<std::uint32_t>(value, "register"); }

// The first N elements of an array; fewer is an error, more are ignored.
const json& FixedArray(const json& value, std::size_t count) {
    // Throws the library's own exception type, so a wrong shape takes the same catch branch in
    // RestoreState as a missing key. With a count of 0 this type check is the only one that can
    // fail, which is how lists of free length are read.
    if (!value.is_array()) {
        throw json::type_error::create(302, std::string("type must be array, but is ") + value.type_name(), &value);
    }
    if (value.size() < count) {
        throw json::out_of_range::create(401, "array of " + std::to_string(value.size()) + " elements, " +
                                                  std::to_string(count) + " expected",
                                         &value);
    }
    return value;
}

// The array type fixes how many elements are required, so changing a table's size also changes
// which saved documents are accepted.
template <typename T, std::size_t N>
void ReadWords(const json& value, std::array<T, N>& out) {
    const json& array = FixedArray(value, N);
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = ReadDocumentNumber<T>(array[i], "array element");
    }
}

void ReadVectors(const json& value, std::span<TavroPicaVec4> out) {
    const json& array = FixedArray(value, out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const json& vector = FixedArray(array[i], 4);
        for (std::size_t c = 0; c < 4; ++c) {
            out[i][c] = std::bit_cast<float>(ReadDocumentNumber<std::uint32_t>(vector[c], "float bits"));
        }
    }
}

// Replacing the storage instead of overwriting it leaves the words alone for anyone who still
// shares the old one.
void ReadSharedWords(const json& value, TavroPicaSharedArray<unsigned int, kTavroPicaShaderWordCount>& out) {
    // A fresh storage that no one else holds, under a fresh identity.
    out = TavroPicaSharedArray<unsigned int, kTavroPicaShaderWordCount>();
    ReadWords(value, out.storage->values);
    out.storage->mutation_identity = NextMutationIdentity();
}

// Fills the stage field by field and checks the counts last, so a throw can leave it half read.
// RestoreState therefore passes local stages and moves them in only after both have succeeded.
void ReadShader(const json& object, TavroPicaShaderState& stage) {
    ReadSharedWords(object.at("program"), stage.program);
    ReadSharedWords(object.at("swizzles"), stage.swizzles);
    ReadVectors(object.at("float_uniforms"), stage.float_uniforms);
    const json& integers = FixedArray(object.at("integer_uniforms"), 4);
    for (std::size_t i = 0; i < 4; ++i) {
        ReadWords(integers[i], stage.integer_uniforms[i]);
    }
    const json& booleans = FixedArray(object.at("boolean_uniforms"), 16);
    for (std::size_t i = 0; i < 16; ++i) {
        stage.boolean_uniforms[i] = booleans[i].get<bool>();
    }
    stage.program_word_count =
        ReadDocumentNumber<std::uint64_t>(object.at("program_word_count"), "program_word_count");
    stage.swizzle_word_count =
        ReadDocumentNumber<std::uint64_t>(object.at("swizzle_word_count"), "swizzle_word_count");
    // A count is the highest written address plus one, so a value equal to the limit is valid and
    // means the last word has been written.
    if (stage.program_word_count > kTavroPicaShaderWordCount || stage.swizzle_word_count > kTavroPicaShaderWordCount) {
        throw StateError("native PICA shader state is invalid");
    }
}

void ReadQueue(const json& object, TavroNativePicaFrontend::PackedAttributeQueue& queue) {
    ReadWords(object.at("words"), queue.words);
    queue.count = ReadDocumentNumber<std::uint64_t>(object.at("count"), "count");
    // A count of 4 passes although no slot is free then; AppendToQueue empties such a queue before
    // it stores the next word. A count of 5 is refused.
    if (queue.count > queue.words.size()) {
        throw StateError("native PICA packed attribute queue is invalid");
    }
}

}  // namespace

nlohmann::json TavroNativePicaFrontend::CaptureState() const {
    // The map iterates in no fixed order. Sorting a copy by offset makes equal register contents
    // give the same list each time.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hardware(hardware_registers.begin(),
                                                                  hardware_registers.end());
    std::sort(hardware.begin(), hardware.end());
    json hardware_json = json::array();
    for (const auto& [offset, value] : hardware) {
        hardware_json.push_back(json::array({offset, value}));
    }
    json interrupts = json::array();
    for (auto interrupt : pending_interrupts) {
        interrupts.push_back(static_cast<std::uint64_t>(interrupt));
    }
    // Pending hardware writes and the three diagnostic histories are not part of the document;
    // RestoreState empties them instead. The keys here must match the ones it looks up.
    return {
        {"format", kTavroPicaFrontendStateFormat},
        {"hardware_registers", std::move(hardware_json)},
        {"pica_registers", WordArray(pica_registers)},
        {"vertex_shader", CaptureShader(vertex_shader)},
        {"geometry_shader", CaptureShader(geometry_shader)},
        {"fog_lut", WordArray(fog_lut)},
        {"proctex_luts",
         {{"noise", WordArray(noise)},
          {"color_map", WordArray(color_map)},
          {"alpha_map", WordArray(alpha_map)},
          {"color", WordArray(color)},
          {"color_difference", WordArray(color_difference)}}},
        {"lighting_luts", WordArray(lighting_luts->words)},
        {"default_attributes", VectorArray(default_attributes)},
        {"vertex_uniform_queue", CaptureQueue(vertex_uniform_queue)},
        {"geometry_uniform_queue", CaptureQueue(geometry_uniform_queue)},
        {"default_attribute_queue", CaptureQueue(default_attribute_queue)},
        {"pending_interrupts", std::move(interrupts)},
        {"hardware_write_count", hardware_write_count},
        {"diagnostic_history_enabled", diagnostic_history_enabled},
    };
}

bool TavroNativePicaFrontend::RestoreState(const nlohmann::json& document, std::string* error) {
    try {
        // A missing format and an unknown one both give the format message. A format that is not a
        // string makes get_ref throw, so it is reported as a decode failure instead.
        if (!document.is_object() || !document.contains("format") ||
            document.at("format").get_ref<const json::string_t&>() != kTavroPicaFrontendStateFormat) {
            throw StateError("native PICA frontend state format is invalid");
        }

        std::unordered_map<std::uint32_t, std::uint32_t> hardware;
        hardware.max_load_factor(1.0f);
        for (const json& entry : FixedArray(document.at("hardware_registers"), 0)) {
            const json& pair = FixedArray(entry, 2);
            // emplace keeps the first value and reports false for a repeated offset, so [[16, 1],
            // [16, 2]] is refused at its second entry rather than letting one value win silently.
            if (!hardware.emplace(ReadU32(pair[0]), ReadU32(pair[1])).second) {
                throw StateError("native PICA hardware register state is duplicated");
            }
        }

        std::array<std::uint32_t, kTavroPicaRegisterCount> registers{};
        ReadWords(document.at("pica_registers"), registers);

        TavroPicaShaderState vertex;
        TavroPicaShaderState geometry;
        ReadShader(document.at("vertex_shader"), vertex);
        ReadShader(document.at("geometry_shader"), geometry);

        // Decoding into a new object leaves the current tables untouched for other holders. The
        // section is optional: without it the new object keeps its initial words.
        auto lighting = std::make_shared<TavroPicaLightingLutState>();
        if (document.contains("lighting_luts")) {
            ReadWords(document.at("lighting_luts"), lighting->words);
        }
        // The hash covers the words, so it is computed only once they are final. WriteLightingLut
        // clears the valid flag again on the next stored word.
        lighting->content_hash = ComputeTavroPicaLightingLutContentHash(*lighting);
        lighting->content_hash_valid = true;

        PackedAttributeQueue vertex_queue;
        PackedAttributeQueue geometry_queue;
        PackedAttributeQueue attribute_queue;
        ReadQueue(document.at("vertex_uniform_queue"), vertex_queue);
        ReadQueue(document.at("geometry_uniform_queue"), geometry_queue);
        ReadQueue(document.at("default_attribute_queue"), attribute_queue);

        std::vector<TavroPicaInterruptId> interrupts;
        for (const json& entry : FixedArray(document.at("pending_interrupts"), 0)) {
            // Accepts the integers 0 to 6. The type test comes first so that 2.0 or true is
            // refused rather than converted, and an unsigned number too large for 64 signed bits
            // turns negative and fails the range test.
            const bool valid = entry.is_number_integer() && entry.get<std::int64_t>() >= 0 &&
                               entry.get<std::int64_t>() < 7;
            if (!valid) {
                throw StateError("native PICA interrupt state is invalid");
            }
            interrupts.push_back(static_cast<TavroPicaInterruptId>(entry.get<std::int64_t>()));
        }

        // Commit point: from here a failure leaves a partly restored frontend for the caller's rollback.
        hardware_registers = std::move(hardware);
        pica_registers = registers;
        vertex_shader = std::move(vertex);
        geometry_shader = std::move(geometry);

        // Unlike the lighting and proctex sections, this one is required, and a missing key
        // throws.
        ReadWords(document.at("fog_lut"), fog_lut);
        // The tables are cleared first so that a document without proctex_luts does not keep
        // entries from before the restore. When the section is present, all five tables must be in
        // it.
        noise.fill(0);
        color_map.fill(0);
        alpha_map.fill(0);
        color.fill(0);
        color_difference.fill(0);
        if (document.contains("proctex_luts")) {
            const json& proctex = document.at("proctex_luts");
            ReadWords(proctex.at("noise"), noise);
            ReadWords(proctex.at("color_map"), color_map);
            ReadWords(proctex.at("alpha_map"), alpha_map);
            ReadWords(proctex.at("color"), color);
            ReadWords(proctex.at("color_difference"), color_difference);
        }
        lighting_luts = std::move(lighting);
        ReadVectors(document.at("default_attributes"), default_attributes);
        vertex_uniform_queue = vertex_queue;
        geometry_uniform_queue = geometry_queue;
        default_attribute_queue = attribute_queue;
        pending_interrupts = std::move(interrupts);
        hardware_write_count =
            ReadDocumentNumber<std::uint64_t>(document.at("hardware_write_count"), "hardware_write_count");
        diagnostic_history_enabled = document.at("diagnostic_history_enabled").get<bool>();

        // These describe activity from before the restore and would not match the registers just
        // loaded.
        pending_hardware_writes.clear();
        gsp_command_history.clear();
        register_write_history.clear();
        draw_packet_history.clear();
        return true;
    } catch (const StateError& failure) {
        if (error) {
            *error = failure.message;
        }
    } catch (const json::exception& failure) {
        if (error) {
            *error = std::string("native PICA frontend state decode failed: ") + failure.what();
        }
    }
    return false;
}

}  // namespace TavroNativeGame
