/*
 * Builds a complete, repeatable placement request whose vertices, indices and mask fit together,
 * and hands out unique temporary paths that are deleted again. SquareRequest allocates new vertex,
 * index and mask objects on each call, so two requests share no data. Key, source version and
 * frame are constants, so calls with equal arguments describe equal content.
 */
#pragma once

// A placement request that the builder can really build: a flat square of grass ground, 10 m a
// side in placement units, under a full mask.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fast/tavro/grass/grass_placement_request.h"

namespace grass_test {

inline std::shared_ptr<const std::vector<Fast::Tavro::GrassSourceVertex>> SquareVertices(float side) {
    std::vector<Fast::Tavro::GrassSourceVertex> vertices(4);
    vertices[0].position = {0, 0, 0};
    vertices[1].position = {side, 0, 0};
    vertices[2].position = {side, 0, side};
    vertices[3].position = {0, 0, side};
    vertices[1].uv = {1, 0};
    vertices[2].uv = {1, 1};
    vertices[3].uv = {0, 1};
    return std::make_shared<const std::vector<Fast::Tavro::GrassSourceVertex>>(std::move(vertices));
}

inline std::shared_ptr<Fast::Tavro::GrassScalarMask> FullMask() {
    auto mask = std::make_shared<Fast::Tavro::GrassScalarMask>();
    mask->width = 2;
    mask->height = 2;
    mask->values.assign(4, 255);
    return mask;
}

// `world` tells placements apart; everything else is fixed and valid.
inline Fast::Tavro::GrassAsyncPlacementRequest SquareRequest(std::uint64_t world, std::uint32_t budget = 200) {
    Fast::Tavro::GrassAsyncPlacementRequest r;
    r.key = {0x11, 0x22, 0x33, 7};
    r.sourceVersion = 0x44;
    r.world = world;
    r.frame = 1;
    r.rule.RuleId = 7;
    r.vertices = SquareVertices(1000.0f);
    // Both triangles share the 0-2 diagonal. Edge 0-2 crossed with 0-1 points to +y, as does 0-3
    // crossed with 0-2, so the whole square faces up.
    r.indices = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2});
    r.mask = FullMask();
    r.budget = budget;
    r.cullingClusterSize = 100.0f;
    return r;
}

class TempFolder {
public:
    explicit TempFolder(const std::string& stem) {
        // The process id separates parallel test runs and the counter separates folders within one
        // run. The path is only named and cleared here; the user creates the directory.
        path_ = std::filesystem::temp_directory_path() /
                (stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(next_++));
        std::filesystem::remove_all(path_);
    }
    ~TempFolder() {
        // The error_code overload reports failure without throwing a filesystem error out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    static inline int next_ = 0;
    std::filesystem::path path_;
};

}  // namespace grass_test
