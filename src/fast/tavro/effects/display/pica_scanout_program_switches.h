#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Fast::Tavro {

struct ScanoutState;

// The effect switches of the scanout push block that decide which parts of the scanout program run.
// A software rasteriser runs both sides of every branch, so the general program costs as much as one
// with every effect on; a program specialised for one set of switches draws exactly what the general
// one draws for push blocks with those switches, without the parts they turn off.
struct PicaScanoutProgramSwitches {
    static constexpr std::size_t kCount = 32;

    bool ambient_occlusion = false;
    bool reflections = false;
    bool outline = false;
    bool fxaa = false;
    // The sRGB encoding of a linear picture for a UNORM target: three powers per pixel.
    bool encode_srgb = false;

    // 0 to kCount - 1; 0 has every effect off.
    std::size_t Index() const;
    bool operator==(const PicaScanoutProgramSwitches&) const = default;
};

PicaScanoutProgramSwitches PicaScanoutProgramSwitchesOf(const ScanoutState& state);
// The switches of a push block held as its 128 bytes.
PicaScanoutProgramSwitches PicaScanoutProgramSwitchesOf(const std::uint8_t* push_block);

// The scanout fragment text (BuildPicaScanoutFragmentShader) with the five switch tests replaced by
// their values; the push block keeps every member, so the same push constants serve both forms.
std::string SpecializePicaScanoutFragmentShader(std::string text, PicaScanoutProgramSwitches switches);

}  // namespace Fast::Tavro
