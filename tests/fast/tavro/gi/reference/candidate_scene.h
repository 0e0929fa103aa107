#pragma once

#include <cmath>
#include <cstdint>
#include <functional>

#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/reference/prepared_geometry.h"

namespace gi_test {

using Fast::Renderer::DiffuseGi::DepthEncoding;
using Fast::Renderer::DiffuseGi::GatherInput;
using Fast::Renderer::DiffuseGi::PreparedGeometry;
using Fast::Renderer::DiffuseGi::Vec3;

// A hand-made scene for the candidate stage: a linear-depth camera and a prepared geometry written
// directly, so depths, classes and normals can be anything a test needs.
struct Scene {
    GatherInput input;
    PreparedGeometry geometry;

    std::size_t Index(std::uint32_t x, std::uint32_t y) const { return static_cast<std::size_t>(y) * input.viewportWidth + x; }
    Vec3 Ray(double px, double py) const { return geometry.Ray(input.camera, px, py); }
    void Set(std::uint32_t x, std::uint32_t y, std::uint8_t cls, double depth, Vec3 normal) {
        const std::size_t i = Index(x, y);
        geometry.classes[i] = cls;
        geometry.depth[i] = cls == 1 || cls == 2 ? depth : 0.0;
        geometry.normals[i] = cls == 1 || cls == 2 ? normal : Vec3{};
        input.classes[i] = cls;
        input.depth[i] = static_cast<float>((depth - input.camera.near) / (input.camera.far - input.camera.near));
    }
    void SetRadiance(std::uint32_t x, std::uint32_t y, float r, float g, float b) {
        const std::size_t i = Index(x, y) * 3;
        input.radiance[i] = r;
        input.radiance[i + 1] = g;
        input.radiance[i + 2] = b;
    }
};

// Every texel one-sided at `depth` with normal (0, 0, 1), radiance (1, 0.5, 0.25).
inline Scene Wall(std::uint32_t w, std::uint32_t h, double depth) {
    Scene s;
    s.input.bufferWidth = s.input.viewportWidth = w;
    s.input.bufferHeight = s.input.viewportHeight = h;
    s.input.camera.encoding = DepthEncoding::Linear;
    s.input.camera.near = 0.1;
    s.input.camera.far = 100.0;
    s.input.camera.uvToRay = {1.2, 0.0, -0.6, 0.0, -0.9, 0.45};
    const std::size_t n = static_cast<std::size_t>(w) * h;
    s.input.depth.assign(n, 0.0f);
    s.input.classes.assign(n, 0);
    s.input.radiance.assign(n * 3, 0.0f);
    s.geometry.extent = {w, h};
    s.geometry.classes.assign(n, 0);
    s.geometry.depth.assign(n, 0.0);
    s.geometry.normals.assign(n, Vec3{});
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            s.Set(x, y, 1, depth, {0.0, 0.0, 1.0});
            s.SetRadiance(x, y, 1.0f, 0.5f, 0.25f);
        }
    }
    return s;
}

// A floor at view y = -1 under a back wall at depth `wall`: rows whose ray meets the floor before the
// wall are floor (normal (0, 1, 0), radiance 0.2), the rest wall (normal (0, 0, 1), radiance 0.8).
inline Scene FloorAndWall(std::uint32_t w, std::uint32_t h, double wall) {
    Scene s = Wall(w, h, wall);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const Vec3 r = s.Ray(x + 0.5, y + 0.5);
            const double floorDepth = r.y < 0.0 ? -1.0 / r.y : INFINITY;
            if (floorDepth < wall) {
                s.Set(x, y, 1, floorDepth, {0.0, 1.0, 0.0});
                s.SetRadiance(x, y, 0.2f, 0.2f, 0.2f);
            } else {
                s.SetRadiance(x, y, 0.8f, 0.6f, 0.4f);
            }
        }
    }
    return s;
}

}  // namespace gi_test
