/*
 * Converts a pipeline request and its witness to one JSON record and back. The encoder and decoder
 * use the same member names and array positions, so a change to one needs the same change in the
 * other. Keys, hashes and the pipeline id travel as hexadecimal text, floats as their bit patterns
 * and on/off bytes as booleans. Request fields that have no member in the record, such as the
 * program texts and the hook layout, come back at their defaults. The decoding helpers report bad
 * input by throwing, and the public decoder turns that into a false result with a message.
 */
#include "fast/tavro/shaders/recording/pica_variant_request_codec.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

#include "fast/tavro/shaders/recording/pica_variant_record_numbers.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

// Fixed width with leading zeros: 255 becomes "00000000000000ff". The buffer holds exactly 16
// digits and the terminator.
std::string IdText(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, value);
    return text;
}

// The order is primary hash, secondary hash, size, and DecodeIdentity reads it by position. The
// hashes are text while the size is a plain number.
json EncodeIdentity(const PicaVariantShaderIdentity& identity) {
    return json::array({IdText(identity.primary_hash), IdText(identity.secondary_hash), identity.size});
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits only, of either case; any number of leading zeros before at most 16 significant digits.
std::uint64_t ParseHex64(const json& value) {
    // Anything but a JSON string raises the library's type error here, so a key written as a
    // number is refused.
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty()) throw std::runtime_error("invalid hexadecimal value");
    std::uint64_t result = 0;
    int significant = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) throw std::runtime_error("invalid hexadecimal value");
        // Leading zeros do not count towards the limit. For "00ff" two zeros are skipped, then the
        // result goes from 15 to 255, and "0" alone gives 0.
        if (significant == 0 && digit == 0) continue;
        // A seventeenth significant digit would push the first one out of the 64 bits, so the text
        // is refused before the shift.
        if (++significant > 16) throw std::runtime_error("invalid hexadecimal value");
        result = result << 4 | static_cast<std::uint64_t>(digit);
    }
    return result;
}

template <typename Unsigned>
Unsigned ReadUnsigned(const json& value, std::string_view member) {
    return VariantRecordNumbers::Read<Unsigned>(value, member);
}

// The library converts only real JSON booleans, so a recorded 0 or 1 throws instead of counting as
// a flag.
std::uint8_t ReadFlag(const json& value) { return value.get<bool>() ? 1 : 0; }

PicaVariantShaderIdentity DecodeIdentity(const json& value) {
    if (!value.is_array() || value.size() != 3) throw std::runtime_error("invalid shader identity");
    return {ParseHex64(value.at(0)), ParseHex64(value.at(1)), ReadUnsigned<std::uint64_t>(value.at(2), "identity size")};
}

// The bits are copied without any numeric conversion, so 1.0f is recorded as 1065353216 and
// negative zero and NaN patterns are kept too.
std::uint32_t FloatBits(float value) { return std::bit_cast<std::uint32_t>(value); }
float BitsFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Flag bytes are reduced to true or false, so a nonzero value such as 2 comes back as 1. Fields
// that can hold more than two states, such as the modes, masks and blend factors, are written as
// numbers.
json EncodeDraw(const PicaShaderPipelineRequest& request) {
    const Renderer3ds::NativeBlendState& blend = request.blend;
    json blendObject = json::object();
    blendObject["enabled"] = blend.enabled != 0;
    blendObject["equation"] = json::array({blend.color_equation, blend.alpha_equation});
    // Colour factors come first, then alpha factors, each as source and destination. DecodeDraw
    // relies on these positions.
    blendObject["factors"] = json::array({blend.source_color_factor, blend.destination_color_factor,
                                          blend.source_alpha_factor, blend.destination_alpha_factor});
    // The constant colour travels as its bit patterns, so every value comes back exactly.
    blendObject["constant"] = json::array({FloatBits(blend.constant_color[0]), FloatBits(blend.constant_color[1]),
                                           FloatBits(blend.constant_color[2]), FloatBits(blend.constant_color[3])});

    json draw = json::object();
    draw["framebuffer"] = json::array({request.framebuffer_width, request.framebuffer_height});
    draw["fragment_mode"] = request.fragment_operation_mode;
    draw["depth_test"] = request.depth_test != 0;
    draw["depth_write"] = request.depth_write != 0;
    draw["blend"] = std::move(blendObject);
    draw["color_mask"] = request.color_write_mask;
    draw["perspective"] = request.perspective != 0;
    draw["directional_shadow_receiver"] = request.directional_shadow_receiver != 0;
    draw["domain"] = request.composition_domain;
    draw["depth_compare"] = request.depth_compare;
    draw["layer"] = request.composition_layer;
    draw["point_shadow_receiver"] = request.point_shadow_receiver != 0;
    // The member name differs from the field: this is the request's isolated flag, and DecodeDraw
    // maps it back.
    draw["isolated_lighting"] = request.isolated != 0;
    return draw;
}

json EncodeWitness(const PicaVariantRequestWitness& witness) {
    json object = json::object();
    object["canonical_vertex"] = EncodeIdentity(witness.canonical_vertex);
    object["canonical_fragment"] = EncodeIdentity(witness.canonical_fragment);
    // The positions mean temporal, surface, transform, and DecodeWitness reads them in that order.
    // Swapping two would still decode without an error, since all three are booleans.
    object["typed_vertex"] =
        json::array({witness.typed_temporal_vertex, witness.typed_surface_vertex, witness.typed_transform_vertex});
    object["vertex"] = EncodeIdentity(witness.vertex);
    object["fragment"] = EncodeIdentity(witness.fragment);
    object["vertex_key"] = IdText(witness.vertex_key);
    object["fragment_key"] = IdText(witness.fragment_key);
    object["requested"] = witness.requested_features;
    object["applied"] = witness.applied_features;
    return object;
}

// Fills the request as it goes, so a throw can leave it half written. That does no harm because
// the caller passes a local record and drops it on failure. A missing member throws from at().
void DecodeDraw(const json& draw, PicaShaderPipelineRequest& request) {
    const json& framebuffer = draw.at("framebuffer");
    request.framebuffer_width = ReadUnsigned<std::uint16_t>(framebuffer.at(0), "framebuffer");
    request.framebuffer_height = ReadUnsigned<std::uint16_t>(framebuffer.at(1), "framebuffer");
    request.fragment_operation_mode = ReadUnsigned<std::uint8_t>(draw.at("fragment_mode"), "fragment_mode");
    request.depth_test = ReadFlag(draw.at("depth_test"));
    request.depth_write = ReadFlag(draw.at("depth_write"));

    const json& blend = draw.at("blend");
    request.blend.enabled = ReadFlag(blend.at("enabled"));
    const json& equation = blend.at("equation");
    request.blend.color_equation = ReadUnsigned<std::uint8_t>(equation.at(0), "equation");
    request.blend.alpha_equation = ReadUnsigned<std::uint8_t>(equation.at(1), "equation");
    const json& factors = blend.at("factors");
    request.blend.source_color_factor = ReadUnsigned<std::uint8_t>(factors.at(0), "factors");
    request.blend.destination_color_factor = ReadUnsigned<std::uint8_t>(factors.at(1), "factors");
    request.blend.source_alpha_factor = ReadUnsigned<std::uint8_t>(factors.at(2), "factors");
    request.blend.destination_alpha_factor = ReadUnsigned<std::uint8_t>(factors.at(3), "factors");
    const json& constant = blend.at("constant");
    // Without this check a fifth element would be ignored, as the loop reads only four. A value
    // that is neither array nor object skips the check and gets the library's type error from
    // at().
    if ((constant.is_array() || constant.is_object()) && constant.size() != 4) {
        throw std::runtime_error("blend constant is not a vec4");
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // The number is a bit pattern, not a colour value, so a recorded 0.5 is refused as
        // fractional.
        request.blend.constant_color[i] = BitsFloat(ReadUnsigned<std::uint32_t>(constant.at(i), "constant"));
    }

    request.color_write_mask = ReadUnsigned<std::uint8_t>(draw.at("color_mask"), "color_mask");
    request.perspective = ReadFlag(draw.at("perspective"));
    request.directional_shadow_receiver = ReadFlag(draw.at("directional_shadow_receiver"));
    request.composition_domain = ReadUnsigned<std::uint8_t>(draw.at("domain"), "domain");
    request.depth_compare = ReadUnsigned<std::uint8_t>(draw.at("depth_compare"), "depth_compare");
    request.composition_layer = ReadUnsigned<std::uint8_t>(draw.at("layer"), "layer");
    request.point_shadow_receiver = ReadFlag(draw.at("point_shadow_receiver"));
    request.isolated = ReadFlag(draw.at("isolated_lighting"));
}

// Every member is required. The feature words must fit 32 bits, and the typed entries must be
// booleans.
PicaVariantRequestWitness DecodeWitness(const json& object) {
    PicaVariantRequestWitness witness;
    witness.canonical_vertex = DecodeIdentity(object.at("canonical_vertex"));
    witness.canonical_fragment = DecodeIdentity(object.at("canonical_fragment"));
    const json& typed = object.at("typed_vertex");
    witness.typed_temporal_vertex = typed.at(0).get<bool>();
    witness.typed_surface_vertex = typed.at(1).get<bool>();
    witness.typed_transform_vertex = typed.at(2).get<bool>();
    witness.vertex = DecodeIdentity(object.at("vertex"));
    witness.fragment = DecodeIdentity(object.at("fragment"));
    witness.vertex_key = ParseHex64(object.at("vertex_key"));
    witness.fragment_key = ParseHex64(object.at("fragment_key"));
    witness.requested_features = ReadUnsigned<std::uint32_t>(object.at("requested"), "requested");
    witness.applied_features = ReadUnsigned<std::uint32_t>(object.at("applied"), "applied");
    return witness;
}

}  // namespace

json EncodePicaVariantRequest(std::uint64_t pipelineId, std::uint32_t effectsId, std::uint64_t revision,
                              const PicaShaderPipelineRequest& request, const PicaVariantRequestWitness& witness) {
    json pbr = json::object();
    // The slot stays a number because it can also hold the value for no slot. The other three
    // entries of the word are reduced to booleans.
    pbr["slot"] = request.material_word[0];
    pbr["native_lighting"] = request.material_word[1] != 0;
    pbr["native_luts"] = request.material_word[2] != 0;
    pbr["seam_softening"] = request.material_word[3] != 0;

    json record = json::object();
    // DecodePicaVariantRequest does not look at this tag, so picking out request records is left
    // to its caller.
    record["record"] = "request";
    record["pipeline_id"] = IdText(pipelineId);
    record["effects"] = effectsId;
    record["revision"] = revision;
    record["vertex_key"] = IdText(request.vertex_shader_identity);
    record["fragment_key"] = IdText(request.fragment_shader_identity);
    record["draw"] = EncodeDraw(request);
    record["temporal_motion"] = request.temporal_effects != 0;
    // Null stands for no material. Strength and roughness are then not recorded, even if the
    // request holds values, and decode as 0 with the present flag at 0.
    record["reflection"] = request.reflection_material_present != 0
                               ? json::array({FloatBits(request.reflection_strength),
                                              FloatBits(request.reflection_roughness)})
                               : json(nullptr);
    record["native_fidelity"] = request.effects_off != 0;
    record["surface_lighting"] = request.surface_lighting_built != 0;
    record["pbr"] = std::move(pbr);
    record["relief"] = request.relief_unit;
    record["witness"] = EncodeWitness(witness);
    return record;
}

// Decodes into a local record and assigns it to the output only after the last member has been
// read, so a failure leaves the output unchanged. The error text is written only on failure, and a
// null error pointer is allowed.
bool DecodePicaVariantRequest(const json& record, PicaVariantRequestRecord& out, std::string* error) {
    try {
        PicaVariantRequestRecord decoded;
        decoded.pipeline_id = ParseHex64(record.at("pipeline_id"));
        decoded.effects_id = ReadUnsigned<std::uint32_t>(record.at("effects"), "effects");
        decoded.settings_revision = ReadUnsigned<std::uint64_t>(record.at("revision"), "revision");
        PicaShaderPipelineRequest& request = decoded.request;
        request.vertex_shader_identity = ParseHex64(record.at("vertex_key"));
        request.fragment_shader_identity = ParseHex64(record.at("fragment_key"));
        DecodeDraw(record.at("draw"), request);

        request.temporal_effects = ReadFlag(record.at("temporal_motion"));
        const json& reflection = record.at("reflection");
        if (!reflection.is_null()) {
            // Both entries are bit patterns, in the order strength, roughness. The present flag is
            // set here because the record has no member of its own for it.
            request.reflection_strength = BitsFloat(ReadUnsigned<std::uint32_t>(reflection.at(0), "reflection"));
            request.reflection_roughness = BitsFloat(ReadUnsigned<std::uint32_t>(reflection.at(1), "reflection"));
            request.reflection_material_present = 1;
        }
        request.effects_off = ReadFlag(record.at("native_fidelity"));
        request.surface_lighting_built = ReadFlag(record.at("surface_lighting"));
        const json& pbr = record.at("pbr");
        request.material_word[0] = ReadUnsigned<std::uint8_t>(pbr.at("slot"), "slot");
        request.material_word[1] = ReadFlag(pbr.at("native_lighting"));
        request.material_word[2] = ReadFlag(pbr.at("native_luts"));
        request.material_word[3] = ReadFlag(pbr.at("seam_softening"));
        // Any value that fits a byte is accepted, which includes the one for no relief unit.
        request.relief_unit = ReadUnsigned<std::uint8_t>(record.at("relief"), "relief");

        decoded.witness = DecodeWitness(record.at("witness"));
        out = decoded;
        return true;
    } catch (const std::exception& exception) {
        // Catching std::exception covers both the range and format errors thrown here and the JSON
        // library's own. A colour mask of 256 gives "invalid variant request record: color_mask is
        // out of range".
        if (error != nullptr) *error = std::string("invalid variant request record: ") + exception.what();
        return false;
    }
}

}  // namespace Fast::Tavro
