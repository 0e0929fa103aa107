#include "fast/tavro/effects/display/pica_scanout_program_switches.h"

#include <cstring>
#include <string_view>

#include "fast/tavro/effects/display/pica_scanout_policy.h"

namespace Fast::Tavro {
namespace {

// The tests exactly as the scanout program writes them.
constexpr std::string_view kAmbientOcclusion = "scanout.ambient_occlusion != 0u";
constexpr std::string_view kReflections = "scanout.reflections != 0u";
constexpr std::string_view kOutline = "scanout.outline != 0u";
constexpr std::string_view kFxaa = "scanout.aa_mode == 1u";

void ReplaceAll(std::string& text, std::string_view from, bool value) {
    const std::string_view to = value ? "true" : "false";
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::size_t PicaScanoutProgramSwitches::Index() const {
    return (ambient_occlusion ? 1u : 0u) | (reflections ? 2u : 0u) | (outline ? 4u : 0u) | (fxaa ? 8u : 0u);
}

PicaScanoutProgramSwitches PicaScanoutProgramSwitchesOf(const ScanoutState& state) {
    return {state.ambient_occlusion != 0, state.reflections != 0, state.outline != 0, state.aa_mode == 1};
}

PicaScanoutProgramSwitches PicaScanoutProgramSwitchesOf(const std::uint8_t* push_block) {
    ScanoutState state;
    std::memcpy(&state, push_block, sizeof(state));
    return PicaScanoutProgramSwitchesOf(state);
}

std::string SpecializePicaScanoutFragmentShader(std::string text, PicaScanoutProgramSwitches switches) {
    ReplaceAll(text, kAmbientOcclusion, switches.ambient_occlusion);
    ReplaceAll(text, kReflections, switches.reflections);
    ReplaceAll(text, kOutline, switches.outline);
    ReplaceAll(text, kFxaa, switches.fxaa);
    return text;
}

}  // namespace Fast::Tavro
