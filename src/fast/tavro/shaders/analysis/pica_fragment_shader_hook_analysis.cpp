/*
 * Turns a generated fragment program into a hook layout: the output contract first, then, once
 * main and its closing brace are found, the texture lookups, the insertion offsets and the feature
 * flags. Offsets are byte positions in the text passed in, so they hold for exactly that text.
 * Hook offsets are searched for between main's braces, while most flags are looked up in the whole
 * text, because inputs and outputs are declared outside main. No state is kept between calls.
 */
#include <array>
#include <optional>
#include <string>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/analysis/pica_glsl_text_scan.h"

namespace Fast::Tavro {

namespace {

using Renderer3ds::kPicaShaderOffsetNone;
namespace Flag = PicaShaderHookFlag;

// The searches compare bytes, so a single changed blank in the generated text makes a hook
// disappear without an error. Leading blanks are part of the match.
constexpr std::string_view kMain = "void main()";
constexpr std::string_view kToonMarker = "    // TAVRO_PICA_MATERIAL_TOON_POINT";
constexpr std::string_view kLightingMarker = "    // TAVRO_PICA_LIGHTING_EXTENSION_POINT";
constexpr std::string_view kRoundedPrimaryDeclaration = "vec4 rounded_primary_color";
constexpr std::string_view kDepthLine = "    float pica_z_over_w = -gl_FragCoord.z;";
// Only the start of the assignment, so that it matches whatever expression follows.
constexpr std::string_view kColorLine = "    pica_color =";
constexpr std::string_view kSecondaryDeclaration = "vec4 secondary_fragment_color";
// This line names secondary_fragment_color itself, which is why SecondaryBeforeSpecular ends its
// window where the line starts.
constexpr std::string_view kSpecularLine =
    "    float tavro_specular_signal = clamp(max(max(secondary_fragment_color.r, secondary_fragment_color.g), "
    "secondary_fragment_color.b) * 4.0, 0.0, 1.0);\n";
constexpr std::string_view kAmbientOcclusionMarker = "// TAVRO_PICA_AMBIENT_OCCLUSION_GUIDE_READY";
// Written without blanks because it is compared with the body after RecordTextureLookups has
// removed all whitespace.
constexpr std::string_view kProjectiveLookup =
    "textureProj(pica_texture0,vec3(pica_texcoord0.x,pica_texcoord0_w-pica_texcoord0.y,pica_texcoord0_w))";

// npos is the largest size_t, so a plain "at < end" also rejects a failed search.
constexpr std::size_t kNotFound = std::string_view::npos;

// The "}" that closes the block opened at `open`, skipping comments and string literals; npos when
// the text ends first.
std::size_t MatchingBrace(std::string_view text, std::size_t open) {
    enum class State { Code, LineComment, BlockComment, String };
    State state = State::Code;
    // `text[open]` has to be "{": it raises the depth to 1 before a "}" can lower it, so the
    // unsigned count cannot wrap.
    std::size_t depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
            case State::Code:
                if (c == '/' && next == '/') {
                    state = State::LineComment;
                    ++i;
                } else if (c == '/' && next == '*') {
                    state = State::BlockComment;
                    ++i;
                } else if (c == '"') {
                    state = State::String;
                } else if (c == '{') {
                    ++depth;
                } else if (c == '}') {
                    if (--depth == 0) return i;
                }
                break;
            case State::LineComment:
                if (c == '\n') state = State::Code;
                break;
            case State::BlockComment:
                if (c == '*' && next == '/') {
                    state = State::Code;
                    ++i;
                }
                break;
            case State::String:
                if (c == '\\') {
                    // An escaped byte cannot end the string, so the quote in \" is passed over.
                    ++i;
                } else if (c == '"') {
                    state = State::Code;
                }
                break;
        }
    }
    return kNotFound;
}

// The first `needle` at or after `from`. Indentation blanks are the commonest bytes of the text, so
// the search runs on what follows them and checks them after.
std::size_t FindIndented(std::string_view text, std::string_view needle, std::size_t from) {
    // The needle needs at least one non-blank byte. For kDepthLine the indent is 4 and the search
    // runs on "float pica_z_over_w"; a hit at 104 with four blanks before it returns 100.
    const std::size_t indent = needle.find_first_not_of(' ');
    const std::string_view rest = needle.substr(indent);
    // Starting at `from + indent` keeps the returned start at or after `from`, and keeps `at -
    // indent` from going below zero.
    for (std::size_t at = text.find(rest, from + indent); at != kNotFound; at = text.find(rest, at + 1)) {
        if (text.substr(at - indent, indent) == needle.substr(0, indent)) return at - indent;
    }
    return kNotFound;
}

// The first `needle` at or after `from` that starts before `end`.
std::size_t FindBefore(std::string_view text, std::string_view needle, std::size_t from, std::size_t end) {
    const std::size_t at = FindIndented(text, needle, from);
    return at < end ? at : kNotFound;
}

// Counts plain text matches, also inside longer names, and stops at `limit` so that a caller
// asking for "at least two" does not scan the rest.
std::size_t CountOccurrences(std::string_view text, std::string_view needle, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != kNotFound && count < limit; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// The coordinate set of "vec2(pica_texcoordC.x,1.0-pica_texcoordC.y)" followed by ")" at `at`.
std::optional<int> FlippedCoordinateAt(std::string_view text, std::size_t at) {
    // `at` may equal the text size but not exceed it, or substr would throw. The caller ensures
    // this by checking that the separator byte before `at` exists.
    constexpr std::string_view kHead = "vec2(pica_texcoord";
    constexpr std::string_view kMiddle = ".x,1.0-pica_texcoord";
    // The first ")" closes vec2 and the second closes the lookup call, so a call with further
    // arguments does not match.
    constexpr std::string_view kTail = ".y))";
    if (text.substr(at, kHead.size()) != kHead) return std::nullopt;
    at += kHead.size();
    if (at >= text.size() || text[at] < '0' || text[at] > '2') return std::nullopt;
    const char set = text[at++];
    if (text.substr(at, kMiddle.size()) != kMiddle) return std::nullopt;
    at += kMiddle.size();
    // Both digits must agree: "vec2(pica_texcoord1.x,1.0-pica_texcoord1.y))" gives 1, while a mix
    // of sets 1 and 2 gives nothing.
    if (at >= text.size() || text[at] != set || text.substr(at + 1, kTail.size()) != kTail) return std::nullopt;
    return set - '0';
}

// Works on a copy of the body without whitespace, so the spacing inside calls does not matter. For
// example, "texture(pica_texture2, vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y))" sets
// found[2][1], which stores set 1 with the flipped mode for unit 2 and adds bit 4 to
// sampled_textures.
void RecordTextureLookups(std::string_view body, Renderer3ds::PicaShaderHookLayout& layout) {
    std::string compact;
    compact.reserve(body.size());
    for (const char c : body) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') compact += c;
    }
    // One pass per call form instead of a search per unit and coordinate set: found[unit][set].
    std::array<std::array<bool, 3>, 3> found{};
    struct Form {
        std::string_view call;  // followed by the unit digit and `separator`
        char separator;
    };
    for (const Form form : {Form{"pica_sample_texture", '('}, Form{"texture(pica_texture", ','}}) {
        for (std::size_t at = compact.find(form.call); at != std::string::npos; at = compact.find(form.call, at + 1)) {
            const std::size_t unit_at = at + form.call.size();
            // The bounds test comes first because the call text may be the last thing in the body.
            if (unit_at + 1 >= compact.size() || compact[unit_at] < '0' || compact[unit_at] > '2' ||
                compact[unit_at + 1] != form.separator) {
                continue;
            }
            if (const auto set = FlippedCoordinateAt(compact, unit_at + 2)) found[compact[unit_at] - '0'][*set] = true;
        }
    }
    for (std::size_t unit = 0; unit < 3; ++unit) {
        for (std::size_t set = 0; set < 3; ++set) {
            if (!found[unit][set]) continue;
            layout.texture_coordinates[unit] = {static_cast<std::uint8_t>(set), kPicaTextureLookupFlipped};
            layout.sampled_textures |= static_cast<std::uint8_t>(1u << unit);
            // A unit has room for one coordinate set; when it is sampled with several, the lowest
            // set wins.
            break;
        }
    }
    // Runs after the loop so that a projective lookup replaces a flipped one recorded for unit 0.
    if (compact.find(kProjectiveLookup) != std::string::npos) {
        layout.sampled_textures |= 1u;
        layout.texture_coordinates[0] = {0, kPicaTextureLookupProjective};
    }
}

// Tries three places in order of preference: the toon marker, the lighting marker, then the end of
// the rounded_primary_color declaration. The last two share one flag, so a reader of the layout
// cannot tell them apart. If none is found, neither the offset nor a flag is touched.
void FindLightingPoint(std::string_view source, std::size_t open, std::size_t end,
                       Renderer3ds::PicaShaderHookLayout& layout) {
    if (const std::size_t toon = FindBefore(source, kToonMarker, open, end); toon != kNotFound) {
        // This is the byte just past the marker, still on its "//" line, so inserted code has to
        // begin with a line break to take effect.
        layout.lighting_offset = toon + kToonMarker.size();
        layout.flags |= Flag::kToonPoint;
    } else if (const std::size_t marker = FindBefore(source, kLightingMarker, open, end); marker != kNotFound) {
        layout.lighting_offset = marker + kLightingMarker.size();
        layout.flags |= Flag::kLightingPoint;
    } else if (const std::size_t declaration = FindBefore(source, kRoundedPrimaryDeclaration, open, end);
               declaration != kNotFound) {
        const std::size_t semicolon = FindBefore(source, ";", declaration + kRoundedPrimaryDeclaration.size(), end);
        if (semicolon != kNotFound) {
            // Just past the semicolon, where the declared variable is already complete and can be
            // used.
            layout.lighting_offset = semicolon + 1;
            layout.flags |= Flag::kLightingPoint;
        }
    }
}

// A use of secondary_fragment_color between its declaration and the specular signal line.
bool SecondaryBeforeSpecular(std::string_view source, std::size_t open, std::size_t end) {
    // These searches are not limited to the body; a declaration whose semicolon lies past the
    // window is rejected by the comparison below.
    const std::size_t declaration = source.find(kSecondaryDeclaration, open);
    const std::size_t semicolon =
        declaration == kNotFound ? kNotFound : source.find(';', declaration + kSecondaryDeclaration.size());
    const std::size_t search_from = semicolon == kNotFound ? open : semicolon + 1;
    const std::size_t line = FindIndented(source, kSpecularLine, search_from);
    // Without a specular line in the body, the window runs to main's closing brace.
    const std::size_t window_end = line < end ? line : end;
    // Checked before the subtraction below, which would wrap if the window ended before it began.
    if (semicolon == kNotFound || semicolon + 1 > window_end) return false;
    return ContainsIdentifier(source.substr(semicolon + 1, window_end - semicolon - 1), "secondary_fragment_color");
}

std::uint64_t OffsetOrNone(std::size_t at) { return at == kNotFound ? kPicaShaderOffsetNone : at; }

}  // namespace

Renderer3ds::PicaShaderHookLayout AnalyzePicaFragmentShaderHooks(std::string_view source) {
    Renderer3ds::PicaShaderHookLayout layout;
    layout.version = Renderer3ds::kPicaShaderHookLayoutVersion;
    layout.source_size = source.size();
    // Filled before the early returns, so a program without a recognisable main still carries its
    // output contract.
    layout.output_contract = AnalyzePicaFragmentOutputContract(source);

    const std::size_t main = source.find(kMain);
    if (main == kNotFound) return layout;
    const std::size_t open = source.find('{', main + kMain.size());
    if (open == kNotFound) return layout;
    const std::size_t close = MatchingBrace(source, open);
    if (close == kNotFound) return layout;
    // The three offsets are written only after the closing brace is known, so they are set
    // together or not at all.
    layout.main_offset = main;
    layout.body_offset = open + 1;
    layout.main_end_offset = close;

    RecordTextureLookups(source.substr(open + 1, close - open - 1), layout);
    FindLightingPoint(source, open, close, layout);
    // The needles include their indentation, so both offsets point at the first blank of the line
    // and inserted text lands before the whole statement.
    layout.depth_line_offset = OffsetOrNone(FindBefore(source, kDepthLine, open, close));
    layout.color_line_offset = OffsetOrNone(FindBefore(source, kColorLine, open, close));

    const auto set_if = [&layout](std::uint32_t flag, bool condition) {
        if (condition) layout.flags |= flag;
    };
    set_if(Flag::kNormalQuaternion, ContainsIdentifier(source, "pica_normquat"));
    // Each guide counts only at its own location: pica_color at 0, normal at 1, material at 2,
    // ambient at 4. The same name elsewhere leaves the flag clear.
    set_if(Flag::kColorOutput, HasOutputAtLocation(source, 0, "pica_color"));
    set_if(Flag::kNormalGuideOutput, HasOutputAtLocation(source, 1, "pica_normal_guide"));
    // Both names are required; fog_factor alone does not set the flag.
    set_if(Flag::kFogFactor, ContainsIdentifier(source, "fog_factor") && ContainsIdentifier(source, "fragment_uniforms"));
    set_if(Flag::kMaterialGuideOutput, HasOutputAtLocation(source, 2, "pica_material_guide"));
    set_if(Flag::kAmbientGuideOutput, HasOutputAtLocation(source, 4, "pica_ambient_guide"));
    set_if(Flag::kAmbientOcclusionReady, source.find(kAmbientOcclusionMarker) != kNotFound &&
                                             ContainsIdentifier(source, "tavro_ao_response_rgb"));
    if (ContainsIdentifier(source, "secondary_fragment_color")) {
        layout.flags |= Flag::kSecondaryColor;
        set_if(Flag::kSecondaryBeforeSpecular, SecondaryBeforeSpecular(source, open, close));
    }
    set_if(Flag::kPrimaryColor, ContainsIdentifier(source, "pica_primary_color"));
    set_if(Flag::kViewVector, ContainsIdentifier(source, "pica_view"));
    set_if(Flag::kCombinerOutput, ContainsIdentifier(source, "combiner_output"));
    // The declaration is one occurrence, so a second one means the value is used again.
    set_if(Flag::kRoundedPrimaryReused, CountOccurrences(source, "rounded_primary_color", 2) >= 2);
    // Matches the bare name only: "pica_normal_guide" does not count, because "_" belongs to an
    // identifier.
    set_if(Flag::kNormalValue, ContainsIdentifier(source, "normal"));
    return layout;
}

}  // namespace Fast::Tavro
