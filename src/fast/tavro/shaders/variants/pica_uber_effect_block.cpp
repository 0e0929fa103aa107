/*
 * Decides whether the shared effect program can reproduce a draw, and packs the draw's decisions
 * into the uniform block that selects the program's branches. The support test checks that the
 * layout fits the source, that the values fit their bits and that the branches a draw asks for
 * exist in the program built for this request. Packing relies on that test and checks nothing
 * itself. The conditions have to stay in step with those under which the program builder writes
 * its branches.
 */
#include "fast/tavro/shaders/variants/pica_uber_effect_block.h"

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/analysis/pica_shader_hook_layout_usability.h"
#include "fast/tavro/shaders/variants/pica_uber_text_facts.h"

namespace Fast::Tavro {

namespace UberEffect {

namespace {

// Packing does not mask, so a value wider than the bits the program reads would spill into its
// neighbour and select other branches: such a draw keeps its dedicated variant.
bool FieldsFit(const PicaEffectDecisions& d) {
    // The cast to unsigned turns a negative value into a huge one, which fails as well. A
    // normal_source of 16, for example, would set bit 4 of the packed word, the lowest bit of
    // normal_writer.
    const auto below = [](auto value, unsigned limit) { return static_cast<unsigned>(value) < limit; };
    return below(d.normal_source, 16) && below(d.normal_writer, 16) && below(d.material_source, 16) &&
           below(d.albedo_coverage, 16) && below(d.albedo_source, 16) && below(d.ambient_source, 16) &&
           below(d.reactive_plan, 16) && below(d.pbr_texture_coordinate, 4) && below(d.pbr_texture_projective, 2) &&
           below(d.pbr_selectors[0], 2) && below(d.pbr_selectors[1], 2) && below(d.pbr_selectors[2], 2) &&
           below(d.relief_texture, 4) && below(d.relief_coordinate, 4);
}

}  // namespace

UberProgramCapabilities Capabilities(const PicaUberEffectProgramRequest& request,
                                     const Renderer3ds::PicaShaderHookLayout& hooks) {
    const UberTextFacts text = KnownUberTextFacts(request.source, request.source_identity);
    UberProgramCapabilities facts;
    facts.normal_value = (hooks.flags & PicaShaderHookFlag::kNormalValue) != 0;
    facts.fragment_lighting = text.fragment_lighting;
    facts.unsigned_texture0 = text.unsigned_texture0;
    facts.ambient_occlusion_ready = (hooks.flags & PicaShaderHookFlag::kAmbientOcclusionReady) != 0;
    facts.fragment_depth = text.fragment_depth;
    return facts;
}

bool LayoutServesSource(const PicaUberEffectProgramRequest& request) {
    // Offsets mean something only against the text they were measured in, so the lengths have to
    // agree before the source is sliced with them.
    return PicaShaderHookLayoutUsable(request.hooks) && request.hooks.source_size == request.source.size();
}

}  // namespace UberEffect

bool PicaUberEffectSupports(const PicaEffectDecisions& decisions, const PicaUberEffectProgramRequest& request) {
    if (!UberEffect::LayoutServesSource(request)) return false;
    if (!UberEffect::FieldsFit(decisions)) return false;
    const UberEffect::UberProgramCapabilities facts = UberEffect::Capabilities(request, request.hooks);
    const std::uint32_t flags = decisions.interface_flags;
    const bool surface = request.surface_normal_input;
    // True when at least one of the given bits is set, so the combined surface mask catches a
    // single layer.
    const auto has = [flags](std::uint32_t bits) { return (flags & bits) != 0; };

    if (has(kPicaUberSurfaceLayerFlags) && !surface) return false;
    if (has(0x40000000u) && !facts.fragment_depth) return false;
    // Without the program's fog factor the uber text has no fog colour branch to take.
    if (has(0x10u) && (request.hooks.flags & PicaShaderHookFlag::kFogFactor) == 0) return false;
    // Sources 0, 1 and 3 read the surface data and source 2 reads normal; the builder writes those
    // branches only when the data exist. Sources 4 to 7 are written in each program.
    if (has(0x20u)) {
        switch (decisions.normal_source) {
            case 0:
            case 1:
            case 3:
                if (!surface) return false;
                break;
            case 2:
                if (!facts.normal_value) return false;
                break;
            default:
                break;
        }
    }
    if (has(0x2000u) && !facts.normal_value) return false;
    if (has(0x200u) && !surface && decisions.albedo_source != 0) return false;
    // Sources 2 and 3 write constants and need nothing from the program.
    if (has(0x8000u)) {
        if (decisions.ambient_source == 0 && !surface) return false;
        if (decisions.ambient_source == 1 && !facts.ambient_occlusion_ready) return false;
    }
    if (has(0x2u)) {
        if (decisions.pbr_selectors[0] == 1 && !facts.fragment_lighting) return false;
        if (decisions.pbr_selectors[2] == 1 && !request.seams_available) return false;
    }
    // Integer texture 0 has no luminance, so the program carries no relief branch for it.
    if (has(0x40u) && decisions.relief_texture == 0 && facts.unsigned_texture0) return false;
    return true;
}

PicaUberEffectBlock PackPicaUberEffectBlock(const PicaEffectDecisions& decisions, const std::array<float, 32>& toon) {
    // Fields are not masked: the support test keeps each value inside the bits the program reads.
    const auto at = [](auto value, unsigned shift) { return static_cast<std::uint32_t>(value) << shift; };
    PicaUberEffectBlock block;
    block.toon = toon;
    block.control[0] = decisions.interface_flags;
    // Each shift has a matching reader in the builder's GLSL. With normal_source 2, normal_writer
    // 1, reactive_plan 3 and the rest 0, the word is 0x03000012, and the program gets the writer
    // back as (word >> 4) & 15 = 1.
    block.control[1] = at(decisions.normal_source, 0) | at(decisions.normal_writer, 4) |
                       at(decisions.material_source, 8) | at(decisions.albedo_coverage, 12) |
                       at(decisions.albedo_source, 16) | at(decisions.ambient_source, 20) |
                       at(decisions.reactive_plan, 24);
    block.control[2] = at(decisions.pbr_texture_coordinate, 0) | at(decisions.pbr_texture_projective, 2) |
                       at(decisions.pbr_selectors[0], 3) | at(decisions.pbr_selectors[1], 4) |
                       at(decisions.pbr_selectors[2], 5);
    // Texture 1 with coordinate 2 packs to 9, read back as 9 & 3 = 1 and (9 >> 2) & 3 = 2.
    block.control[3] = at(decisions.relief_texture, 0) | at(decisions.relief_coordinate, 2);
    block.values = {decisions.relief_strength, decisions.material_reflectivity, decisions.material_roughness, 0.0f};
    return block;
}

}  // namespace Fast::Tavro
