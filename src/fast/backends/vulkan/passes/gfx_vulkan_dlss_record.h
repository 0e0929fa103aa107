#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fast/tavro/interop/upscaler_types.h"

namespace Fast::Tavro {
struct GraphicsSettings;
}  // namespace Fast::Tavro

namespace Fast {

inline constexpr const char* kDlssFeatureRecordFilename = "dlss_feature.txt";

// The contents of a DLSS feature record file.
struct DlssFeatureRecordText {
    std::vector<Tavro::NriDlssFeatureKey> keys;
    std::uint32_t width = 0;  // the swap-chain extent the keys were recorded for
    std::uint32_t height = 0;
};

// Reads the version 2 form ("corvane-dlss-features-v2", width, height, 1 to 8 keys) or the version 1
// form ("corvane-dlss-feature-v1", one key, width, height); empty for anything else, a truncated text
// or a value out of range.
std::optional<DlssFeatureRecordText> ParseDlssFeatureRecord(std::string_view text);
// The version 2 form.
std::string FormatDlssFeatureRecord(std::span<const Tavro::NriDlssFeatureKey> keys, std::uint32_t width,
                                    std::uint32_t height);
// The recorded keys worth preparing, in record order: none unless the settings ask for the DLSS
// upscaler and the extent is the recorded one; then those of the settings' quality and DLSS preset.
std::vector<Tavro::NriDlssFeatureKey> SelectRecordedDlssFeatures(const DlssFeatureRecordText& record,
                                                                 const Tavro::GraphicsSettings& settings,
                                                                 std::uint32_t extentWidth, std::uint32_t extentHeight);

}  // namespace Fast
