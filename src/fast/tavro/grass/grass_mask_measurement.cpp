// The background measurement of how much of a grass source each of its overlays covers, the
// footprints the settings panel reads, and the world outline of one chosen overlay texture.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "fast/tavro/grass/grass_overlay_triangles.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_scene_transform.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"

namespace Fast::Tavro {
namespace {

using Corners = std::array<std::array<float, 3>, 3>;

// A highlight lasts this long after the latest HighlightMask call, so a caller that wants it to
// stay has to repeat the call within the time.
constexpr auto kHighlightTime = std::chrono::milliseconds(500);
// Three lines go to a triangle, so the limit is reached after 5461 whole triangles and one more
// edge.
constexpr std::size_t kMaximumHighlightLines = 16384;
constexpr std::array<float, 4> kHighlightColor{1.0f, 0.65f, 0.05f, 1.0f};

// Besides the printing, this switch makes QueueMaskMeasurement measure without a request from
// ObservedMasks.
bool MeasurementMaskDiagnostics() { return std::getenv("CORVANE_GRASS_MASK_DIAGNOSTICS") != nullptr; }

GrassTextureSelector SelectorOf(const GrassSceneMesh& mesh) {
    GrassTextureSelector selector;
    selector.Rgba8Hash = mesh.rgba8Hash;
    selector.Width = mesh.textureWidth;
    selector.Height = mesh.textureHeight;
    selector.MapperSlotMask = 7;
    return selector;
}

// The effective value and the bins are sums weighted by area, so dividing by the area gives
// fractions. The area must be above zero, which Measure ensures by dropping empty footprints
// before it prints. The text is gathered first and written with one call.
void PrintCoverage(const GrassOverlayFootprint& footprint) {
    std::string line;
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  "CORVANE_GRASS_MASK coverage native=%016llx rgba8=%016llx size=%ux%u source=%016llx area_m2=%.6f "
                  "effective_mean=%.6f supported=%d texture_hist=",
                  static_cast<unsigned long long>(footprint.overlayNativeTextureId),
                  static_cast<unsigned long long>(footprint.mask.Rgba8Hash), unsigned{footprint.mask.Width},
                  unsigned{footprint.mask.Height}, static_cast<unsigned long long>(footprint.source.Rgba8Hash),
                  footprint.area / 10000.0, footprint.effective / footprint.area, int{footprint.nativeSupported});
    line += buffer;
    for (const double bin : footprint.textureHistogram) {
        std::snprintf(buffer, sizeof buffer, "%.6f,", bin / footprint.area);
        line += buffer;
    }
    line += " native_hist=";
    for (const double bin : footprint.nativeHistogram) {
        std::snprintf(buffer, sizeof buffer, "%.6f,", bin / footprint.area);
        line += buffer;
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

// Runs on its own thread and touches nothing but its arguments.
GrassSceneBridge::MaskMeasurement Measure(const GrassSceneMesh& source, std::vector<GrassSceneMesh>& overlays,
                                          std::shared_ptr<const GrassOverlaySet> set, std::uint64_t generation) {
    const std::shared_ptr<const GrassOverlaySet> resolved = ResolveGrassOverlayTextures(std::move(set));
    for (GrassSceneMesh& overlay : overlays) {
        if (!overlay.overlayAlpha) continue;
        // The filler writes into the object it is given, so it gets a fresh copy and not the one
        // behind the const pointer. Clearing it afterwards marks this copy as filled.
        auto alpha = std::make_shared<GrassOverlayAlpha>(*overlay.overlayAlpha);
        if (alpha->filler) {
            alpha->filler(*alpha);
            alpha->filler = nullptr;
        }
        overlay.overlayAlpha = std::move(alpha);
    }

    GrassSceneBridge::MaskMeasurement result;
    result.sourceKey = source.instanceKey;
    result.overlaySetVersion = resolved->version;
    result.generation = generation;
    // Finds an overlay's place from the key stored in a triangle. If two overlays share a key, the
    // later one takes the entry.
    std::unordered_map<std::uint64_t, std::size_t> positions;
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        const GrassSceneMesh& overlay = overlays[i];
        GrassOverlayFootprint footprint;
        footprint.mask = SelectorOf(overlay);
        footprint.source = SelectorOf(source);
        footprint.overlayKey = overlay.instanceKey;
        footprint.overlayNativeTextureId = overlay.nativeTextureId;
        if (overlay.overlayAlpha) {
            footprint.maskMode = static_cast<std::uint8_t>(overlay.overlayAlpha->maskRule.Mode);
            footprint.nativeSupported = overlay.overlayAlpha->supported ? 1 : 0;
        }
        // Taken before the push, so the number is valid for both overlays and footprints. The two
        // lists have to stay parallel until the triangle loop is done.
        positions[overlay.instanceKey] = result.footprints.size();
        result.footprints.push_back(std::move(footprint));
    }

    const std::vector<GrassSourceVertex>& vertices = *source.vertices;
    const std::vector<std::uint32_t>& indices = *source.indices;
    // One or two indices left over at the end do not form a triangle and are ignored.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        if (indices[i] >= vertices.size() || indices[i + 1] >= vertices.size() || indices[i + 2] >= vertices.size()) {
            continue;
        }
        // Moves the source corners to world space, the space in which they are matched with the
        // overlay triangles.
        const Corners corners{GrassSceneWorldPoint(source, vertices[indices[i]].position),
                              GrassSceneWorldPoint(source, vertices[indices[i + 1]].position),
                              GrassSceneWorldPoint(source, vertices[indices[i + 2]].position)};
        for (const GrassOverlayTriangle* triangle : GrassOverlaysForTriangle(corners, *resolved)) {
            const auto position = positions.find(triangle->overlayKey);
            // The exception is kept in the future and surfaces in CollectMaskMeasurement, which
            // then drops the whole measurement.
            if (position == positions.end()) throw std::runtime_error("grass overlay triangle without a footprint");
            // The triangle belongs to a shared const set, so it is copied before its alpha is
            // replaced with the filled one from above.
            GrassOverlayTriangle paired = *triangle;
            paired.alpha = overlays[position->second].overlayAlpha;
            MeasureGrassOverlayFootprint(corners, paired, result.footprints[position->second]);
        }
    }
    // Runs after the last use of the stored positions, since erasing shifts the elements. The
    // negated comparison also removes an area that is NaN.
    std::erase_if(result.footprints, [](const GrassOverlayFootprint& footprint) { return !(footprint.area > 0.0); });
    if (MeasurementMaskDiagnostics()) {
        for (const GrassOverlayFootprint& footprint : result.footprints) PrintCoverage(footprint);
    }
    return result;
}

}  // namespace

// The cache is created first so that it outlives the bridge: a measurement still running at exit may
// reach it through an overlay's filler while the bridge waits for it.
GrassSceneBridge::GrassSceneBridge() { (void)GrassTextureSourceCache::Instance(); }

GrassSceneBridge::~GrassSceneBridge() {
    // wait, unlike get, does not rethrow, so a failed measurement cannot throw out of the
    // destructor.
    if (pendingMeasurement_.valid()) pendingMeasurement_.wait();
}

// Starts at most one background measurement at a time; a source that finds the slot taken has to
// be offered again in a later call. No lock is taken here although the members used are guarded by
// mutex_ in ObservedMasks, so the caller has to hold it.
void GrassSceneBridge::QueueMaskMeasurement(const GrassSceneMesh& source,
                                            const std::vector<const GrassSceneMesh*>& overlays,
                                            const std::shared_ptr<const GrassOverlaySet>& set) {
    CollectMaskMeasurement();
    // A request stays alive for two frames: asked for in frame 100, it still counts when the
    // latest frame is 102. Zero stands for no request so far.
    const bool wanted = (maskRequestFrame_ != 0 && maskRequestFrame_ + 2 >= latestFrame_) || MeasurementMaskDiagnostics();
    if (!wanted || pendingMeasurement_.valid()) return;
    const auto stored = measurements_.find(source.instanceKey);
    if (stored != measurements_.end()) {
        // A result for the current overlay version is kept. One for another version is erased
        // below, which clears the way for a new measurement.
        if (stored->second.overlaySetVersion == set->version) return;
        measurements_.erase(stored);
    }
    std::vector<GrassSceneMesh> copies;
    copies.reserve(overlays.size());
    for (const GrassSceneMesh* overlay : overlays) {
        // The worker gets its own overlays, including a separate alpha object for each, so it does
        // not depend on the caller's pointers after this call returns.
        GrassSceneMesh& copy = copies.emplace_back(*overlay);
        if (copy.overlayAlpha) copy.overlayAlpha = std::make_shared<const GrassOverlayAlpha>(*copy.overlayAlpha);
    }
    // std::async starts a thread of its own and throws std::system_error when it cannot.
    pendingMeasurement_ = std::async(
        std::launch::async, [source, copies = std::move(copies), set, generation = generation_]() mutable {
            // The lambda is mutable because Measure fills in the copied overlays and takes over
            // the set. The generation is the one captured at the start, which lets the collector
            // recognise a stale result.
            return Measure(source, copies, std::move(set), generation);
        });
}

// Polls without blocking, so it can run under the lock in each frame.
void GrassSceneBridge::CollectMaskMeasurement() const {
    if (!pendingMeasurement_.valid() ||
        pendingMeasurement_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return;
    }
    MaskMeasurement measurement;
    try {
        // get empties the future whether it returns or throws, and that frees the slot for the
        // next measurement.
        measurement = pendingMeasurement_.get();
    } catch (...) {
        return;  // a failed measurement is dropped; the next overlay set asks again
    }
    // The scene may have moved on while the worker ran. The result is stored only if its source
    // still has the same overlay version and the generation has not changed.
    const auto set = overlaySets_.find(measurement.sourceKey);
    if (set == overlaySets_.end() || set->second->version != measurement.overlaySetVersion ||
        measurement.generation != generation_) {
        return;
    }
    // The key is read out before the measurement is moved into the map.
    const std::uint64_t key = measurement.sourceKey;
    measurements_.insert_or_assign(key, std::move(measurement));
}

std::vector<GrassOverlayFootprint> GrassSceneBridge::ObservedMasks() const {
    const std::lock_guard lock(mutex_);
    // Recording the frame is what makes later QueueMaskMeasurement calls start work, so a first
    // call can return an empty list and a later one the footprints.
    maskRequestFrame_ = latestFrame_;
    CollectMaskMeasurement();
    std::vector<GrassOverlayFootprint> footprints;
    for (const auto& [key, measurement] : measurements_) {
        const auto set = overlaySets_.find(key);
        const auto scope = preparedScopes_.find(key);
        // Leaves out sources whose overlays have changed since the measurement, and those last
        // prepared more than one frame before the latest.
        if (set == overlaySets_.end() || set->second->version != measurement.overlaySetVersion ||
            scope == preparedScopes_.end() || scope->second.frameIndex + 1 < latestFrame_) {
            continue;
        }
        for (const GrassOverlayFootprint& footprint : measurement.footprints) {
            // Copied field by field to leave out the covered triangles, which MaskHighlight reads
            // from the stored measurement.
            GrassOverlayFootprint& copy = footprints.emplace_back();
            copy.mask = footprint.mask;
            copy.source = footprint.source;
            copy.overlayKey = footprint.overlayKey;
            copy.overlayNativeTextureId = footprint.overlayNativeTextureId;
            copy.maskMode = footprint.maskMode;
            copy.nativeSupported = footprint.nativeSupported;
            copy.area = footprint.area;
            copy.effective = footprint.effective;
            copy.textureHistogram = footprint.textureHistogram;
            copy.nativeHistogram = footprint.nativeHistogram;
        }
    }
    return footprints;
}

void GrassSceneBridge::HighlightMask(const std::optional<GrassTextureSelector>& mask) {
    const std::lock_guard lock(mutex_);
    highlight_ = mask;
    // The deadline is renewed with each call, also when the same mask is passed again. An empty
    // mask ends the highlight at once.
    highlightDeadline_ = std::chrono::steady_clock::now() + kHighlightTime;
}

std::optional<GrassTextureSelector> GrassSceneBridge::HighlightedMask() const {
    const std::lock_guard lock(mutex_);
    // Returns the last choice without looking at the deadline, which is tested in MaskHighlight.
    return highlight_;
}

WorldDebugLineSet GrassSceneBridge::MaskHighlight(const GrassSceneScope& scope) const {
    WorldDebugLineSet lines;
    lines.width = 2.0f;
    lines.hiddenOpacity = 0.35f;
    const std::lock_guard lock(mutex_);
    if (!highlight_ || std::chrono::steady_clock::now() > highlightDeadline_) return lines;
    CollectMaskMeasurement();
    const GrassTextureSelector& chosen = *highlight_;
    // Returns false once the limit is reached, which ends the whole search below with the lines
    // gathered so far.
    const auto add = [&](const std::array<float, 3>& from, const std::array<float, 3>& to) {
        if (lines.lines.size() >= kMaximumHighlightLines) return false;
        lines.lines.push_back({from, to, kHighlightColor});
        return true;
    };
    for (const auto& [key, measurement] : measurements_) {
        const auto set = overlaySets_.find(key);
        const auto prepared = preparedScopes_.find(key);
        if (set == overlaySets_.end() || set->second->version != measurement.overlaySetVersion ||
            prepared == preparedScopes_.end() || !(prepared->second == scope)) {
            continue;
        }
        for (const GrassOverlayFootprint& footprint : measurement.footprints) {
            // Hash and size identify the texture. The slot mask is not compared, as SelectorOf
            // gives each footprint the same one.
            if (footprint.mask.Rgba8Hash != chosen.Rgba8Hash || footprint.mask.Width != chosen.Width ||
                footprint.mask.Height != chosen.Height) {
                continue;
            }
            for (const auto& [a, b, c] : footprint.coveredTriangles) {
                if (!add(a, b) || !add(b, c) || !add(c, a)) return lines;
            }
        }
    }
    return lines;
}

}  // namespace Fast::Tavro
