// The grass source and mask rule objects of the "Graphics" document.

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "fast/tavro/settings/grass_mask_normalization.h"
#include "fast/tavro/settings/grass_settings_document.h"
#include "fast/tavro/settings/graphics_settings_document_merge_patch.h"
#include "fast/tavro/settings/graphics_settings_document_readers.h"
#include "fast/tavro/settings/graphics_settings_document_values.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;
using namespace SettingsDocument;

// Rectangle values are taken as they are, but a number that has no single-precision value is no
// rectangle value: narrowed it would become an infinity, which the document cannot hold.
bool ReadRect(const json& element, GrassMaskRect& rect) {
    // Exactly four elements are required, so a longer array is refused and not cut short.
    if (!element.is_array() || element.size() != 4) {
        return false;
    }
    // Collected locally first, so rect is untouched unless all four values pass.
    float values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const json& value = element[i];
        // Checked before the conversion, because get<double>() throws on a value such as a string.
        if (!value.is_number()) {
            return false;
        }
        const auto number = value.get<double>();
        // Tested in double precision, before the narrowing: 1e39 is finite as a double but lies
        // beyond the largest float, about 3.4e38. NaN needs the isfinite test, as it would pass
        // the comparison.
        if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) {
            return false;
        }
        values[i] = static_cast<float>(number);
    }
    // Filled by position. SerializeGrassRule writes the order MinU, MinV, MaxU, MaxV, so the two
    // must stay in step.
    rect = {values[0], values[1], values[2], values[3]};
    return true;
}

// All or nothing: either each rectangle that is read is valid or the list ends up empty with one
// issue.
void ReadActiveRects(const json& object, std::vector<GrassMaskRect>& rects, const std::string& path,
                     GraphicsSettingsLoadResult& result) {
    const json* member = FindMember(object, "ActiveRects");
    // An absent or null list is no error and leaves rects as the caller passed it.
    if (member == nullptr || member->is_null()) {
        return;
    }
    bool valid = member->is_array();
    if (valid) {
        // Entries beyond the cap are not looked at, so a malformed one there does not spoil the
        // list.
        const std::size_t count = std::min(member->size(), kMaximumGrassRectsRead);
        for (std::size_t i = 0; i < count && valid; ++i) {
            GrassMaskRect rect;
            valid = ReadRect((*member)[i], rect);
            if (valid) {
                rects.push_back(rect);
            }
        }
    }
    if (!valid) {
        // Also removes the good rectangles already added. If the second of three has only three
        // numbers, none of the three remains.
        rects.clear();
        Correct(result, path, "invalid active rectangles removed");
    }
}

}  // namespace

// Besides writing sources, this supplies the starting object for masks. It must therefore write
// each key that DeserializeGrassRule reads at schema 11, or masks would be read with that key
// missing.
json SerializeGrassRule(const GrassPlacementRule& rule) {
    json rects = json::array();
    for (const GrassMaskRect& rect : rule.ActiveRects) {
        rects.push_back(json::array({Float(rect.MinU), Float(rect.MinV), Float(rect.MaxU), Float(rect.MaxV)}));
    }
    return {
        {"RuleId", Unsigned(rule.RuleId)},
        {"Target",
         {{"AssetName", rule.Target.AssetName},
          {"Rgba8Hash", HashText(rule.Target.Rgba8Hash)},
          {"Width", Unsigned(rule.Target.Width)},
          {"Height", Unsigned(rule.Target.Height)},
          {"MapperSlotMask", Unsigned(rule.Target.MapperSlotMask)}}},
        {"Channel", Name(kGrassChannelNames, rule.Channel)},
        {"Wrap", Name(kGrassWrapNames, rule.Wrap)},
        {"Invert", rule.Invert},
        {"InputBlack", Float(rule.InputBlack)},
        {"InputWhite", Float(rule.InputWhite)},
        {"ResponseExponent", Float(rule.ResponseExponent)},
        {"OutputBlack", Float(rule.OutputBlack)},
        {"OutputWhite", Float(rule.OutputWhite)},
        {"MaximumSlopeDegrees", Float(rule.MaximumSlopeDegrees)},
        {"NormalOffset", Float(rule.NormalOffset)},
        {"ActiveRects", std::move(rects)},
    };
}

// Mode and Strength sit beside the rule's own keys, not in a nested object, so a rule key may not
// use either name.
json SerializeGrassMaskRule(const GrassMaskRule& mask) {
    json object = SerializeGrassRule(mask.Rule);
    object["Mode"] = Name(kGrassMaskModeNames, mask.Mode);
    object["Strength"] = Float(mask.Strength);
    return object;
}

// Reads one rule on top of fallback, which is taken by value and moved, so the caller's own rule
// is never altered. The index and the key only serve the issue paths.
GrassPlacementRule DeserializeGrassRule(const json& object, std::uint64_t index, std::string_view prefix,
                                        std::string_view arrayKey, std::uint32_t schemaVersion,
                                        GraphicsSettingsLoadResult& result, GrassPlacementRule fallback) {
    GrassPlacementRule rule = std::move(fallback);
    // With prefix "Grass", key "Sources" and index 2 this is "Grass.Sources[2].", ready for a
    // member name.
    const std::string p =
        std::string(prefix) + "." + std::string(arrayKey) + "[" + std::to_string(index) + "].";
    ReadScalar(object, "RuleId", rule.RuleId, p + "RuleId", result);
    // Without a usable "Target" object the whole target stays as in the fallback.
    if (const json* target = RequireObject(object, "Target", p + "Target", result)) {
        ReadScalar(*target, "AssetName", rule.Target.AssetName, p + "Target.AssetName", result);
        ReadHash(*target, "Rgba8Hash", rule.Target.Rgba8Hash, p + "Target.Rgba8Hash", result);
        ReadScalar(*target, "Width", rule.Target.Width, p + "Target.Width", result);
        ReadScalar(*target, "Height", rule.Target.Height, p + "Target.Height", result);
        ReadScalar(*target, "MapperSlotMask", rule.Target.MapperSlotMask, p + "Target.MapperSlotMask", result);
    }
    ReadEnum(object, "Channel", rule.Channel, kGrassChannelNames, p + "Channel", result);
    ReadEnum(object, "Wrap", rule.Wrap, kGrassWrapNames, p + "Wrap", result);
    ReadScalar(object, "Invert", rule.Invert, p + "Invert", result);
    // The level names changed one schema after the array did: a schema 10 block already has
    // "Sources", but its rules still say "Minimum", "Maximum" and "Gamma". A "Gamma" of 2 there
    // becomes a ResponseExponent of 2.
    if (schemaVersion >= 11) {
        ReadScalar(object, "InputBlack", rule.InputBlack, p + "InputBlack", result);
        ReadScalar(object, "InputWhite", rule.InputWhite, p + "InputWhite", result);
        ReadScalar(object, "ResponseExponent", rule.ResponseExponent, p + "ResponseExponent", result);
        ReadScalar(object, "OutputBlack", rule.OutputBlack, p + "OutputBlack", result);
        ReadScalar(object, "OutputWhite", rule.OutputWhite, p + "OutputWhite", result);
    } else {
        // Older rules had no output levels: those keep their starting values.
        ReadScalar(object, "Minimum", rule.InputBlack, p + "Minimum", result);
        ReadScalar(object, "Maximum", rule.InputWhite, p + "Maximum", result);
        ReadScalar(object, "Gamma", rule.ResponseExponent, p + "Gamma", result);
    }
    ReadScalar(object, "MaximumSlopeDegrees", rule.MaximumSlopeDegrees, p + "MaximumSlopeDegrees", result);
    ReadScalar(object, "NormalOffset", rule.NormalOffset, p + "NormalOffset", result);
    ReadActiveRects(object, rule.ActiveRects, p + "ActiveRects", result);
    return rule;
}

// Expects an object, which ReadMasks checks beforehand. The block's schema is not passed, since
// the levels are always read by their current names.
GrassMaskRule DeserializeGrassMaskRule(const json& element, std::uint64_t index, std::string_view prefix,
                                       GraphicsSettingsLoadResult& result) {
    // The merged object comes from today's serializer and so carries the schema 11 names. A lower
    // number would make the rule reader look for "Minimum" and its companions, which are not in
    // it.
    constexpr std::uint32_t kCurrentLevelNamesSchema = 11;
    GrassMaskRule mask;
    // The element patches the written starting rule, so what it leaves out reads as the default
    // without an issue. That object is the same for every element: written once.
    static const json kStartingObject = SerializeGrassRule(GrassMaskRule{}.Rule);
    // A copy, because the patch changes it and the shared starting object must stay as written for
    // the next element.
    json merged = kStartingObject;
    MergePatch(merged, element, kMaskMergeLevels);
    // mask.Rule is both the fallback and the target. This works because the fallback is passed by
    // value and copied before the result is assigned.
    mask.Rule = DeserializeGrassRule(merged, index, prefix, "Masks", kCurrentLevelNamesSchema, result, mask.Rule);
    const std::string p = std::string(prefix) + ".Masks[" + std::to_string(index) + "].";
    // Looked up in the element and not in merged, whose starting object is built from the rule
    // alone and has neither of these keys. A missing one keeps the default of GrassMaskRule.
    if (FindMember(element, "Mode") != nullptr) {
        ReadEnum(element, "Mode", mask.Mode, kGrassMaskModeNames, p + "Mode", result);
    }
    if (FindMember(element, "Strength") != nullptr) {
        ReadScalar(element, "Strength", mask.Strength, p + "Strength", result);
    }
    // Comes last so that it works on the complete mask, with Mode and Strength already read.
    NormalizeGrassMaskRule(mask);
    return mask;
}

}  // namespace Fast::Tavro
