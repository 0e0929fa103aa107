// The generation object of a grass block, with the keys older documents used.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "fast/tavro/settings/grass_settings_document.h"
#include "fast/tavro/settings/graphics_settings_document_readers.h"
#include "fast/tavro/settings/graphics_settings_document_values.h"

namespace Fast::Tavro {

using nlohmann::json;
using namespace SettingsDocument;

namespace {

// Up to this schema the density had a separate multiplier, the clusters their own seed and every
// mesh its own cap.
constexpr std::uint32_t kLastSplitDensitySchema = 5;
// Applied only to the merged density of old documents. Newer values do not pass through this
// clamp.
constexpr float kMaximumDensity = 4096.0f;

}  // namespace

// Knows only the current keys, so the old multiplier, cluster seed and per-mesh cap disappear with
// the next write.
json SerializeGrassGeneration(const GrassGenerationSettings& generation) {
    return {
        {"InstancesPerSquareMeter", Float(generation.InstancesPerSquareMeter)},
        {"MinimumSpacing", Float(generation.MinimumSpacing)},
        {"Seed", Unsigned(generation.Seed)},
        {"IndividualRandomness", Float(generation.IndividualRandomness)},
        {"ClusterStrength", Float(generation.ClusterStrength)},
        {"ClusterScale", Float(generation.ClusterScale)},
        {"ClusterCoverage", Float(generation.ClusterCoverage)},
        {"BladeHeightMin", Float(generation.BladeHeightMin)},
        {"BladeHeightMax", Float(generation.BladeHeightMax)},
        {"BladeWidthMin", Float(generation.BladeWidthMin)},
        {"BladeWidthMax", Float(generation.BladeWidthMax)},
    };
}

// The object may be a "Generation" object or a whole source rule from an older block. The path is
// used only to name issues and need not match where the object was found.
void DeserializeGrassGeneration(const json& object, GrassGenerationSettings& generation, std::uint32_t schemaVersion,
                                std::string_view path, GraphicsSettingsLoadResult& result) {
    const std::string g(path);
    // Schema 5 is still legacy and schema 6 is not.
    const bool legacy = schemaVersion <= kLastSplitDensitySchema;
    // Has to be read before the legacy step, which multiplies the value in place.
    ReadScalar(object, "InstancesPerSquareMeter", generation.InstancesPerSquareMeter, g + ".InstancesPerSquareMeter",
               result);
    if (legacy) {
        // One is neutral, so a missing or unreadable multiplier leaves the density alone. A
        // density of 200 with multiplier 1.5 becomes 300, while 3000 with 2 would be 6000 and is
        // held at 4096.
        float multiplier = 1.0f;
        if (FindMember(object, "DensityMultiplier") != nullptr) {
            float read = 1.0f;
            // Read into a separate variable and taken over only on success, so a failed read
            // cannot disturb the neutral multiplier.
            if (ReadScalar(object, "DensityMultiplier", read, g + ".DensityMultiplier", result)) {
                multiplier = read;
            }
        }
        // Both factors are finite, so the product is at worst infinite, which the clamp catches.
        generation.InstancesPerSquareMeter =
            std::clamp(generation.InstancesPerSquareMeter * multiplier, 0.0f, kMaximumDensity);
        // Reported for every legacy object, even one without a multiplier, since the clamp has
        // been applied to it as well.
        Correct(result, g + ".InstancesPerSquareMeter", "legacy density controls merged into one physical density");
    }
    ReadScalar(object, "MinimumSpacing", generation.MinimumSpacing, g + ".MinimumSpacing", result);
    ReadScalar(object, "Seed", generation.Seed, g + ".Seed", result);
    ReadScalar(object, "IndividualRandomness", generation.IndividualRandomness, g + ".IndividualRandomness", result);
    ReadScalar(object, "ClusterStrength", generation.ClusterStrength, g + ".ClusterStrength", result);
    ReadScalar(object, "ClusterScale", generation.ClusterScale, g + ".ClusterScale", result);
    ReadScalar(object, "ClusterCoverage", generation.ClusterCoverage, g + ".ClusterCoverage", result);
    // The old cluster seed is not read: the "Seed" taken above is the one that counts, and the
    // issue names that surviving key.
    if (legacy && FindMember(object, "ClusterSeed") != nullptr) {
        Correct(result, g + ".Seed", "legacy cluster seed replaced by the unified distribution seed");
    }
    ReadScalar(object, "BladeHeightMin", generation.BladeHeightMin, g + ".BladeHeightMin", result);
    ReadScalar(object, "BladeHeightMax", generation.BladeHeightMax, g + ".BladeHeightMax", result);
    ReadScalar(object, "BladeWidthMin", generation.BladeWidthMin, g + ".BladeWidthMin", result);
    ReadScalar(object, "BladeWidthMax", generation.BladeWidthMax, g + ".BladeWidthMax", result);
    // The old cap is dropped without being carried into the budget. Its issue uses the old key, as
    // the generation settings written above have no such member.
    if (legacy && FindMember(object, "MaximumInstancesPerMesh") != nullptr) {
        Correct(result, g + ".MaximumInstancesPerMesh", "legacy per-mesh cap replaced by the room budget");
    }
}

}  // namespace Fast::Tavro
