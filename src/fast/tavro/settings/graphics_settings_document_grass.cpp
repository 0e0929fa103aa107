// A grass block of the "Graphics" document ("Grass" or "GrassSavedPreset").

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "fast/tavro/settings/grass_settings_document.h"
#include "fast/tavro/settings/graphics_settings_document_readers.h"
#include "fast/tavro/settings/graphics_settings_document_values.h"

namespace Fast::Tavro {

using nlohmann::json;
using namespace SettingsDocument;

namespace {

// Sources moved from "Rules" to "Sources" when the generation left the rules.
constexpr std::uint32_t kFirstSourcesSchema = 10;

// Performance has no shared member list, because ReadPerformance treats several keys specially. A
// new field therefore needs a line here and another one there.
json PerformanceObject(const GrassPerformanceSettings& performance) {
    // The json library turns a braced list into an object only when every element is a pair that
    // starts with a string. One entry that breaks this shape would make the whole result an array.
    return {
        {"FrustumCulling", performance.FrustumCulling},
        {"CullingClusterSize", Float(performance.CullingClusterSize)},
        {"LodStartFraction", Float(performance.LodStartFraction)},
        {"LodReferenceDistance", Float(performance.LodReferenceDistance)},
        {"LodEndFraction", Float(performance.LodEndFraction)},
        {"SegmentLodStartDistance", Float(performance.SegmentLodStartDistance)},
        {"SegmentLodEndDistance", Float(performance.SegmentLodEndDistance)},
        {"FarDensity", Float(performance.FarDensity)},
        {"FarBladeSegments", Unsigned(performance.FarBladeSegments)},
        {"FarTuftsEnabled", performance.FarTuftsEnabled},
        {"MidrangeClustersEnabled", performance.MidrangeClustersEnabled},
        {"MidrangeAdaptiveEnabled", performance.MidrangeAdaptiveEnabled},
        {"MidrangeAdaptiveCapacity", Unsigned(performance.MidrangeAdaptiveCapacity)},
        {"MidrangeClusterCellExtent", Float(performance.MidrangeClusterCellExtent)},
        {"MidrangeFarBladeFraction", Float(performance.MidrangeFarBladeFraction)},
        {"FarTuftBladeCount", Unsigned(performance.FarTuftBladeCount)},
        {"DrawFadeFraction", Float(performance.DrawFadeFraction)},
        {"DensityFadeFraction", Float(performance.DensityFadeFraction)},
        {"TuftTransitionFraction", Float(performance.TuftTransitionFraction)},
        {"FarTuftDensity", Float(performance.FarTuftDensity)},
        {"FarTuftSpread", Float(performance.FarTuftSpread)},
        {"SegmentLodSoftness", Float(performance.SegmentLodSoftness)},
    };
}

// The sections that are one key per field: visit(key, field) for each, in the order they are read.
constexpr auto kAppearanceMembers = [](auto& a, auto&& visit) {
    // SectionObject uses this list to write and ReadSection uses it to read, so one line here
    // covers both directions. The string is the key in the document: changing it means that blocks
    // written earlier no longer match.
    visit("RootColor", a.RootColor);
    visit("TipColor", a.TipColor);
    visit("TextureColorInfluence", a.TextureColorInfluence);
    visit("TextureRootBrightness", a.TextureRootBrightness);
    visit("TextureTipBrightness", a.TextureTipBrightness);
    visit("HeightScale", a.HeightScale);
    visit("BladeCurvature", a.BladeCurvature);
    visit("BladeDroop", a.BladeDroop);
    visit("ShapeVariation", a.ShapeVariation);
    visit("BladeTwistDegrees", a.BladeTwistDegrees);
    visit("BladeSegments", a.BladeSegments);
    visit("ReceiveLighting", a.ReceiveLighting);
    visit("ReceiveFog", a.ReceiveFog);
    visit("ToonRimEnabled", a.ToonRimEnabled);
    visit("ToonRimFadeStart", a.ToonRimFadeStart);
    visit("ToonRimFadeEnd", a.ToonRimFadeEnd);
};

// The auto& parameter lets one list serve both directions: it binds to a const record when writing
// and to a mutable one when reading.
constexpr auto kWindMembers = [](auto& w, auto&& visit) {
    visit("DirectionDegrees", w.DirectionDegrees);
    visit("Strength", w.Strength);
    visit("Speed", w.Speed);
    visit("SpatialScale", w.SpatialScale);
    visit("GustStrength", w.GustStrength);
    visit("GustFrequency", w.GustFrequency);
    visit("Turbulence", w.Turbulence);
    visit("Randomness", w.Randomness);
};

// Stored under "JorvInteraction". The field types decide how each value is written and read, so
// changing a type here can change the form of the stored value.
constexpr auto kInteractionMembers = [](auto& j, auto&& visit) {
    visit("CollisionPush", j.CollisionPush);
    visit("VelocityResponse", j.VelocityResponse);
    visit("ColliderRadiusMultiplier", j.ColliderRadiusMultiplier);
    visit("ColliderHeightMultiplier", j.ColliderHeightMultiplier);
    visit("RecoverySeconds", j.RecoverySeconds);
    visit("Damping", j.Damping);
    visit("MaximumBend", j.MaximumBend);
    visit("FieldRadius", j.FieldRadius);
    visit("FieldResolution", j.FieldResolution);
    visit("VerticalMargin", j.VerticalMargin);
};

// Picks the stored form from the field's type at compile time, so the member lists need no type
// information of their own.
template <typename T>
json MemberValue(const T& value) {
    // bool has to be tested first: it also counts as an integral type and would otherwise be
    // written through Unsigned as a number.
    if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (std::is_floating_point_v<T>) {
        return Float(value);
    } else if constexpr (std::is_integral_v<T>) {
        return Unsigned(value);
    } else {
        // Whatever is not arithmetic ends up here, which is how the colours get written.
        // ReadSection makes the matching split and sends such fields to ReadFloatArray.
        return FloatList(value);
    }
}

template <typename Record, typename Members>
json SectionObject(const Record& record, Members members) {
    // Starts as an explicit object, since a default json value is null and an empty member list
    // would then be written as null. The library sorts object keys, so the order of the list does
    // not show in the output.
    json object = json::object();
    members(record, [&](const char* key, const auto& value) { object[key] = MemberValue(value); });
    return object;
}

// Reads the members of one grass block; every path is the block's prefix, a full stop and the key path.
class BlockReader {
public:
    // Keeps references to the block, the settings and the result, so all three must outlive the
    // reader. The path is copied into a string of its own.
    BlockReader(const json& block, InteractiveGrassSettings& settings, std::string_view path, std::uint32_t version,
                GraphicsSettingsLoadResult& result)
        : block_(block), grass_(settings), path_(path), version_(version), result_(result) {}

    // The order matters in the first half: the budget supplies the draw distance, which seeds the
    // ramp's reference and the segment distances before "Performance" may replace them. For
    // instance, a draw distance of 40 sets the reference to 40, and a "LodReferenceDistance" of 25
    // then overrides it. Without a "Performance" object the 40 stays.
    void Read() {
        ReadEnum(block_, "Quality", grass_.Quality, kGrassQualityNames, At("Quality"), result_);
        ReadBudget();
        // The ramp's reference follows the draw distance unless "Performance" names its own.
        grass_.Performance.LodReferenceDistance = grass_.Budget.DrawDistance;
        ReadPerformance();
        ReadMasks();
        // Schema 9 gives "Rules" and schema 10 gives "Sources". The key is chosen once and shared,
        // so that the old generation values and the source list come from the same array.
        const std::string sourceKey = version_ >= kFirstSourcesSchema ? "Sources" : "Rules";
        ReadGeneration(sourceKey);
        ReadSection("Appearance", grass_.Appearance, kAppearanceMembers);
        ReadSection("Wind", grass_.Wind, kWindMembers);
        ReadSection("JorvInteraction", grass_.JorvInteraction, kInteractionMembers);
        // Does not have to precede ReadGeneration, which looks at the raw array in the block and
        // not at grass_.Sources.
        ReadSources(sourceKey);
    }

private:
    // With path_ "Grass" and key "Wind" this yields "Grass.Wind". No full stop is added at the
    // end, so callers that go deeper add their own.
    std::string At(std::string_view key) const { return path_ + "." + std::string(key); }

    // The result points into block_ and may be null. Callers then return at once, which leaves
    // that section's settings at their earlier values.
    const json* Section(std::string_view key) { return RequireObject(block_, key, At(key), result_); }

    // The section object is already looked up and sectionKey serves only to build the path, so
    // both must name the same section or issues would point to the wrong place.
    template <typename T>
    void Scalar(const json& section, std::string_view sectionKey, std::string_view key, T& out) {
        ReadScalar(section, key, out, At(sectionKey) + "." + std::string(key), result_);
    }

    // Has to run before ReadPerformance. Without a "Budget" object the draw distance already in
    // the settings stays, and the distances derived from it follow that value.
    void ReadBudget() {
        const json* budget = Section("Budget");
        if (budget == nullptr) return;
        Scalar(*budget, "Budget", "MaxInstancesPerRoom", grass_.Budget.MaxInstancesPerRoom);
        Scalar(*budget, "Budget", "DrawDistance", grass_.Budget.DrawDistance);
    }

    // A missing key is passed over without an issue or a rewrite mark, and the field keeps the
    // value from the caller.
    void ReadOptionalPerformanceFloat(const json& performance, std::string_view key, float& out) {
        if (FindMember(performance, key) != nullptr) {
            Scalar(performance, "Performance", key, out);
        }
    }

    // Reads in dependency order: the fractions come before the segment distances that may be
    // derived from them.
    void ReadPerformance() {
        const json* object = Section("Performance");
        if (object == nullptr) return;
        const json& section = *object;
        GrassPerformanceSettings& p = grass_.Performance;
        Scalar(section, "Performance", "FrustumCulling", p.FrustumCulling);
        Scalar(section, "Performance", "CullingClusterSize", p.CullingClusterSize);
        // Replaces the draw distance that Read() has just stored as the reference, so that
        // assignment must not be moved behind this call.
        Scalar(section, "Performance", "LodReferenceDistance", p.LodReferenceDistance);
        Scalar(section, "Performance", "LodStartFraction", p.LodStartFraction);
        Scalar(section, "Performance", "LodEndFraction", p.LodEndFraction);
        // Older blocks had no segment distances: they follow the draw distance as read so far.
        if (FindMember(section, "SegmentLodStartDistance") == nullptr) {
            // With a draw distance of 60 and a start fraction of 0.25 the segment ramp starts at
            // 15. The draw distance is used here, even when the block names a different
            // LodReferenceDistance.
            p.SegmentLodStartDistance = grass_.Budget.DrawDistance * p.LodStartFraction;
        }
        if (FindMember(section, "SegmentLodEndDistance") == nullptr) {
            // Worked out in the same way from the end fraction: 60 and 0.75 give 45.
            p.SegmentLodEndDistance = grass_.Budget.DrawDistance * p.LodEndFraction;
        }
        // These two calls also run when the key is absent, so the derived distances must already
        // be in place. Otherwise the read would start from a distance unrelated to this block.
        Scalar(section, "Performance", "SegmentLodStartDistance", p.SegmentLodStartDistance);
        Scalar(section, "Performance", "SegmentLodEndDistance", p.SegmentLodEndDistance);
        Scalar(section, "Performance", "FarDensity", p.FarDensity);
        Scalar(section, "Performance", "FarBladeSegments", p.FarBladeSegments);
        Scalar(section, "Performance", "FarTuftsEnabled", p.FarTuftsEnabled);
        Scalar(section, "Performance", "MidrangeClustersEnabled", p.MidrangeClustersEnabled);
        Scalar(section, "Performance", "MidrangeAdaptiveEnabled", p.MidrangeAdaptiveEnabled);
        Scalar(section, "Performance", "MidrangeAdaptiveCapacity", p.MidrangeAdaptiveCapacity);
        Scalar(section, "Performance", "MidrangeClusterCellExtent", p.MidrangeClusterCellExtent);
        Scalar(section, "Performance", "MidrangeFarBladeFraction", p.MidrangeFarBladeFraction);
        Scalar(section, "Performance", "FarTuftBladeCount", p.FarTuftBladeCount);
        // From here on a block may lack the key without any notice, unlike the members above,
        // which go to Scalar whether they are present or not.
        ReadOptionalPerformanceFloat(section, "DrawFadeFraction", p.DrawFadeFraction);
        ReadOptionalPerformanceFloat(section, "DensityFadeFraction", p.DensityFadeFraction);
        ReadOptionalPerformanceFloat(section, "TuftTransitionFraction", p.TuftTransitionFraction);
        ReadOptionalPerformanceFloat(section, "FarTuftDensity", p.FarTuftDensity);
        ReadOptionalPerformanceFloat(section, "FarTuftSpread", p.FarTuftSpread);
        ReadOptionalPerformanceFloat(section, "SegmentLodSoftness", p.SegmentLodSoftness);
    }

    void ReadMasks() {
        // The writer always writes "Masks", so a block without one holds no masks.
        grass_.Masks.clear();
        // Looked up directly and not through Section, which asks for an object, while this member
        // is a list and may be absent or null.
        const json* list = FindMember(block_, "Masks");
        // The configuration file stores an empty list as null.
        if (list == nullptr || list->is_null()) return;
        const std::string path = At("Masks");
        if (!list->is_array()) {
            // The list was cleared above, so a malformed one means no masks at all. ReadSources
            // differs: it keeps the earlier sources in that case.
            Correct(result_, path, "invalid mask array ignored");
            return;
        }
        // Limits both the reservation and the loop, so an overlong list costs no more than the
        // cap.
        const std::size_t count = std::min(list->size(), kMaximumGrassRulesRead);
        grass_.Masks.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const json& element = (*list)[i];
            if (!element.is_object()) {
                // The index is the position in the document, not in grass_.Masks. If element 1 of
                // three is a number, elements 0 and 2 are kept, and issues for the last one still
                // say [2].
                Correct(result_, path + "[" + std::to_string(i) + "]", "non-object mask rule ignored");
                continue;
            }
            // Gets path_ and not path, because the function appends ".Masks[i]." itself.
            grass_.Masks.push_back(DeserializeGrassMaskRule(element, i, path_, result_));
        }
        // A list exactly at the cap is complete and not reported. The message spells the number
        // out, so it has to change together with the constant.
        if (list->size() > kMaximumGrassRulesRead) {
            Correct(result_, path, "mask rules truncated to 256 entries");
        }
    }

    // Takes the settings from the block's own "Generation" object or, before schema 10, from the
    // first old rule. Either way issues are reported under "Generation", where the next write puts
    // the values.
    void ReadGeneration(const std::string& sourceKey) {
        const std::string path = At("Generation");
        if (version_ >= kFirstSourcesSchema) {
            // A missing object leaves the generation settings unchanged. There is no fallback to
            // the sources at these schemas.
            if (const json* generation = Section("Generation")) {
                DeserializeGrassGeneration(*generation, grass_.Generation, version_, path, result_);
            }
            return;
        }
        // Every source once carried its own generation: the first one speaks for all.
        const json* rules = FindMember(block_, sourceKey);
        // The order of the tests matters: front() may not be called on an empty array, and a null
        // or non-array list has to be ruled out before that. A missing or malformed list needs no
        // issue here, since ReadSources examines the same key and reports it.
        if (rules == nullptr || !rules->is_array() || rules->empty() || !rules->front().is_object()) return;
        // The whole rule is passed as the generation object, because old rules held these keys at
        // their own top level. The version goes along since rules up to schema 5 need their
        // density merged, while those of schemas 6 to 9 are read as they stand.
        DeserializeGrassGeneration(rules->front(), grass_.Generation, version_, path, result_);
        // Reported for a single source as well, because the values have moved to another place in
        // the document in any case.
        Correct(result_, path, "per-source generation settings unified from the first grass source");
    }

    // The reading counterpart of SectionObject: the list calls back once per field with the key
    // and the field to fill.
    template <typename Record, typename Members>
    void ReadSection(std::string_view sectionKey, Record& record, Members members) {
        const json* object = Section(sectionKey);
        if (object == nullptr) return;
        members(record, [&](std::string_view key, auto& out) {
            // decltype(out) is a reference type, which never counts as arithmetic. Without
            // remove_reference_t each field, numbers and flags included, would be sent to
            // ReadFloatArray.
            if constexpr (std::is_arithmetic_v<std::remove_reference_t<decltype(out)>>) {
                Scalar(*object, sectionKey, key, out);
            } else {
                ReadFloatArray(*object, key, out, At(sectionKey) + "." + std::string(key), result_);
            }
        });
    }

    // Tells three cases apart: null means no sources, an array replaces the sources, and anything
    // else keeps what the settings already held.
    void ReadSources(const std::string& key) {
        const std::string path = At(key);
        const json* list = FindMember(block_, key);
        // Must come before the array test, since null is not an array and would be treated there
        // as an invalid list.
        if (list != nullptr && list->is_null()) {  // an empty list, as the configuration file stores one
            grass_.Sources.clear();
            return;
        }
        if (list == nullptr || !list->is_array()) {
            // Nothing is assigned on this path. The defaults are the sources that the caller's
            // settings held on entry, so the settings must be filled before the block is read.
            Correct(result_, path, "missing or invalid grass source array restored from defaults");
            return;
        }
        // Cleared only now that the list is known to be an array. An empty array therefore ends
        // with no sources and no issue.
        grass_.Sources.clear();
        const std::size_t count = std::min(list->size(), kMaximumGrassRulesRead);
        grass_.Sources.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const json& element = (*list)[i];
            if (!element.is_object()) {
                Correct(result_, path + "[" + std::to_string(i) + "]", "non-object grass source discarded");
                continue;
            }
            // Each element starts from a fresh rule, the empty braces, so nothing carries over
            // from a neighbour. The key is passed so that issues name "Rules" or "Sources", as the
            // document does.
            grass_.Sources.push_back(DeserializeGrassRule(element, i, path_, key, version_, result_, {}));
        }
        if (list->size() > kMaximumGrassRulesRead) {
            Correct(result_, path, "grass sources truncated to 256 entries");
        }
    }

    // Borrowed from the caller, and the pointers returned by Section lead into it, so the block
    // must not change while Read() runs.
    const json& block_;
    InteractiveGrassSettings& grass_;
    std::string path_;
    std::uint32_t version_;
    GraphicsSettingsLoadResult& result_;
};

}  // namespace

// Writes the current layout whatever schema the settings came from: sources go under "Sources" and
// generation is one object of its own. Empty lists are written as empty arrays, which the reader
// treats like null.
json SerializeInteractiveGrassSettings(const InteractiveGrassSettings& grass) {
    json sources = json::array();
    for (const GrassPlacementRule& rule : grass.Sources) {
        sources.push_back(SerializeGrassRule(rule));
    }
    json masks = json::array();
    for (const GrassMaskRule& mask : grass.Masks) {
        masks.push_back(SerializeGrassMaskRule(mask));
    }
    return {
        {"Quality", Name(kGrassQualityNames, grass.Quality)},
        {"Budget",
         {{"MaxInstancesPerRoom", Unsigned(grass.Budget.MaxInstancesPerRoom)},
          {"DrawDistance", Float(grass.Budget.DrawDistance)}}},
        {"Performance", PerformanceObject(grass.Performance)},
        {"Generation", SerializeGrassGeneration(grass.Generation)},
        {"Appearance", SectionObject(grass.Appearance, kAppearanceMembers)},
        {"Wind", SectionObject(grass.Wind, kWindMembers)},
        {"JorvInteraction", SectionObject(grass.JorvInteraction, kInteractionMembers)},
        {"Sources", std::move(sources)},
        {"Masks", std::move(masks)},
    };
}

// Updates settings in place, so the caller's values act as the defaults for whatever the block
// leaves out. Masks are the exception: they are emptied first. The reader lives only for this one
// statement, so the references it holds stay valid.
void DeserializeInteractiveGrassSettings(const json& block, InteractiveGrassSettings& settings, std::string_view path,
                                         std::uint32_t schemaVersion, GraphicsSettingsLoadResult& result) {
    BlockReader(block, settings, path, schemaVersion, result).Read();
}

}  // namespace Fast::Tavro
