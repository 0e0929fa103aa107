/*
 * Decides whether a PICA draw is a water surface and steps the ripple rings that water shows. A
 * draw is looked at further when its textures carry water flags in an optional catalogue or when
 * the scene has water bodies; its geometry is then resolved to a world-space mesh, whose bounds
 * are matched to the bodies and whose triangles are split out and cached. The catalogue, geometry
 * registry, triangle cache and ripples live in mPicaGeometry, so results last across draws and
 * frames.
 */
#include <spdlog/spdlog.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_geometry.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_topology.h"
#include "fast/directional_shadow_matrix.h"
#include "fast/pica/pica_texture_base_level_hash.h"
#include "fast/tavro/grass/grass_interaction_bridge.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_constants.h"

namespace Fast {
namespace {

using Renderer3ds::PicaWaterTriangles;

// 16 MiB, or 16,777,216 bytes; a file of exactly this size is still accepted.
constexpr std::uintmax_t kMaxCatalogBytes = std::uintmax_t{16} << 20;
// Tested before an insertion and with a strict comparison, so the cache can reach 1025 sets before
// it is emptied.
constexpr std::size_t kMaxWaterTriangleSets = 1024;

// The whole file, or none when it cannot be read or is larger than any catalogue should be.
std::optional<std::string> ReadCatalogFile(const char* value) {
    // The char8_t string makes the path constructor read the bytes as UTF-8 rather than in the
    // platform's narrow encoding.
    const std::filesystem::path path(std::u8string(reinterpret_cast<const char8_t*>(value)));
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A failed size query is not an error here: the open below decides, and the read loop enforces
    // the same limit.
    if (!error && size > kMaxCatalogBytes) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::string();  // an unopenable file reads as empty
    std::string content;
    char buffer[4096];
    // The last read usually comes up short and sets the fail state, yet gcount still reports its
    // bytes. A 5000-byte file gives 4096, then 904, and the next read yields 0 and ends the loop.
    while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (content.size() > kMaxCatalogBytes) return std::nullopt;
    }
    return content;
}

// Widened to 64 bits so that a key built from it multiplies and mixes in 64-bit arithmetic.
std::uint64_t FloatBits(float value) { return std::bit_cast<std::uint32_t>(value); }

bool HasSceneWaterBodies(const Renderer3ds::PicaDrawView& view) {
    return view.light_binding.waterBodies != nullptr && view.light_binding.waterBodies->count != 0;
}

}  // namespace

// Loads the catalogue on the first call and returns null when there is none. The attempted flag is
// set before the file is read, so a missing or unreadable catalogue is tried and logged once, not
// per draw. The pointer refers to storage inside mPicaGeometry.
const Renderer3ds::PicaWaterTextureCatalog* GfxRenderingAPIVulkan::WaterTextureCatalog() {
    if (!mPicaGeometry->mWaterTextureCatalogAttempted) {
        mPicaGeometry->mWaterTextureCatalogAttempted = true;
        const char* value = std::getenv("CORVANE_WATER_TEXTURE_CATALOG");
        if (value != nullptr && *value != '\0') {
            const std::optional<std::string> content = ReadCatalogFile(value);
            if (content) mPicaGeometry->mWaterTextureCatalog = Renderer3ds::PicaWaterTextureCatalog::Parse(*content);
            if (mPicaGeometry->mWaterTextureCatalog) {
                SPDLOG_INFO("Water texture catalog: {} textures", mPicaGeometry->mWaterTextureCatalog->Entries().size());
            } else {
                SPDLOG_WARN("Water texture catalog is unreadable: {}", value);
            }
        }
    }
    return mPicaGeometry->mWaterTextureCatalog ? &*mPicaGeometry->mWaterTextureCatalog : nullptr;
}

// Fills the surface in stages, and an early return hands back what is known so far. Unusable input
// leaves it untouched; a draw examined only because the scene has bodies gets bounds, body matches
// and flags; a catalogued one also gets triangles and perhaps a fallback body. Failed geometry
// preparation and a triangle fan throw instead of returning.
GfxRenderingAPIVulkan::NativePicaWaterSurface GfxRenderingAPIVulkan::ResolveNativePicaWaterSurface(
    const Renderer3ds::PicaDrawView& view) {
    NativePicaWaterSurface surface;
    std::uint8_t flags = 0;
    if (const Renderer3ds::PicaWaterTextureCatalog* catalog = WaterTextureCatalog()) {
        for (const Renderer3ds::PicaTextureView& texture : view.textures) {
            if (texture.slot > 2 || texture.type != 0) continue;
            const std::optional<std::uint64_t> hash = ResolveNativeTextureBaseLevelContentHash(texture);
            if (!hash) continue;
            // Width goes in the upper 16 bits and height in the lower: 256 by 128 becomes
            // 0x01000080. The catalogue is searched by content hash and size together.
            const std::uint32_t size = std::uint32_t{texture.width} << 16 | texture.height;
            if (const std::optional<std::uint8_t> found = catalog->Find(*hash, size)) flags |= *found;
        }
    }
    // Only the low three bits make a draw water. A texture flagged 0x08 alone does not, though
    // that flag is still reported when the scene has bodies.
    const bool water = (flags & 0x07u) != 0;
    const bool bodies = HasSceneWaterBodies(view);
    if (!bodies && !water) return surface;

    std::array<float, 16> viewToWorld{};
    // The size test guards the read of the boolean uniforms and the subspan below, and worldToView
    // is tested before it is dereferenced. A singular view matrix also ends here, since world
    // space could not be reached.
    if (!view.geometry_identity_available || view.vertex_count == 0 || view.vertex_bindings.empty() ||
        view.vertex_attributes.empty() || view.vertex_uniform_bytes.size() < kPicaVertexUniformHeaderBytes ||
        !view.light_binding.worldToView ||
        !Tavro::InvertDirectionalShadowMatrix(*view.light_binding.worldToView, viewToWorld)) {
        return surface;
    }

    const PicaDrawVertexInput input = BuildPicaDrawVertexInput(view);
    if (!input.LayoutUsable()) return surface;

    const Tavro::PicaGeometryResolveResult resolved =
        mPicaGeometry->mPicaGeometryRegistry.Resolve(BuildPicaDrawGeometryRequest(view, input, mFrame->mFrameCounter));
    if (resolved.geometry == nullptr) throw std::runtime_error("native PICA geometry preparation failed");
    // Retired before the cache reference below is taken, so entries of evicted geometry are
    // dropped first.
    for (const std::uint64_t evicted : mPicaGeometry->mPicaGeometryRegistry.TakeEvictedIdentities()) RetireNativePicaGeometry(evicted);
    const Tavro::PicaPreparedGeometry& geometry = *resolved.geometry;
    if (!geometry.packedAvailable) return surface;
    const PicaDrawShadowGeometry shadowGeometry(geometry, input, view.base_vertex);

    const Renderer3ds::PicaSceneTopology topology = ToPicaSceneTopology(view.topology);
    std::uint32_t boolUniforms = 0;
    std::memcpy(&boolUniforms, view.vertex_uniform_bytes.data(), sizeof(boolUniforms));
    // Multiplication binds tighter than the exclusive or, so only the content hash is scaled;
    // version, identity and vertex program are then mixed in.
    const std::uint64_t placementKey = geometry.contentHash * kPicaDrawGoldenRatio ^ geometry.identityVersion ^
                                       geometry.identityKey ^ view.identity.vertex_program;
    // Static water is transformed once: the world-space mesh stays in the geometry's own GI cache.
    // Geometry outside the registry's cache has no entry that retirement would ever remove.
    Renderer3ds::PicaGiGeometryCache uncached;
    Renderer3ds::PicaGiGeometryCache& cache =
        resolved.persistent ? mPicaGeometry->mNativePicaGeometry[geometry.identityKey].giCache : uncached;
    const Renderer3ds::PicaGiInstance instance = Renderer3ds::BuildPicaGiInstance(
        shadowGeometry.view, topology, view.temporal_vertex_program.hook_layout, boolUniforms,
        view.vertex_uniform_bytes.subspan(kPicaVertexUniformHeaderBytes), viewToWorld, placementKey, cache);
    if (instance.mesh == nullptr || instance.mesh->indices.size() < 3 || !instance.worldBounds.valid) return surface;
    const std::array<float, 3>& min = instance.worldBounds.min;
    const std::array<float, 3>& max = instance.worldBounds.max;
    // Set for a draw that merely passed the body test too, so bounds alone do not mean water.
    surface.bounds.emplace(min, max);

    if (bodies) {
        const Renderer3ds::PicaSceneWaterBodies& scene = *view.light_binding.waterBodies;
        // Reaching is true once one body within the used limit is touched; it later suppresses the
        // fallback body.
        for (std::uint32_t i = 0; i < std::min(scene.count, Renderer3ds::kPicaWaterBodiesUsed); ++i) {
            surface.reachesBody = surface.reachesBody || Renderer3ds::PicaWaterSurfaceReaches(min, max, scene.bodies[i]);
        }
        surface.matchedBody = Renderer3ds::MatchPicaWaterSurface(min, max, scene);
    }
    surface.catalogueFlags = flags;
    if (!water) return surface;

    surface.catalogued = true;
    // Shared ownership lets the cache and the returned surface hold the same triangles without a
    // copy.
    const auto split = [&instance] {
        return std::make_shared<const PicaWaterTriangles>(Renderer3ds::SplitPicaWaterTriangles(
            instance.mesh->vertices, instance.mesh->indices, instance.objectToWorld));
    };
    // A signature of zero counts as no signature: such triangles are split again on each call and
    // stay out of the cache.
    if (instance.placementSignature != 0) {
        // Clearing drops the cache's own references only; surfaces that already hold a set keep it
        // alive.
        if (mPicaGeometry->mWaterTriangleCache.size() > kMaxWaterTriangleSets) mPicaGeometry->mWaterTriangleCache.clear();
        std::shared_ptr<const PicaWaterTriangles>& cached = mPicaGeometry->mWaterTriangleCache[instance.placementSignature];
        if (cached == nullptr) cached = split();
        surface.triangles = cached;
        surface.trianglesKey = instance.placementSignature;
    } else {
        surface.triangles = split();
        // Without a signature the key comes from the lowest x and highest z of the bounds, so it
        // follows the surface's position.
        surface.trianglesKey = FloatBits(min[0]) * kPicaDrawGoldenRatio ^ FloatBits(max[2]);
    }
    // A nearly flat surface that touches no scene body stands in as its own body, at mid height: y
    // from 10 to 12 gives level 11, while a span above 4 gives none. The comparisons also reject
    // NaN bounds.
    if (!surface.reachesBody && max[1] - min[1] <= 4.0f && min[0] <= max[0] && min[2] <= max[2]) {
        surface.fallbackBody = Renderer3ds::PicaSceneWaterBody{min[0], min[2], max[0], max[2], (min[1] + max[1]) / 2.0f, 0};
    }
    return surface;
}

// Advances the ripples at most once per frame number. Later calls in the same frame return the
// published rings and ignore their arguments, so several water draws see the same rings and the
// simulation is not stepped twice.
const std::array<Renderer3ds::PicaWaterRing, Renderer3ds::kPicaWaterRingCount>& GfxRenderingAPIVulkan::AdvanceWaterRipples(
    const Renderer3ds::PicaSceneWaterBodies& bodies, float time) {
    if (mPicaGeometry->mWaterRippleFrame == mFrame->mFrameCounter) return mPicaGeometry->mPublishedWaterRings;
    mPicaGeometry->mWaterRippleFrame = mFrame->mFrameCounter;
    std::vector<Renderer3ds::PicaWaterMover> movers;
    for (const Tavro::GrassInteractor& actor : Tavro::GrassInteractionBridge::Instance().LatestActors()) {
        // The bridge publishes half the collision height.
        movers.push_back({actor.identity, actor.position, actor.radius, 2.0f * actor.height});
    }
    mPicaGeometry->mWaterRipples.Advance(time, movers.data(), movers.size(), bodies);
    mPicaGeometry->mPublishedWaterRings = Renderer3ds::PublishPicaWaterRings(mPicaGeometry->mWaterRipples);
    return mPicaGeometry->mPublishedWaterRings;
}

}  // namespace Fast
