/*
 * Draws the UI's triangle lists through the general rendering API. PrepareUiOverlay sets the
 * viewport and fixed render state and forgets the cached shader programs, so it has to run before
 * an overlay's draws. Textures are known by the id CreateUiTexture returns, with 0 standing for
 * failure there and for an untextured draw later. Both draw entry points end in Draw, which binds
 * the texture, has ResolveShader pick the program and flattens the vertices into one float buffer.
 */
#include <array>

#include "fast/rendering/gfx_rendering_api.h"
#include "fast/rendering/title_render_backend.h"
#include "tavro_native/ui/tavro_ui_renderer.h"

namespace tavro::ui {
namespace {

using Tavro::Renderer::UiOverlayVertex;
using Tavro::Renderer::UiOverlayViewport;

// Linear both ways, clamped to the edge, no bias.
Fast::Renderer3ds::NativeSamplerState UiSamplerState() {
    Fast::Renderer3ds::NativeSamplerState sampler;
    sampler.min_filter = 1;
    sampler.mag_filter = 1;
    return sampler;
}

// Callers may pass a null error pointer; the message is then dropped and only the return value
// tells of the failure.
void SetMessage(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
}

constexpr std::array<float, 16> kIdentity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                          0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

// The cast gives null when the API object is not also a title backend, and PrepareUiOverlay then
// skips the title's own step. Only pointers are kept, so the API object must outlive this one.
Fast3dUiRenderBackend::Fast3dUiRenderBackend(Fast::GfxRenderingAPI& api)
    : api_(&api), titleBackend_(dynamic_cast<Fast::Tavro::TitleRenderBackend*>(&api)) {}

bool Fast3dUiRenderBackend::PrepareUiOverlay(const UiOverlayViewport& viewport, std::string* error) {
    // A reset of the rendering API may have dropped the programs; the lookup is cheap.
    solid_ = textured_ = saturated_ = nullptr;
    // Runs before any viewport or depth state is touched, so a failure here leaves the API's state
    // calls unmade.
    if (titleBackend_ != nullptr && !titleBackend_->PrepareOverlay(error)) return false;
    api_->SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    api_->SetScissor(viewport.x, viewport.y, viewport.width, viewport.height);
    api_->SetDepthTestAndMask(false, false);
    api_->SetZmodeDecal(false);
    api_->SetNativeCullMode(Fast::Renderer3ds::NativeCullMode::None);
    api_->SetUseAlpha(true);
    return true;
}

bool Fast3dUiRenderBackend::IsUiFramebufferYInverted() const { return api_->GetClipParameters().second; }

std::uint32_t Fast3dUiRenderBackend::CreateUiTexture(std::span<const std::uint8_t> rgba, std::uint16_t width,
                                                     std::uint16_t height, std::string* error) {
    // The product is taken in size_t, and the payload must be exactly four bytes a texel: 64 x 32
    // needs 8192 bytes.
    if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) {
        SetMessage(error, "UI texture upload payload is invalid");
        return 0;
    }
    const std::uint32_t id = api_->NewTexture();
    api_->SelectTexture(0, id);
    // The id already exists at this point, so a refused sampler has to delete it before returning
    // 0, or the texture would leak.
    if (!api_->SetNativeSamplerParameters(0, UiSamplerState())) {
        SetMessage(error, "renderer does not support the native UI sampler contract");
        api_->DeleteTexture(id);
        return 0;
    }
    api_->UploadTexture(rgba.data(), width, height);
    return id;
}

void Fast3dUiRenderBackend::DeleteUiTexture(std::uint32_t textureId) {
    if (textureId != 0) api_->DeleteTexture(textureId);
}

bool Fast3dUiRenderBackend::DrawUiTriangles(std::span<const UiOverlayVertex> vertices, std::uint32_t textureId,
                                            std::string* error) {
    return Draw(vertices, textureId, false, error);
}

bool Fast3dUiRenderBackend::DrawUiTrianglesSaturated(std::span<const UiOverlayVertex> vertices,
                                                     std::uint32_t textureId, std::string* error) {
    // Untextured colour is already within 0..1: an ordinary solid draw.
    return Draw(vertices, textureId, textureId != 0, error);
}

Fast::ShaderProgram* Fast3dUiRenderBackend::ResolveShader(bool textured, bool saturated, std::string* error) {
    // A reference to the member, so the assignment below fills the cache. Saturated is tested
    // first because it arrives here only together with textured.
    Fast::ShaderProgram*& slot = saturated ? saturated_ : (textured ? textured_ : solid_);
    if (slot == nullptr) {
        const std::uint64_t first = textured ? VarmoUiTexturedShaderId0() : VarmoUiSolidShaderId0();
        const std::uint64_t second = saturated ? VarmoUiSaturatedShaderId1() : VarmoUiShaderId1();
        Fast::ShaderProgram* program = api_->LookupShader(first, second);
        // Creation is tried only when the lookup finds nothing, so programs the API still holds
        // are reused after PrepareUiOverlay clears the slots.
        if (program == nullptr) program = api_->CreateAndLoadNewShader(first, second);
        if (program == nullptr) {
            SetMessage(error, "renderer could not create the UI shader");
            return nullptr;
        }
        // Stored only on success; after a failure the slot stays null and the next draw tries
        // again.
        slot = program;
    }
    api_->LoadShader(slot);
    return slot;
}

bool Fast3dUiRenderBackend::Draw(std::span<const UiOverlayVertex> vertices, std::uint32_t textureId, bool saturated,
                                 std::string* error) {
    // An empty list is an error, not a no-op, and so is a partial triangle: 6 vertices pass, 7 do
    // not.
    if (vertices.empty() || vertices.size() % 3 != 0) {
        SetMessage(error, "UI draw has an invalid triangle list");
        return false;
    }
    const bool textured = textureId != 0;
    if (textured) {
        api_->SelectTexture(0, textureId);
        if (!api_->SetNativeSamplerParameters(0, UiSamplerState())) {
            SetMessage(error, "renderer does not support the native UI sampler contract");
            return false;
        }
    }
    if (ResolveShader(textured, saturated, error) == nullptr) return false;
    // The identity leaves positions as the caller gave them; z is 0 and w is 1 for every vertex
    // below.
    api_->SetTavroNativeTransform(kIdentity.data());
    floats_.clear();
    // Ten floats for a textured vertex (position 4, texture 2, colour 4) and eight without the
    // texture pair, so two textured triangles fill 60. The order of the inserts must agree with
    // the inputs of the shader chosen above.
    floats_.reserve(vertices.size() * (textured ? 10 : 8));
    for (const UiOverlayVertex& vertex : vertices) {
        floats_.insert(floats_.end(), {vertex.x, vertex.y, 0.0f, 1.0f});
        if (textured) floats_.insert(floats_.end(), {vertex.u, vertex.v});
        floats_.insert(floats_.end(), {vertex.r, vertex.g, vertex.b, vertex.a});
    }
    api_->DrawTriangles(floats_.data(), floats_.size(), vertices.size() / 3);
    return true;
}

}  // namespace tavro::ui

namespace Tavro::Renderer {

UiRenderBackend::~UiRenderBackend() = default;

}  // namespace Tavro::Renderer
