/*
 * Reduces a scanout push block to its five on/off switches, numbers each combination and writes a
 * combination's values into the shader text as constants.
 */
#include "fast/tavro/effects/display/pica_scanout_program_switches.h"

#include <cstring>

#include "fast/tavro/effects/display/pica_scanout_policy.h"
#include "vorn/utils/StringHelper.h"

namespace Fast::Tavro {
namespace {

// Each switch's test, exactly as the scanout program writes it, becomes the switch's value.
void Settle(std::string& text, const char* test, bool value) {
    StringHelper::ReplaceOriginal(text, test, value ? "true" : "false");
}

}  // namespace

std::size_t PicaScanoutProgramSwitches::Index() const {
    // Each switch owns one bit: reflections and outline give 2 + 4 = 6, and all five give 31, the
    // last index below kCount.
    return (ambient_occlusion ? 1u : 0u) | (reflections ? 2u : 0u) | (outline ? 4u : 0u) | (fxaa ? 8u : 0u) |
           (encode_srgb ? 16u : 0u);
}

PicaScanoutProgramSwitches PicaScanoutProgramSwitchesOf(const ScanoutState& state) {
    // The values are positional and must follow the member order of the struct.
    return {state.ambient_occlusion != 0, state.reflections != 0, state.outline != 0, state.aa_mode == 1,
            state.encode_srgb != 0};
}

PicaScanoutProgramSwitches PicaScanoutProgramSwitchesOf(const std::uint8_t* push_block) {
    ScanoutState state;
    // Copying avoids any alignment demand on the bytes; push_block must hold a whole ScanoutState.
    std::memcpy(&state, push_block, sizeof(state));
    return PicaScanoutProgramSwitchesOf(state);
}

std::string SpecializePicaScanoutFragmentShader(std::string text, PicaScanoutProgramSwitches switches) {
    // These strings must match the shader's spelling and spacing exactly, or the test stays
    // dynamic.
    Settle(text, "scanout.ambient_occlusion != 0u", switches.ambient_occlusion);
    Settle(text, "scanout.reflections != 0u", switches.reflections);
    Settle(text, "scanout.outline != 0u", switches.outline);
    Settle(text, "scanout.aa_mode == 1u", switches.fxaa);
    Settle(text, "scanout.encode_srgb != 0u", switches.encode_srgb);
    return text;
}

}  // namespace Fast::Tavro
