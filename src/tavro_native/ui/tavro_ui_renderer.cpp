/*
 * Turns a frame's UI primitives into textured or solid triangles on a 240-unit-high canvas fitted
 * to the framebuffer. PrepareTextures asks the provider for pixels and returns what changed;
 * Render stages that list, uploads a texture when a primitive first needs it and draws in layer
 * order. The preparing side keeps requested_, pendingCustom_ and kept_, the rendering side
 * staged_, resident_ and failed_, and the prepared list is what links them. Each list must
 * therefore reach Render, because a settled key is not normally reported again. Release empties
 * both sides.
 */
#include "tavro_native/ui/tavro_ui_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavro::ui {
namespace {

using Tavro::Renderer::UiOverlayVertex;
using Tavro::Renderer::UiOverlayViewport;

constexpr float kCanvasHeight = 240.0f;

bool NativeSemantic(const UiTextureKey& semantic) { return semantic.size() >= 6 && semantic.starts_with("tavro/"); }

// Modes 1 and 2 use a canvas 400 units wide; other modes use 240 x 16 / 9 = 1280 / 3 units, which
// is 16:9.
double CanvasWidth(VarmoUiCanvasMode mode) { return mode == 1 || mode == 2 ? 400.0 : 1280.0 / 3.0; }

}  // namespace

std::string BuildUiTextureCacheKey(const UiTextureIdentity& identity) {
    std::string key = identity.semantic.str();
    // The addresses keep two guest textures with the same semantic apart. With both at zero the
    // key is the bare semantic. The suffix needs 18 characters and a terminator, well within the
    // buffer.
    if (identity.sourceGuestAddress != 0 || identity.surfaceGuestAddress != 0) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), "@%08X:%08X", identity.sourceGuestAddress,
                      identity.surfaceGuestAddress);
        key += suffix;
    }
    return key;
}

std::string BuildUiPrimitiveTextureKey(const UiPrimitive& primitive) {
    if (primitive.texture.semantic.empty()) return {};
    std::string key = BuildUiTextureCacheKey(primitive.texture);
    // The alpha variant has its colour channels overwritten, so it needs its own cache entry
    // beside the plain texture.
    if (primitive.alphaTexture) key += "#alpha";
    return key;
}

// Fits the canvas inside the framebuffer at its own aspect ratio and centres it. Mode 1 at 1920 x
// 1080: full width would need a height of 1152, so height decides instead, giving 1800 x 1080 at x
// = 60.
UiOverlayViewport VarmoUiOverlayViewport(std::uint32_t framebufferWidth, std::uint32_t framebufferHeight,
                                         VarmoUiCanvasMode mode) {
    const double w = framebufferWidth == 0 ? 1.0 : framebufferWidth;
    const double h = framebufferHeight == 0 ? 1.0 : framebufferHeight;
    // Mode 2 covers the whole framebuffer, so its 400 x 240 canvas is stretched when the aspect
    // ratios differ.
    if (mode == 2) return {0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    const double canvasWidth = CanvasWidth(mode);
    double fittedWidth = w;
    double fittedHeight = w * kCanvasHeight / canvasWidth;
    if (fittedHeight > h) {
        fittedWidth = h * canvasWidth / kCanvasHeight;
        fittedHeight = h;
    }
    if (!(fittedWidth > 0.0) || !(fittedHeight > 0.0)) return {};
    const auto fit = [](double value, double limit) {
        double rounded = std::round(value);  // half away from zero
        if (rounded == 0.0) rounded = 1.0;
        return static_cast<std::int64_t>(std::min(rounded, limit));
    };
    const std::int64_t width = fit(fittedWidth, w);
    const std::int64_t height = fit(fittedHeight, h);
    // Integer division puts an odd spare pixel on the far side: a 401 x 240 framebuffer in mode 1
    // gives width 400 at x = 0.
    const auto x = (static_cast<std::int64_t>(w) - width) / 2;
    const auto y = (static_cast<std::int64_t>(h) - height) / 2;
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(width),
            static_cast<std::int32_t>(height)};
}

// Deletes the resident textures through backend_, so the backend must outlive this object while
// any are held.
VarmoUiFast3dRenderer::~VarmoUiFast3dRenderer() { Release(); }

void VarmoUiFast3dRenderer::Release() {
    for (const auto& [key, texture] : resident_) {
        if (texture.textureId != 0) backend_->DeleteUiTexture(texture.textureId);
    }
    resident_.clear();
    residentBytes_ = 0;
    failed_.clear();
    // Forgetting the requests makes the next PrepareTextures resolve every drawn key again, which
    // is needed once the resident textures are gone.
    requested_.clear();
    pendingCustom_.clear();
    staged_.clear();
    kept_.clear();
    keptBytes_ = 0;
}

// Tracks the size and last use of delivered pixels, not the pixels themselves; EvictOverBudget
// works from these records.
void VarmoUiFast3dRenderer::Keep(const PreparedUiTexture& texture) {
    const auto kept = kept_.find(texture.key);
    if (kept != kept_.end()) {
        // The old size comes off first, so a key resolved again is not counted twice. Going from
        // 64 x 64 to 128 x 128 moves its share from 16384 to 65536 bytes.
        keptBytes_ -= kept->second.bytes;
        kept_.erase(kept);
    }
    // Only pixels cost anything: a failed key stays requested, so it is not reported again.
    if (texture.status != PreparedUiTexture::Ready) return;
    const std::uint64_t bytes = texture.pixels.rgba.size();
    kept_.insert_or_assign(texture.key, KeptTexture{bytes, frame_});
    keptBytes_ += bytes;
}

// Drops the longest-unused textures until the total fits the budget. Recently drawn ones are never
// candidates, so the total can stay above the budget.
void VarmoUiFast3dRenderer::EvictOverBudget(UiPreparedTextures& prepared) {
    if (keptBytes_ <= budget_) return;
    std::vector<std::pair<std::uint64_t, std::string>> idle;
    for (const auto& [key, kept] : kept_) {
        if (frame_ - kept.lastFrame > kUiTextureFramesInFlight) idle.emplace_back(kept.lastFrame, key);
    }
    // Pairs sort by last frame, then by key, so ties are broken the same way each time.
    std::sort(idle.begin(), idle.end());
    for (auto& [lastFrame, key] : idle) {
        if (keptBytes_ <= budget_) break;
        const auto kept = kept_.find(key);
        keptBytes_ -= kept->second.bytes;
        kept_.erase(kept);
        // Read again from the guest when next drawn.
        requested_.erase(key);
        pendingCustom_.erase(key);
        PreparedUiTexture evicted;
        // The key is moved out only here, after the three containers above have used it for their
        // lookups.
        evicted.key = std::move(key);
        evicted.status = PreparedUiTexture::Evicted;
        prepared.push_back(std::move(evicted));
    }
}

void VarmoUiFast3dRenderer::DropResident(const std::string& key) {
    const auto resident = resident_.find(key);
    if (resident == resident_.end()) return;
    if (resident->second.textureId != 0) backend_->DeleteUiTexture(resident->second.textureId);
    // Uses the same width x height x 4 that ResolveTexture added on upload, which keeps
    // residentBytes_ balanced.
    residentBytes_ -= std::uint64_t{resident->second.width} * resident->second.height * 4;
    resident_.erase(resident);
}

// Returns only what Render must change: new or settled pixels, failures and evictions. A key that
// is already settled costs a lookup and adds nothing to the list.
UiPreparedTextures VarmoUiFast3dRenderer::PrepareTextures(const std::vector<UiPrimitive>& primitives) {
    if (provider_ != nullptr) {
        const std::uint64_t revision = provider_->Revision();
        if (revision != lastProviderRevision_) {
            lastProviderRevision_ = revision;
            // A new provider revision makes every drawn key fresh again. kept_ stays, since Keep
            // replaces each record as its key is resolved anew, and the resident textures serve
            // until Stage receives their successors.
            requested_.clear();
            pendingCustom_.clear();
        }
    }
    UiPreparedTextures prepared;
    std::unordered_set<std::string> handled;
    for (const UiPrimitive& primitive : primitives) {
        if (!UiPrimitiveDrawable(primitive) || primitive.texture.semantic.empty()) continue;
        std::string key = BuildUiPrimitiveTextureKey(primitive);
        // requested_ alone would not stop repeats within one call, because a pending key passes
        // the check below every time; this set limits each key to one resolution per call.
        if (!handled.insert(key).second) continue;
        // Done before the early exit below, so a texture that is drawn but not resolved again
        // still counts as in use and is not evicted.
        if (const auto kept = kept_.find(key); kept != kept_.end()) kept->second.lastFrame = frame_;
        const bool fresh = requested_.insert(key).second;
        if (!fresh && !pendingCustom_.contains(key)) continue;

        PreparedUiTexture texture;
        texture.key = std::move(key);
        texture.nativeSemantic = NativeSemantic(primitive.texture.semantic);
        // The key is already in requested_, so the missing provider is reported once per key, not
        // on every frame.
        if (provider_ == nullptr) {
            texture.status = PreparedUiTexture::ProviderUnavailable;
            prepared.push_back(std::move(texture));
            continue;
        }
        texture.status = PreparedUiTexture::Failed;
        const bool resolved = provider_->Resolve(primitive.texture, texture.pixels, &texture.error);
        const UiTexturePixels& pixels = texture.pixels;
        // Success from the provider is not enough: the size must be non-zero and the buffer
        // exactly four bytes per texel, so 16 x 16 needs 1024 bytes. Anything else stays Failed.
        if (resolved && pixels.width != 0 && pixels.height != 0 &&
            pixels.rgba.size() == std::size_t{pixels.width} * pixels.height * 4) {
            texture.status = PreparedUiTexture::Ready;
        }
        if (texture.status == PreparedUiTexture::Ready && primitive.alphaTexture) {
            // Only the alpha channel survives; red, green and blue become white.
            for (std::size_t i = 0; i < texture.pixels.rgba.size(); i += 4) {
                texture.pixels.rgba[i] = texture.pixels.rgba[i + 1] = texture.pixels.rgba[i + 2] = 255;
            }
        }
        if (texture.status == PreparedUiTexture::Ready && texture.pixels.pending) {
            // The first resolution shows the native pixels; later still-pending ones keep the resident texture.
            pendingCustom_.insert(texture.key);
            if (fresh) {
                Keep(texture);
                prepared.push_back(std::move(texture));
            }
            continue;
        }
        // Reached by final pixels and by failures alike, so a failure also ends the pending state
        // and, once staged, takes the place of the resident texture.
        pendingCustom_.erase(texture.key);
        Keep(texture);
        prepared.push_back(std::move(texture));
    }
    // Runs after the loop has stamped the textures drawn this frame with frame_, so none of them
    // can be chosen as idle.
    EvictOverBudget(prepared);
    return prepared;
}

// Each entry replaces whatever was known of its key: the resident texture is deleted and an
// earlier failure forgotten, which lets ResolveTexture try once more.
void VarmoUiFast3dRenderer::Stage(UiPreparedTextures prepared) {
    for (PreparedUiTexture& texture : prepared) {
        DropResident(texture.key);
        failed_.erase(texture.key);
        if (texture.status == PreparedUiTexture::Evicted) {
            staged_.erase(texture.key);
            continue;
        }
        // The key is copied first because the texture that holds it is moved in the same call.
        std::string key = texture.key;
        staged_.insert_or_assign(std::move(key), std::move(texture));
    }
}

// Looks among resident textures, then known failures, then staged pixels, which it uploads and
// discards. Null with an untouched `error` means the failure was already recorded.
const VarmoUiFast3dRenderer::ResidentTexture* VarmoUiFast3dRenderer::ResolveTexture(const std::string& key,
                                                                                      std::string* error) {
    if (const auto resident = resident_.find(key); resident != resident_.end()) {
        ++stats_.texture_cache_hits;
        return &resident->second;
    }
    if (failed_.contains(key)) return nullptr;
    const auto staged = staged_.find(key);
    if (staged == staged_.end()) {
        ++stats_.texture_unavailable;
        if (error != nullptr) *error = "UI texture was not prepared before rendering";
        // The mark lasts until Stage brings a new entry for the key or Release runs, so later
        // frames return early without counting or reporting again.
        failed_.insert(key);
        return nullptr;
    }
    PreparedUiTexture texture = std::move(staged->second);
    staged_.erase(staged);
    if (texture.status == PreparedUiTexture::ProviderUnavailable) {
        ++stats_.texture_unavailable;
        if (error != nullptr) *error = "UI texture provider is unavailable";
        failed_.insert(key);
        return nullptr;
    }
    if (texture.nativeSemantic) {
        ++stats_.native_texture_resolves;
        if (texture.status != PreparedUiTexture::Ready) ++stats_.native_texture_failures;
    }
    if (texture.status != PreparedUiTexture::Ready) {
        ++stats_.texture_failures;
        if (error != nullptr) {
            if (!texture.error.empty()) {
                *error = std::move(texture.error);
            } else if (error->empty()) {
                *error = "UI texture payload is invalid";
            }
        }
        failed_.insert(key);
        return nullptr;
    }
    const std::uint32_t id =
        backend_->CreateUiTexture(texture.pixels.rgba, texture.pixels.width, texture.pixels.height, error);
    // Id 0 means the upload failed. The staged pixels are already consumed, so another attempt
    // needs a newly prepared entry.
    if (id == 0) {
        ++stats_.texture_failures;
        failed_.insert(key);
        return nullptr;
    }
    ++stats_.texture_uploads;
    residentBytes_ += std::uint64_t{texture.pixels.width} * texture.pixels.height * 4;
    const auto [stored, inserted] =
        resident_.insert_or_assign(key, ResidentTexture{id, texture.pixels.width, texture.pixels.height});
    return &stored->second;
}

// False has two meanings, told apart by missedTexturesOnly_: when true, everything else was drawn
// and only textured primitives without a texture were skipped; when false, the backend refused the
// overlay or a draw.
bool VarmoUiFast3dRenderer::Render(const std::vector<UiPrimitive>& primitives, std::uint32_t framebufferWidth,
                                   std::uint32_t framebufferHeight, VarmoUiCanvasMode canvasMode,
                                   const UiPreparedTextures& prepared, std::string* error) {
    missedTexturesOnly_ = false;
    newlyMissing_.clear();
    // Staging comes before the empty-frame exit because PrepareTextures does not repeat its
    // reports; an eviction that arrives with no primitives must still take effect.
    Stage(prepared);
    ++stats_.frames;
    stats_.primitives_submitted += primitives.size();
    if (primitives.empty()) return true;
    ++stats_.nonempty_frames;

    order_.clear();
    order_.reserve(primitives.size());
    for (const UiPrimitive& primitive : primitives) order_.push_back(&primitive);
    // A stable sort keeps submission order within a layer, so overlapping primitives of one layer
    // are drawn in the order they were given. The pointers refer to the caller's vector and are
    // rebuilt for each non-empty frame.
    std::stable_sort(order_.begin(), order_.end(),
                     [](const UiPrimitive* a, const UiPrimitive* b) { return a->layer < b->layer; });

    const float canvasWidth = static_cast<float>(CanvasWidth(canvasMode));
    if (!backend_->PrepareUiOverlay(VarmoUiOverlayViewport(framebufferWidth, framebufferHeight, canvasMode), error)) {
        return false;
    }
    const bool inverted = backend_->IsUiFramebufferYInverted();
    const auto vertex = [&](float x, float y, float u, float v, const UiColor& color) {
        // Canvas y runs downwards, device y upwards: 0 maps to 1, 120 to 0 and 240 to -1, with the
        // sign flipped for an inverted framebuffer. In x, 0 maps to -1 and the canvas width to 1.
        const float deviceY = 1.0f - 2.0f * y / kCanvasHeight;
        return UiOverlayVertex{2.0f * x / canvasWidth - 1.0f, inverted ? -deviceY : deviceY, u, v, color.r,
                               color.g, color.b, color.a};
    };

    bool missing = false;
    vertices_.reserve(6);
    for (const UiPrimitive* primitive : order_) {
        if (!UiPrimitiveDrawable(*primitive)) continue;
        const bool textured = !primitive->texture.semantic.empty();
        std::uint32_t textureId = 0;
        if (textured) {
            std::string key = BuildUiPrimitiveTextureKey(*primitive);
            std::string message;
            const ResidentTexture* texture = ResolveTexture(key, &message);
            if (texture == nullptr) {
                // Reported once per staging; the later frames skip the quad silently.
                if (!message.empty()) {
                    // The caller's `error` takes a message only if nothing was missed earlier in
                    // the frame; newlyMissing_ collects all the new ones.
                    if (error != nullptr && !missing) *error = message;
                    newlyMissing_.push_back({std::move(key), std::move(message)});
                }
                missing = true;
                continue;
            }
            textureId = texture->textureId;
        }

        vertices_.clear();
        const UiColor& color = primitive->color;
        if (primitive->quad.has_value()) {
            const auto& corners = *primitive->quad;
            // Corners 0, 1, 2 and 2, 1, 3 form two triangles sharing the edge between corners 1
            // and 2, so the four corners are expected in strip order, not around the outline.
            for (const int index : {0, 1, 2, 2, 1, 3}) {
                const UiQuadVertex& corner = corners[static_cast<std::size_t>(index)];
                vertices_.push_back(vertex(corner.x, corner.y, corner.u, corner.v, color));
            }
        } else {
            const UiRect& d = primitive->destination;
            const UiRect& s = primitive->source;
            const float left = d.x, right = d.x + d.width, top = d.y, bottom = d.y + d.height;
            const float u0 = s.x, v0 = s.y, u1 = s.x + s.width, v1 = s.y + s.height;
            // Texture coordinates at top-left, bottom-left, bottom-right, top-right.
            std::array<std::array<float, 2>, 4> uv{{{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}}};
            // The (u0, v0) corner of the source moves from top-left to top-right, a quarter turn
            // clockwise; the destination rectangle itself does not change.
            if (primitive->rotateSource) uv = {{{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}}};
            const UiOverlayVertex tl = vertex(left, top, uv[0][0], uv[0][1], color);
            const UiOverlayVertex bl = vertex(left, bottom, uv[1][0], uv[1][1], color);
            const UiOverlayVertex br = vertex(right, bottom, uv[2][0], uv[2][1], color);
            const UiOverlayVertex tr = vertex(right, top, uv[3][0], uv[3][1], color);
            vertices_.insert(vertices_.end(), {tl, bl, br, tl, br, tr});
        }
        // Intensity scales alpha and applies to textured primitives only. Above 1 it also selects
        // the saturated draw: alpha 0.8 at intensity 1.5 is passed on as 1.2.
        if (textured && primitive->intensity != 1.0f) {
            for (UiOverlayVertex& v : vertices_) v.a *= primitive->intensity;
        }
        const bool drawn = textured && primitive->intensity > 1.0f
                               ? backend_->DrawUiTrianglesSaturated(vertices_, textureId, error)
                               : backend_->DrawUiTriangles(vertices_, textureId, error);
        // A failed draw ends the frame at once and leaves missedTexturesOnly_ false, even if a
        // texture was missed earlier; primitives already drawn stay counted.
        if (!drawn) return false;
        ++stats_.primitives_drawn;
        ++stats_.draw_calls;
        stats_.triangles += 2;
        ++(textured ? stats_.textured_primitives : stats_.solid_primitives);
    }
    missedTexturesOnly_ = missing;
    return !missing;
}

}  // namespace tavro::ui
