/*
 * Turns one gathered candidate into a checked material: the JSON descriptor is parsed and
 * validated, and each map path is confined to the pack folder. Finish drives the work in a fixed
 * order: duplicate check, document, map sections, defaults that depend on the maps, then the
 * sections that may override them. A refusal is an exception, raised through Fail or by the JSON
 * and filesystem libraries, so a candidate may be left half updated when one escapes. Paths are
 * resolved by Sandboxed first and only then tested for their extension and existence.
 */
#include "tavro_native/texturepack/razizi_pbr_descriptor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <istream>
#include <limits>
#include <stdexcept>
#include <string>

namespace Tavro::Renderer {
namespace {

using Json = nlohmann::json;

// Indexed by the value of PbrMapKind, so the order must match the enum: ReadMapSections uses one
// index for the key, the map and the flags.
constexpr const char* kSectionKeys[kPbrMapKinds] = {"normal", "orm", "emissive", "height"};

// The noreturn mark lets ReadTextureSlot end in a call to this without a return value.
[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// False for a null document, which is how Finish works without a descriptor. A member whose value
// is null still counts as present, so callers that accept null test for it separately.
bool Has(const Json& object, const char* key) {
    return object.is_object() && object.contains(key);
}

// A misspelt key fails the material instead of being ignored. A null section fails as well,
// because null is not an object; callers that allow null must test for it first.
void Fields(const Json& section, std::initializer_list<std::string_view> allowed) {
    if (!section.is_object()) Fail("material section must be an object");
    // The object's keys are visited in byte order, so the first unknown key in that order is named.
    for (const auto& [key, value] : section.items()) {
        if (std::find(allowed.begin(), allowed.end(), std::string_view(key)) == allowed.end()) {
            Fail("unknown material field: " + key);
        }
    }
}

// Not negative (negative zero passes), finite in single precision and at most `maximum`.
bool Admissible(float value, float maximum) {
    return std::isfinite(value) && !(value < 0.0f) && value <= maximum;
}

// Single precision without an out-of-range conversion: too large a value becomes an infinity.
float ToFloat(double value) {
    // A JSON value of 1e39 becomes an infinity here, which Admissible then refuses.
    if (value > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (value < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// The fallback applies only to an absent key; an explicit null is not a number and fails. The
// lower bound is zero, so callers with a higher minimum test the result themselves.
float Number(const Json& object, const char* key, float fallback, float maximum) {
    if (!Has(object, key)) return fallback;
    const Json& member = object.at(key);
    if (!member.is_number()) Fail(std::string(key) + " must be numeric");
    const float value = ToFloat(member.get<double>());
    if (!Admissible(value, maximum)) Fail(std::string(key) + " is outside its supported range");
    return value;
}

// N comes from the target array, so the JSON vector must have exactly that many entries.
// Components are stored as they pass, so a bad later one leaves the earlier ones overwritten; the
// exception then rejects the whole material.
template <std::size_t N>
void ReadFactor(const Json& value, std::array<float, N>& factor, float maximum) {
    if (!value.is_array() || value.size() != N) Fail("factor has the wrong vector size");
    for (std::size_t i = 0; i < N; ++i) {
        if (!value[i].is_number()) Fail("factor must contain numbers");
        const float component = ToFloat(value[i].get<double>());
        if (!Admissible(component, maximum)) Fail("factor is outside its supported range");
        factor[i] = component;
    }
}

// A "texture" text joined to the descriptor's folder, or nothing when the text is refused. Both
// separators split components; drive- and share-prefixed texts never name a file of the pack. A text
// with one leading separator starts at the root and is judged, like "..", by where it leads.
std::optional<std::filesystem::path> RelativeTexture(const Json& value, const std::filesystem::path& folder) {
    std::string text = value.get<std::string>();
    // With one kind of separator left, a single prefix test covers both spellings of a share: two
    // leading backslashes become "//" and are refused below.
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.empty() || text.find('\0') != std::string::npos || text.rfind("//", 0) == 0) return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    // Catches "c:/a.png" and also the drive-relative "c:a.png".
    if (text.size() >= 2 && letter && text[1] == ':') return std::nullopt;
    // The result is not confined yet, since ".." components remain in it; callers must pass it
    // through Sandboxed before touching the file.
    return folder / std::filesystem::path(text);
}

bool IsPngName(const std::filesystem::path& path) {
    return LowerAscii(path.extension().string()) == ".png";
}

// The error_code overload gives false when the path cannot be examined, so the caller's own
// message is reported instead of a filesystem exception.
bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code code;
    return std::filesystem::is_regular_file(path, code);
}

// Refuses nesting that is deeper than the format ever needs before the parser sees it.
void CheckNesting(std::string_view text) {
    // Brackets inside strings are not nesting, so quotes have to be tracked, and escapes too: in
    // "a\"[" the escaped quote does not end the string and the bracket is not counted.
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Depth 64 passes and the 65th open bracket fails.
            if (++depth > kMaxMaterialDescriptorDepth) Fail("material JSON nesting is too deep");
        } else if ((c == '}' || c == ']') && depth > 0) {
            // The depth test keeps a stray closing bracket from wrapping the unsigned counter.
            // Whether brackets pair up is left to the parser.
            --depth;
        }
    }
}

// Expects a path already returned by Sandboxed. The steps go from cheap to costly: size, bounded
// read, nesting scan, parse. A missing file or malformed JSON leaves as the library's own
// exception.
Json ReadDocument(const std::filesystem::path& canonical) {
    if (std::filesystem::file_size(canonical) > kMaxMaterialDescriptorBytes) Fail("material JSON exceeds 1 MiB");
    std::ifstream in(canonical, std::ios::binary);
    if (!in) Fail("unable to open material JSON");
    const std::string text = ReadMaterialDescriptorText(in);
    CheckNesting(text);
    return Json::parse(text);
}

// Starts from the maps the scan found by name and lets the descriptor change them. A null section
// or a null "texture" removes the map, a text replaces it, and a section without "texture" keeps
// the found file. The checks at the end of the loop run for each kind even when there is no
// document.
void ReadMapSections(const std::filesystem::path& packRoot, const Json& document, Candidate& candidate) {
    const std::filesystem::path folder = candidate.descriptor.parent_path();
    for (std::size_t k = 0; k < kPbrMapKinds; ++k) {
        const char* key = kSectionKeys[k];
        if (Has(document, key)) {
            const Json& section = document.at(key);
            // Dropping the map also settles its conflicts, so two competing files do no harm once
            // the section is null.
            if (section.is_null()) {
                candidate.maps[k].clear();
                candidate.ambiguous[k] = false;
                candidate.legacyName[k] = false;
            } else {
                switch (static_cast<PbrMapKind>(k)) {
                case PbrMapKind::Normal: Fields(section, {"texture", "scale", "convention"}); break;
                case PbrMapKind::Orm:
                    Fields(section, {"texture", "occlusionStrength", "roughnessFactor", "metallicFactor",
                                     "glossinessStrength", "minimumRoughness"});
                    break;
                case PbrMapKind::Emission: Fields(section, {"texture", "factor"}); break;
                case PbrMapKind::Height: Fields(section, {"texture", "scale"}); break;
                }
                // Only an explicit "texture" settles a conflict. With two competing normal maps,
                // {"scale": 2} still ends in the ambiguity error below.
                if (section.contains("texture")) {
                    candidate.ambiguous[k] = false;
                    candidate.legacyName[k] = false;
                    candidate.maps[k].clear();
                    const Json& texture = section.at("texture");
                    if (texture.is_string()) {
                        const auto joined = RelativeTexture(texture, folder);
                        if (!joined) Fail("texture must be a relative PNG path inside the pack");
                        candidate.maps[k] = *joined;
                    } else if (!texture.is_null()) {
                        Fail("texture must be a relative PNG path or null");
                    }
                }
            }
        }
        if (candidate.ambiguous[k]) Fail(std::string("ambiguous ") + key + " maps; select one explicitly in JSON");
        if (candidate.legacyName[k]) Fail("PBR suffixes require HASH_n/orm/e/h.png, not tex1_..._n/orm/e/h.png");
        if (candidate.maps[k].empty()) continue;
        // Confinement comes before the existence test, so only paths inside the pack are probed.
        // From here on the entry holds the resolved path, and a symbolic link is judged by its
        // target's extension.
        candidate.maps[k] = Sandboxed(packRoot, candidate.maps[k]);
        // Needed for maps found by name too, because Describe takes "1f_n.dds" for a normal map
        // without looking at the extension.
        if (!IsPngName(candidate.maps[k])) Fail("PBR maps currently require PNG files");
        if (!IsRegularFile(candidate.maps[k])) Fail("material texture does not exist: " + candidate.maps[k].string());
    }
}

// Unlike the four map sections, a null "baseColor" is refused, since Fields demands an object.
void ReadBaseColor(const std::filesystem::path& packRoot, const Json& section, Candidate& candidate) {
    Fields(section, {"source", "factor", "texture"});
    if (section.value("source", std::string("bound_texture")) != "bound_texture") {
        Fail("baseColor.source must be bound_texture");
    }
    auto& parameters = candidate.parameters;
    if (section.contains("factor")) ReadFactor(section.at("factor"), parameters.baseColorFactor, 1.0f);
    // ReadFactor accepts a fourth component of 0.5, so alpha needs this test of its own.
    if (parameters.baseColorFactor[3] != 1.0f) Fail("PBR factors cannot change native alpha");
    // An absent or null texture leaves candidate.baseColor untouched.
    if (!section.contains("texture") || section.at("texture").is_null()) return;
    const Json& texture = section.at("texture");
    if (!texture.is_string()) Fail("baseColor.texture must be a relative PNG path or null");
    const auto joined = RelativeTexture(texture, candidate.descriptor.parent_path());
    if (!joined) Fail("baseColor.texture must be a relative PNG path inside the pack");
    candidate.baseColor = Sandboxed(packRoot, *joined);
    if (!IsPngName(candidate.baseColor) || !IsRegularFile(candidate.baseColor)) {
        Fail("baseColor.texture must name an existing PNG inside the pack");
    }
}

void ReadSeamSoftening(const Json& section, Fast::Renderer3ds::PicaPbrMaterialParameters& parameters) {
    Fields(section, {"enabled", "strength", "width", "channels"});
    parameters.seamSofteningEnabled = section.value("enabled", false);
    parameters.seamStrength = Number(section, "strength", 1.0f, 1.0f);
    parameters.seamWidth = Number(section, "width", 0.05f, 0.25f);
    // Number accepts anything from zero up, so 0.0005 gets this far and is refused here.
    if (parameters.seamWidth < 0.001f) Fail("seam width must be at least 0.001");
    if (!section.contains("channels")) return;
    const Json& channels = section.at("channels");
    // The position in this list is the bit number, from normal at bit 0 to height at bit 5. The
    // names passed to Fields below must stay the same as these.
    static constexpr const char* kChannels[] = {"normal", "occlusion", "roughness", "metallic", "emissive", "height"};
    Fields(channels, {"normal", "occlusion", "roughness", "metallic", "emissive", "height"});
    for (std::uint32_t bit = 0; bit < 6; ++bit) {
        const std::uint32_t mask = 1u << bit;
        // A channel that is not mentioned keeps its present bit. Starting from a mask of 63,
        // {"metallic": false} clears bit 3 and leaves 55.
        const bool on = channels.value(kChannels[bit], (parameters.seamChannels & mask) != 0);
        parameters.seamChannels = on ? (parameters.seamChannels | mask) : (parameters.seamChannels & ~mask);
    }
}

// The parser stores non-negative integers as unsigned and negative ones as signed, and
// is_number_integer holds for both, so the unsigned case is tested first. The range is tested at
// 64 bits because 256 would narrow to 0. A floating-point 2.0 matches neither branch and fails.
std::uint8_t ReadTextureSlot(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto slot = value.get<std::uint64_t>();
        if (slot <= 2) return static_cast<std::uint8_t>(slot);
    } else if (value.is_number_integer()) {
        const auto slot = value.get<std::int64_t>();
        if (slot >= 0 && slot <= 2) return static_cast<std::uint8_t>(slot);
    }
    Fail("textureSlot must be 0, 1 or 2");
}

}  // namespace

// Both letter cases and leading zeros are accepted, so "1F" and "001f" both give 31. An empty text
// has no value and is refused.
std::optional<std::uint64_t> ParseHash(std::string_view text) {
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // Each digit shifts the earlier ones up by four bits: "1f" gives 1, then 1 * 16 + 15 = 31.
        // The limit of 16 digits keeps bits from being shifted out.
        value = value << 4 | digit;
    }
    return value;
}

std::filesystem::path Sandboxed(const std::filesystem::path& packRoot, const std::filesystem::path& path) {
    const std::filesystem::path root = std::filesystem::weakly_canonical(packRoot);
    // Links and ".." are resolved before the comparison, so a path is judged by where it leads.
    // The part that does not exist yet is only normalised, so a missing file does not fail here.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path);
    // Components compare exactly: on a case-sensitive file system "PACK" is another folder than "pack".
    auto part = canonical.begin();
    for (const std::filesystem::path& rootPart : root) {
        if (rootPart.empty()) continue;  // a trailing separator
        // Comparing whole components tells "/packs/ab" from the root "/packs/a", which a plain
        // text prefix would confuse. A path shorter than the root runs out of components and fails
        // too.
        if (part == canonical.end() || *part != rootPart) Fail("material path escapes the pack directory");
        ++part;
    }
    return canonical;
}

std::string ReadMaterialDescriptorText(std::istream& in) {
    // Bounded by what arrives, not only by the size asked before: the file may grow meanwhile.
    constexpr std::size_t kLimit = kMaxMaterialDescriptorBytes;
    std::string text;
    std::size_t got = 0;
    std::size_t capacity = 64 * 1024;
    for (;;) {
        // Growing keeps the bytes already read. The buffer goes from 64 KiB by doubling to 1 MiB,
        // and then to 1 MiB plus one byte, where the cap stops it.
        text.resize(std::min(capacity, kLimit + 1));
        in.read(text.data() + got, static_cast<std::streamsize>(text.size() - got));
        got += static_cast<std::size_t>(in.gcount());
        // A short read means the stream ended or failed. A full buffer of limit plus one already
        // proves the text too long.
        if (got < text.size() || text.size() == kLimit + 1) break;
        capacity *= 2;
    }
    // Reaching the end sets only the eof and fail bits, which is normal here; the bad bit marks a
    // real read error.
    if (in.bad()) Fail("unable to open material JSON");
    if (got > kLimit) Fail("material JSON exceeds 1 MiB");
    // Cuts off the zero bytes that the last resize added beyond the data.
    text.resize(got);
    return text;
}

void Finish(const std::filesystem::path& packRoot, Candidate& candidate) {
    // Refused before anything is read, because the candidate holds just one of the competing
    // descriptors.
    if (candidate.duplicateDescriptor) Fail("multiple material JSON files declare the same hash");
    auto& parameters = candidate.parameters;
    Json document;  // null without a descriptor: every lookup finds nothing
    if (!candidate.descriptor.empty()) {
        // Only the read uses the resolved path. candidate.descriptor keeps the path from the scan,
        // and relative textures start from that path's folder.
        document = ReadDocument(Sandboxed(packRoot, candidate.descriptor));
        Fields(document, {"schema", "version", "shading", "baseColor", "normal", "orm", "emissive", "height",
                          "textureSlot", "specularLevel", "specularWeight", "screenSpaceReflectionWeight",
                          "seamSoftening"});
        // Schema and version are mandatory: at() throws when either is missing, while shading has
        // a default.
        const bool schema = document.at("schema") == "corvane.pbr-material";
        const Json& version = document.at("version");
        // The integer test is needed because the JSON library finds 1.0 equal to 1; a version
        // written as 1.0 is refused.
        const bool versionOne = version.is_number_integer() && version == 1;
        const bool shading = document.value("shading", std::string("metallic_roughness")) == "metallic_roughness";
        if (!schema || !versionOne || !shading) Fail("unsupported material schema, version or shading model");
    }

    // Must run before the defaults below, since the descriptor can add or remove the maps they
    // depend on. It also applies Fields to the four map sections, so those that are not null are
    // known to be objects from here on.
    ReadMapSections(packRoot, document, candidate);

    // Defaults that depend on the maps; the sections below may override them.
    parameters.metallicFactor = candidate.maps[static_cast<std::size_t>(PbrMapKind::Orm)].empty() ? 0.0f : 1.0f;
    if (!candidate.maps[static_cast<std::size_t>(PbrMapKind::Emission)].empty()) {
        parameters.emissiveFactor = {1.0f, 1.0f, 1.0f};
    }

    if (Has(document, "baseColor")) ReadBaseColor(packRoot, document.at("baseColor"), candidate);
    if (Has(document, "normal") && !document.at("normal").is_null()) {
        const Json& normal = document.at("normal");
        parameters.normalStrength = Number(normal, "scale", 1.0f, 8.0f);
        const std::string convention = normal.value("convention", std::string("+Y"));
        if (convention != "+Y" && convention != "-Y") Fail("normal convention must be +Y or -Y");
        parameters.normalConvention = convention == "+Y" ? 1.0f : -1.0f;
    }
    // A present section sets all five values, using the fallback for each key it leaves out; a
    // null or absent one keeps what the parameters already hold.
    if (Has(document, "orm") && !document.at("orm").is_null()) {
        const Json& orm = document.at("orm");
        parameters.occlusionStrength = Number(orm, "occlusionStrength", 1.0f, 1.0f);
        parameters.roughnessFactor = Number(orm, "roughnessFactor", 1.0f, 1.0f);
        // The fallback is the default chosen from the maps, so {"roughnessFactor": 0.5} without an
        // ORM map leaves metallic at 0.
        parameters.metallicFactor = Number(orm, "metallicFactor", parameters.metallicFactor, 1.0f);
        parameters.glossinessStrength = Number(orm, "glossinessStrength", 1.0f, 2.0f);
        parameters.minimumRoughness = Number(orm, "minimumRoughness", 0.045f, 1.0f);
        if (parameters.minimumRoughness < 0.045f) Fail("minimumRoughness must be at least 0.045");
    }
    // Without "factor" the default chosen from the map stays. A null factor is not an array and
    // fails in ReadFactor.
    if (Has(document, "emissive") && !document.at("emissive").is_null() && document.at("emissive").contains("factor")) {
        ReadFactor(document.at("emissive").at("factor"), parameters.emissiveFactor, 65504.0f);
    }
    if (Has(document, "height") && !document.at("height").is_null()) {
        parameters.heightDepth = Number(document.at("height"), "scale", 0.02f, 0.1f);
    }
    // These three are assigned even without a descriptor, because Number returns its fallback for
    // a null document.
    parameters.specularLevel = Number(document, "specularLevel", 1.0f, 2.0f);
    parameters.specularWeight = Number(document, "specularWeight", 1.0f, 1.0f);
    parameters.screenSpaceReflectionWeight = Number(document, "screenSpaceReflectionWeight", 1.0f, 2.0f);
    // A null "seamSoftening" is an error, unlike a null map section.
    if (Has(document, "seamSoftening")) ReadSeamSoftening(document.at("seamSoftening"), parameters);
    if (Has(document, "textureSlot")) parameters.textureSlot = ReadTextureSlot(document.at("textureSlot"));
}

}  // namespace Tavro::Renderer
