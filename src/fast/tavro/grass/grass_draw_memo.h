#pragma once

// Remembered grass recognition answers per draw signature, so that a draw
// repeated from frame to frame is recognised once and afterwards only brought
// up to date for the camera. Renderer recording thread only; no lock.

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "fast/tavro/grass/grass_scene_mesh.h"

namespace Fast::Renderer3ds {
struct PicaDrawView;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct InteractiveGrassSettings;

// Everything a recognition answer depends on apart from the object and camera
// transforms and the lighting, which the refresh recomputes.
struct GrassDrawMemoKey {
    std::uint64_t geometryIdentity = 0;
    std::uint64_t geometryContentVersion = 0;
    std::uint64_t texturesHash = 0;
    std::uint64_t stateHash = 0;
    std::uint64_t programHash = 0;
    std::uint64_t rulesVersion = 0;
    std::uint64_t sourceGeneration = 0;
    std::uint8_t overlay = 0;

    friend bool operator==(const GrassDrawMemoKey&, const GrassDrawMemoKey&) = default;
};

struct GrassDrawMemoKeyHash {
    std::size_t operator()(const GrassDrawMemoKey& key) const {
        return static_cast<std::size_t>(key.geometryIdentity ^ key.geometryContentVersion ^ key.texturesHash ^
                                        key.stateHash ^ key.programHash ^ key.rulesVersion ^ key.sourceGeneration ^
                                        std::uint64_t{key.overlay});
    }
};

struct GrassDrawMemo {
    static constexpr std::size_t kEntryCapacity = 4096;
    static constexpr std::size_t kCameraCapacity = 8;

    struct Entry {
        std::optional<GrassSceneMesh> mesh;  // empty: the draw was rejected
        std::uint64_t lastUsedFrame = 0;
    };

    struct Camera {
        std::array<float, 16> camera{};
        std::array<float, 16> inverse{};
    };

    std::vector<Camera> cameras;  // oldest first
    std::uint64_t rulesFrame = 0;
    std::uint64_t rulesVersion = 0;
    std::unordered_map<GrassDrawMemoKey, Entry, GrassDrawMemoKeyHash> entries;

    // The remembered answer or null; a hit marks the entry used in `frame`.
    // Valid until the next Store.
    std::optional<GrassSceneMesh>* Find(const GrassDrawMemoKey& key, std::uint64_t frame);
    // Inserts or replaces; a new key at capacity first evicts the least recently
    // used entry.
    void Store(const GrassDrawMemoKey& key, std::optional<GrassSceneMesh> answer, std::uint64_t frame);
    // The inverse of the draw's captured camera (column-major), or null without
    // one or when it is singular. Valid until the next call.
    const std::array<float, 16>* CameraInverse(const Renderer3ds::PicaDrawView& view);
};

// Empty when the draw cannot be remembered (no geometry identity, or a slot-0
// texture without a stable identity or written by a GPU copy).
std::optional<GrassDrawMemoKey> BuildGrassDrawMemoKey(const Renderer3ds::PicaDrawView& view, std::uint64_t rulesVersion,
                                                      std::uint64_t sourceGeneration, bool world, bool sample0,
                                                      bool perspective, bool overlay);

std::uint64_t GrassDrawRulesVersion(const InteractiveGrassSettings& settings);

// Brings a remembered mesh up to date for this draw: new world and clip
// transforms and, for grass sources, new shading. False when the object moved
// (the world transform is off by more than 0.05 in translation or 0.0001
// elsewhere) or the draw's uniforms or camera do not allow it.
bool RefreshGrassMemoDraw(GrassSceneMesh& mesh, const Renderer3ds::PicaDrawView& view,
                          const std::array<float, 16>* cameraInverse);

// The object transforms of a draw read from its vertex uniforms, as recognition
// and the refresh both need them. Row-major.
struct GrassDrawTransforms {
    std::array<float, 16> world{};
    std::array<float, 16> clip{};  // column by column, row 1 negated for a flipped framebuffer
};

// 0 with the transforms, else 1 for uniforms shorter than 448 bytes, 2 for a
// skinning program, 3 for a non-finite matrix element, 4 for a missing or
// singular camera. `skinningMatters` false skips the skinning test.
std::uint8_t ComputeGrassDrawTransforms(const Renderer3ds::PicaDrawView& view,
                                        const std::array<float, 16>* cameraInverse, bool skinningMatters,
                                        GrassDrawTransforms& out);

}  // namespace Fast::Tavro
