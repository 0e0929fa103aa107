/*
 * Rewrites combined sampler declarations in a working copy of the program by exact text match, so
 * a declaration with other spacing does not count as found. The fixed table is worked through
 * first, then the names that effects supply, and each match becomes an image, a sampler and a
 * define. The first failure ends the build and puts the caller's text back, so no half-rewritten
 * program is returned.
 */
#include "fast/tavro/shaders/variants/pica_nri_fragment_shader_variant.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "fast/tavro/shaders/variants/pica_nri_descriptor_contract.h"

namespace Fast::Renderer3ds {

namespace {

// The views own nothing: table entries point at literals, extension entries at a string that must
// live through the rewrite. An entry marked `required` turns an absent declaration into an error;
// the others are skipped.
struct CombinedSamplerDeclaration {
    std::string_view declaration;           // signed form with its ";", or empty
    std::string_view unsigned_declaration;  // "usampler2D" form, or empty
    std::string_view name;
    std::uint32_t image_binding = 0;
    std::uint32_t sampler_binding = 0;
    bool required = false;
};

// The combined form's bindings 1 to 3, 13 and 18 to 21; the height map moves from 21 to 24 because 21
// becomes the normal map's sampler.
constexpr std::array<CombinedSamplerDeclaration, 8> kCombinedSamplers{{
    {"layout(set=0,binding=1) uniform sampler2D pica_texture0;",
     "layout(set=0,binding=1) uniform usampler2D pica_texture0;", "pica_texture0", 1, 7, true},
    {"layout(set=0,binding=2) uniform sampler2D pica_texture1;", {}, "pica_texture1", 2, 8, true},
    {"layout(set=0,binding=3) uniform sampler2D pica_texture2;", {}, "pica_texture2", 3, 9, true},
    {{}, "layout(set=0,binding=13) uniform usampler2D pica_lighting_lut;", "pica_lighting_lut", 13, 14, false},
    {"layout(set=0,binding=18) uniform sampler2D pbr_normal_map;", {}, "pbr_normal_map", 18, 21, false},
    {"layout(set=0,binding=19) uniform sampler2D pbr_orm_map;", {}, "pbr_orm_map", 19, 22, false},
    {"layout(set=0,binding=20) uniform sampler2D pbr_emissive_map;", {}, "pbr_emissive_map", 20, 23, false},
    {"layout(set=0,binding=21) uniform sampler2D pbr_height_map;", {}, "pbr_height_map", 24, 25, false},
}};

struct ExtensionSlot {
    std::uint32_t image_binding;
    std::uint32_t sampler_binding;
};
// Paired by index with the `names` array of the builder, so both must keep the order directional,
// point, contact.
constexpr std::array<ExtensionSlot, 3> kExtensionSlots{{{10, 11}, {27, 28}, {29, 30}}};

bool Contains(const std::string& text, std::string_view find) {
    // An empty needle would be found at position 0, so an entry without a signed or unsigned form
    // has to be ruled out here.
    return !find.empty() && text.find(find) != std::string::npos;
}

// Replaces `find` only when it occurs exactly once (occurrences counted without overlap).
bool ReplaceOnce(std::string& text, std::string_view find, const std::string& replacement) {
    if (find.empty() || text.size() < find.size()) return false;
    const std::size_t first = text.find(find);
    if (first == std::string::npos) return false;
    // A second declaration would stay behind in combined form, so the text is left untouched and
    // the caller reports it.
    if (text.find(find, first + find.size()) != std::string::npos) return false;
    text.replace(first, find.size(), replacement);
    return true;
}

// Ends with ")" and no line break: it takes the place of the declaration and its ";", and the line
// break after the declaration closes the define.
std::string BuildSeparateDeclaration(const CombinedSamplerDeclaration& declaration, bool unsigned_form) {
    // pica_texture1 gives pica_texture1_image at 2, pica_texture1_sampler at 8 and a define to
    // sampler2D(pica_texture1_image,pica_texture1_sampler). The suffixed names are tokens of their
    // own, so the define does not expand inside them.
    const std::string name(declaration.name);
    std::string text = "layout(set=0,binding=";
    text += std::to_string(declaration.image_binding);
    text += ") uniform ";
    text += unsigned_form ? "utexture2D" : "texture2D";
    text += " " + name + "_image;\nlayout(set=0,binding=";
    text += std::to_string(declaration.sampler_binding);
    text += ") uniform sampler " + name + "_sampler;\n#define " + name + " ";
    text += unsigned_form ? "usampler2D" : "sampler2D";
    text += "(" + name + "_image," + name + "_sampler)";
    return text;
}

PicaNriFragmentShaderVariant Fail(PicaNriFragmentShaderVariant variant, std::string_view source, std::string error) {
    // `source` is the caller's view, not the working copy, so replacements already made are undone
    // as well.
    variant.source.assign(source);
    variant.error = std::move(error);
    return variant;
}

}  // namespace

PicaNriFragmentShaderVariant BuildPicaNriFragmentShaderVariant(std::string_view source,
                                                               const PicaNriFragmentShaderExtensions& extensions) {
    PicaNriFragmentShaderVariant variant{std::string(source), {}, false};
    if (!ValidatePicaNriDescriptorContract()) {
        variant.error = "invalid internal PICA NRI descriptor contract";
        return variant;
    }

    std::string& text = variant.source;
    for (const CombinedSamplerDeclaration& entry : kCombinedSamplers) {
        const bool signed_form = Contains(text, entry.declaration);
        const bool unsigned_form = Contains(text, entry.unsigned_declaration);
        if (!signed_form && !unsigned_form && !entry.required) continue;
        // Equal flags mean both forms (ambiguous) or, for a required entry, neither (missing). One
        // form cannot match inside the other, since "uniform " is followed by "s" in one and by
        // "u" in the other.
        if (signed_form == unsigned_form) {
            return Fail(std::move(variant), source,
                        "missing or ambiguous combined sampler declaration: " + std::string(entry.name));
        }
        if (!ReplaceOnce(text, unsigned_form ? entry.unsigned_declaration : entry.declaration,
                         BuildSeparateDeclaration(entry, unsigned_form))) {
            return Fail(std::move(variant), source, "combined sampler declaration is not unique: " + std::string(entry.name));
        }
    }

    const std::array<std::string_view, 3> names{extensions.directional_shadow_texture, extensions.point_shadow_texture,
                                                extensions.contact_shadow_texture};
    for (std::size_t slot = 0; slot < names.size(); ++slot) {
        if (names[slot].empty()) continue;
        const std::string declaration = "layout(set=0,binding=" + std::to_string(kExtensionSlots[slot].image_binding) +
                                        ") uniform sampler2D " + std::string(names[slot]) + ";";
        // A name may be supplied for a program that does not declare it; that is no error, and the
        // slot is passed over.
        if (!Contains(text, declaration)) continue;
        const CombinedSamplerDeclaration entry{declaration, {}, names[slot], kExtensionSlots[slot].image_binding,
                                               kExtensionSlots[slot].sampler_binding, false};
        if (!ReplaceOnce(text, declaration, BuildSeparateDeclaration(entry, false))) {
            return Fail(std::move(variant), source,
                        "combined extension sampler declaration is not unique: " + std::string(names[slot]));
        }
    }

    variant.valid = true;
    return variant;
}

}  // namespace Fast::Renderer3ds
