#pragma once

// One recognised grass source or overlay draw as the scene bridge holds it. Copies share the
// geometry, overlay alpha and vertex alpha through their pointers.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fast/tavro/grass/grass_geometry_registry.h"
#include "fast/tavro/grass/grass_overlay_records.h"
#include "fast/tavro/grass/grass_shading_environment.h"

namespace Fast::Tavro {

struct GrassSceneMesh {
    std::uint64_t submission = 0;
    std::uint64_t geometryId = 0;  // 0 is never published
    std::uint64_t positionHash = 0;
    std::uint64_t geometryVersion = 0;
    std::uint64_t instanceKey = 0;  // the bridge's key; 0 is never published
    std::uint64_t anchorKey = 0;    // 0: `instanceKey` serves
    std::uint64_t targetKey = 0;
    std::uint32_t targetSubKey = 0;
    std::uint64_t frameIndex = 0;  // 0 never ages out
    std::uint64_t textureContentHash = 0;
    std::uint64_t rgba8Hash = 0;  // the texture identity grass rules name
    std::uint16_t textureWidth = 0;
    std::uint16_t textureHeight = 0;
    std::uint8_t textureSlot = 0;
    GrassTextureWrap wrapU = GrassTextureWrap::Repeat;
    GrassTextureWrap wrapV = GrassTextureWrap::Repeat;
    // Row-major; translation in the fourth column.
    std::array<float, 16> worldFromLocal{};
    std::array<float, 16> positionToClip{};
    bool positionToClipValid = false;
    bool worldSpaceVertices = true;
    bool isStatic = false;
    GrassShadingEnvironment shading;
    std::shared_ptr<const std::vector<GrassSourceVertex>> vertices;
    std::shared_ptr<const std::vector<std::uint32_t>> indices;
    std::uint64_t drawOrder = 0;
    std::uint64_t sequenceId = 0;
    std::uint64_t nativeTextureId = 0;
    std::uint64_t configuredRuleHash = 0;
    std::uint32_t configuredRuleId = 0;
    std::shared_ptr<const GrassOverlayAlpha> overlayAlpha;  // set only for overlay draws
    std::shared_ptr<const std::vector<float>> vertexAlpha;
    std::uint64_t uvTransformVersion = 0;
    bool rgba8HashResolved = false;
};

// One frame of one render target.
struct GrassSceneScope {
    std::uint64_t frameIndex = 0;
    std::uint64_t targetKey = 0;
    std::uint32_t targetSubKey = 0;
    bool operator==(const GrassSceneScope&) const = default;
};

struct GrassSceneMatch {
    std::uint64_t count = 0;               // meshes with the texture in any scope
    std::vector<GrassSceneMesh> meshes;    // those in scope, ascending by instance key
};

}  // namespace Fast::Tavro
