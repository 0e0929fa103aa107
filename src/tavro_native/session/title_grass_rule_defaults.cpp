/*
 * Holds the grass rules as JSON text and turns them into nlohmann::json values on request. One
 * function parses the text into a document; the other calls it and reduces that document to two
 * lists, the rules and the masks. The text is the single source for both, so an edit to a rule
 * shows in either result. Nothing is cached: each call parses the constant literal again, so the
 * calls need no order and a caller may change what it receives. Malformed JSON shows up only when
 * a call parses it, not when the code is compiled.
 */
#include "tavro_native/session/title_grass_rule_defaults.h"

#include <nlohmann/json.hpp>

namespace TavroNativeGame {

namespace {

// Which of the title's textures are grass and how each becomes a grass mask. Rule 7 stands last,
// after rule 25: keep the order as it is.
constexpr const char* kTitleGrassRules = R"json(
{"Grass": {"Sources": [
  {"RuleId": 1, "Channel": "Green", "InputBlack": 0.0, "InputWhite": 0.252, "Invert": false,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 65.0,
   "NormalOffset": -0.15, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "be15aff93dfdcd88"}},
  {"RuleId": 2, "Channel": "Green", "InputBlack": 0.759, "InputWhite": 0.836, "Invert": true,
   "ResponseExponent": 1.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 128, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "2321986eb9820c29"}},
  {"RuleId": 3, "Channel": "Green", "InputBlack": 0.0, "InputWhite": 0.572, "Invert": false,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "4b8941fd174516b0"}},
  {"RuleId": 4, "Channel": "Green", "InputBlack": 0.484, "InputWhite": 0.485, "Invert": true,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "0a29e93a3b0742b3"}},
  {"RuleId": 5, "Channel": "Green", "InputBlack": 0.498, "InputWhite": 0.499, "Invert": true,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "bd769b9ce136d73a"}},
  {"RuleId": 6, "Channel": "Green", "InputBlack": 0.503, "InputWhite": 0.504, "Invert": true,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 128, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "d13528cd4896c851"}},
  {"RuleId": 8, "Channel": "Green", "InputBlack": 0.35, "InputWhite": 0.459, "Invert": false,
   "ResponseExponent": 1.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "98d219f9acce7e31"}},
  {"RuleId": 9, "Channel": "Green", "InputBlack": 0.46, "InputWhite": 0.64, "Invert": true,
   "ResponseExponent": 0.05, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "cc0f3ad3756aa28b"}},
  {"RuleId": 10, "Channel": "Luminance", "InputBlack": 0.64, "InputWhite": 0.842, "Invert": true,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "7a41e65008d2ea50"}},
  {"RuleId": 11, "Channel": "Luminance", "InputBlack": 0.588, "InputWhite": 0.82, "Invert": true,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "abc341818083dec7"}},
  {"RuleId": 12, "Channel": "Luminance", "InputBlack": 0.583, "InputWhite": 0.66, "Invert": true,
   "ResponseExponent": 2.03, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "a580b32083237f97"}},
  {"RuleId": 13, "Channel": "Green", "InputBlack": 0.501, "InputWhite": 0.612, "Invert": false,
   "ResponseExponent": 3.63, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "887ffba709e21b96"}},
  {"RuleId": 14, "Channel": "Green", "InputBlack": 0.654, "InputWhite": 0.936, "Invert": true,
   "ResponseExponent": 0.05, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "fa7cfd29f3dcdaba"}},
  {"RuleId": 15, "Channel": "Green", "InputBlack": 0.502, "InputWhite": 0.614, "Invert": false,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 128, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "c62b9d278e8bd285"}},
  {"RuleId": 16, "Channel": "Blue", "InputBlack": 0.823, "InputWhite": 0.824, "Invert": true,
   "ResponseExponent": 0.05, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 128, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "a35e3fe6f83ca9c2"}},
  {"RuleId": 17, "Channel": "Green", "InputBlack": 0.438, "InputWhite": 0.439, "Invert": false,
   "ResponseExponent": 3.66, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 128, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "d19ab95b18fb3495"}},
  {"RuleId": 18, "Channel": "Green", "InputBlack": 0.735, "InputWhite": 0.833, "Invert": true,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 128, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "a475bf5c5bbd4ff8"}},
  {"RuleId": 19, "Channel": "Green", "InputBlack": 0.455, "InputWhite": 1.0, "Invert": true,
   "ResponseExponent": 0.05, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 128, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "4e80b26cfb20ea87"}},
  {"RuleId": 20, "Channel": "Luminance", "InputBlack": 0.573, "InputWhite": 0.626, "Invert": true,
   "ResponseExponent": 0.05, "OutputBlack": 0.0, "OutputWhite": 0.566, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "72471d7a6540e0cc"}},
  {"RuleId": 21, "Channel": "Luminance", "InputBlack": 0.655, "InputWhite": 0.656, "Invert": true,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "c09d75caf61cc19c"}},
  {"RuleId": 22, "Channel": "Blue", "InputBlack": 0.859, "InputWhite": 0.86, "Invert": true,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "62d5ae1053b31e2e"}},
  {"RuleId": 23, "Channel": "Green", "InputBlack": 0.527, "InputWhite": 0.557, "Invert": false,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "7e5075b79d5c5dcd"}},
  {"RuleId": 24, "Channel": "Green", "InputBlack": 0.0, "InputWhite": 0.588, "Invert": false,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "86f3d2415641fc84"}},
  {"RuleId": 25, "Channel": "Luminance", "InputBlack": 0.647, "InputWhite": 0.8, "Invert": true,
   "ResponseExponent": 2.04, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": [[0.5, 0.0, 1.0, 0.5]],
   "Target": {"AssetName": "", "Width": 256, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "14dd64ec10e5bbd6"}},
  {"RuleId": 7, "Channel": "Green", "InputBlack": 0.355, "InputWhite": 0.467, "Invert": true,
   "ResponseExponent": 8.0, "OutputBlack": 0.0, "OutputWhite": 1.0, "MaximumSlopeDegrees": 48.0,
   "NormalOffset": 0.5, "Wrap": "Material", "ActiveRects": null,
   "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "8bbe4b35b0af27a9"}}
]}}
)json";

}  // namespace

// The parser reads up to the literal's terminating zero, and the line breaks around the JSON count
// as whitespace. With the library's default exceptions, a syntax error such as a comma after the
// last rule throws parse_error, which neither function here catches. The array keeps the order of
// the text: Sources[5] is rule 6, Sources[6] is rule 8, Sources[23] is rule 25 and Sources[24] is
// rule 7, so a position must not be computed from a RuleId. Object keys are sorted by the default
// json type, so a dump does not repeat the key order written above.
nlohmann::json TavroTitleGrassRuleDocument() { return nlohmann::json::parse(kTitleGrassRules); }

// Drops the outer "Grass" level, so this result cannot stand in for the document where a merge
// patch is wanted: its lists would land at the top level of the target. In a merge patch the
// "Sources" array replaces the target's array as a whole, and the null ActiveRects inside its
// elements stay as they are. A further member added to the "Grass" block would appear in the
// document but not here until the list below names it too.
nlohmann::json TavroTitleGrassRuleDefaults() {
    // The named local keeps the parsed tree alive for the reference taken next. Calling
    // at("Grass") directly on the returned temporary would leave that reference dangling once the
    // statement ended.
    const nlohmann::json document = TavroTitleGrassRuleDocument();
    // A missing "Grass" key makes at() throw out_of_range here instead of passing a null block on
    // to the lookups below. Binding a reference avoids copying the block with its 25 rules; the
    // rules are copied only when the result is built.
    const nlohmann::json& grass = document.at("Grass");
    // Both inner lists are a string followed by one value, which is what makes the library build
    // an object; an entry of another form would turn the whole result into an array. "Sources" is
    // required, so at() throws without it, while "Masks" may be absent and value() then supplies
    // an empty array. The text has no "Masks" key, so the result is the 25 rules and an empty list
    // that can be iterated without a null test. The fallback covers only an absent key: a "Masks"
    // written as null would come back as null. The entries are copies and outlive the local
    // document.
    return {
        {"Sources", grass.at("Sources")},
        {"Masks", grass.value("Masks", nlohmann::json::array())},
    };
}

}  // namespace TavroNativeGame
