/*
 * Writes a material's parameters and texture references as JSON text in two stages.
 * BuildMaterialDescriptorText first builds a tree of Value nodes with the small factory functions,
 * then Append walks the tree and adds the text to one string. Layout, key order and number format
 * are decided only in that second stage, so a new member can be put anywhere in the tree. Nothing
 * is shared between calls and no file is touched here.
 */
#include "tavro_native/texturepack/pbr_material_descriptor_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace Fast::Tavro {
namespace {

// A small JSON tree: the members are sorted when written, so their order here does not matter.
// A member is its own record, so the vector of them holds an incomplete type only while Value is
// being declared (a pair of an incomplete Value is refused by clang).
struct Member;
// A tagged record: `kind` says which one of the other fields counts, and the rest keep their
// defaults. The factory functions below set the two together, and Append reads only the field that
// belongs to the kind.
struct Value {
    enum class Kind { Null, Boolean, Number, Integer, Text, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::uint64_t integer = 0;
    std::string text;
    std::vector<Value> elements;
    std::vector<Member> members;
};
struct Member {
    std::string first;
    Value second;
};

Value Null() { return {}; }
Value Boolean(bool b) {
    Value v;
    v.kind = Value::Kind::Boolean;
    v.boolean = b;
    return v;
}
// Widening a float to double is exact, but the text then shows the float's real value: 0.1f is
// written as 0.10000000149011612.
Value Number(float f) {
    Value v;
    v.kind = Value::Kind::Number;
    v.number = static_cast<double>(f);
    return v;
}
Value Integer(std::uint64_t i) {
    Value v;
    v.kind = Value::Kind::Integer;
    v.integer = i;
    return v;
}
Value Text(std::string s) {
    Value v;
    v.kind = Value::Kind::Text;
    v.text = std::move(s);
    return v;
}
// A missing map becomes an explicit null, so the "texture" key is present in each map's object
// either way.
Value Texture(const std::optional<std::string>& t) { return t ? Text(*t) : Null(); }
template <std::size_t N>
Value Numbers(const std::array<float, N>& values) {
    Value v;
    v.kind = Value::Kind::Array;
    for (float f : values) v.elements.push_back(Number(f));
    return v;
}
Value Object(std::vector<Member> members) {
    Value v;
    v.kind = Value::Kind::Object;
    v.members = std::move(members);
    return v;
}

void AppendText(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the control
        // character test below, so the byte is compared unsigned.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            out += escape;
        } else {
            out += c;  // UTF-8 passes through
        }
    }
    out += '"';
}

// `depth` is the nesting level of the value itself. The caller has already written the indentation
// or key before it, so only the children and the closing bracket are indented here: at depth 1 the
// children get four spaces and the bracket two.
void Append(std::string& out, const Value& value, int depth) {
    const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    const std::string outer(static_cast<std::size_t>(depth) * 2, ' ');
    switch (value.kind) {
        case Value::Kind::Null: out += "null"; break;
        case Value::Kind::Boolean: out += value.boolean ? "true" : "false"; break;
        case Value::Kind::Number: out += FormatDescriptorNumber(value.number); break;
        case Value::Kind::Integer: out += std::to_string(value.integer); break;
        case Value::Kind::Text: AppendText(out, value.text); break;
        case Value::Kind::Array:
            out += "[\n";
            for (std::size_t i = 0; i < value.elements.size(); ++i) {
                out += inner;
                Append(out, value.elements[i], depth + 1);
                out += i + 1 < value.elements.size() ? ",\n" : "\n";
            }
            out += outer + "]";
            break;
        case Value::Kind::Object: {
            // Pointers are sorted rather than the members, which leaves the const tree as it is
            // and copies no subtree. At the root, "schema" comes before "seamSoftening", and that
            // before "shading". Keys within one object must be unique, because std::sort does not
            // keep the order of equal ones.
            std::vector<const Member*> sorted;
            for (const auto& member : value.members) sorted.push_back(&member);
            // std::string compares as unsigned bytes: byte order of the keys.
            std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
            out += "{\n";
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                out += inner;
                AppendText(out, sorted[i]->first);
                out += ": ";
                Append(out, sorted[i]->second, depth + 1);
                out += i + 1 < sorted.size() ? ",\n" : "\n";
            }
            out += outer + "}";
            break;
        }
    }
}

}  // namespace

// to_chars ignores the locale, so the decimal sign is a point on every machine. 64 characters are
// more than the shortest form of a double needs.
std::string FormatDescriptorNumber(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // Whole numbers come out bare, so 1 becomes "1.0" and stays recognisable as a float. Text with
    // an exponent, such as "1e+20", is left alone, and the "n" does the same for "inf" and "nan".
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

std::string BuildMaterialDescriptorText(const Renderer3ds::PicaPbrMaterialParameters& p,
                                        const std::array<std::optional<std::string>, 5>& textures) {
    // Reads one flag of the channel mask: a mask of 5 (binary 101) turns on normal and roughness
    // and leaves the other four false.
    const auto bit = [&](int n) { return Boolean(((p.seamChannels >> n) & 1u) != 0); };
    // The indices into `textures` follow the slot order of the caller, not the order of the
    // members here: base colour is last there, at 4. A normal convention of zero or more is
    // written as "+Y".
    std::vector<Member> root{
        {"schema", Text("corvane.pbr-material")},
        {"version", Integer(1)},
        {"shading", Text("metallic_roughness")},
        {"baseColor", Object({{"source", Text("bound_texture")},
                              {"factor", Numbers(p.baseColorFactor)},
                              {"texture", Texture(textures[4])}})},
        {"normal", Object({{"texture", Texture(textures[0])},
                           {"scale", Number(p.normalStrength)},
                           {"convention", Text(p.normalConvention < 0.0f ? "-Y" : "+Y")}})},
        {"orm", Object({{"texture", Texture(textures[1])},
                        {"occlusionStrength", Number(p.occlusionStrength)},
                        {"roughnessFactor", Number(p.roughnessFactor)},
                        {"metallicFactor", Number(p.metallicFactor)},
                        {"glossinessStrength", Number(p.glossinessStrength)},
                        {"minimumRoughness", Number(p.minimumRoughness)}})},
        {"emissive", Object({{"texture", Texture(textures[2])}, {"factor", Numbers(p.emissiveFactor)}})},
        {"height", Object({{"texture", Texture(textures[3])}, {"scale", Number(p.heightDepth)}})},
        {"specularLevel", Number(p.specularLevel)},
        {"specularWeight", Number(p.specularWeight)},
        {"screenSpaceReflectionWeight", Number(p.screenSpaceReflectionWeight)},
        {"seamSoftening", Object({{"enabled", Boolean(p.seamSofteningEnabled)},
                                  {"strength", Number(p.seamStrength)},
                                  {"width", Number(p.seamWidth)},
                                  {"channels", Object({{"normal", bit(0)},
                                                       {"occlusion", bit(1)},
                                                       {"roughness", bit(2)},
                                                       {"metallic", bit(3)},
                                                       {"emissive", bit(4)},
                                                       {"height", bit(5)}})}})},
    };
    // An automatic slot is expressed by leaving the key out, so its marker value never reaches the
    // file.
    if (p.textureSlot != Renderer3ds::kAutomaticTextureSlot) root.push_back({"textureSlot", Integer(p.textureSlot)});
    std::string out;
    Append(out, Object(std::move(root)), 0);
    out += '\n';
    return out;
}

}  // namespace Fast::Tavro
