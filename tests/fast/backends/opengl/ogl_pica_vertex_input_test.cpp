#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ogl_pica_test_support.h"

namespace {

using ogl_pica_test::Draw;
using ogl_pica_test::FindTarget;
using ogl_pica_test::Pixel;
using ogl_pica_test::ReadColor;
using ogl_pica_test::State;
using ogl_test::OglTest;

using OglPicaVertexInputTest = OglTest;

GLint AttributeEnabled(GLuint location) {
    GLint enabled = 0;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    return enabled;
}

// The record's mask against what the bound vertex array holds.
void ExpectMaskMatchesGl(Fast::GfxRenderingAPIOGL::NativePicaState& state) {
    glBindVertexArray(state.vertexArray);
    for (GLuint location = 0; location < 16; ++location) {
        EXPECT_EQ(AttributeEnabled(location) != 0, ((state.enabledAttributeMask >> location) & 1u) != 0) << location;
    }
}

// Draw with a second attribute at location 3 from a second binding (one colour per vertex; unused by
// the program, so it only has to be accepted).
void AddSecondAttribute(Draw& draw, std::vector<float>& colours) {
    colours.assign(6 * 4, 1.0f);
    draw.bindings.push_back(
        {1, 16, false, {reinterpret_cast<const std::uint8_t*>(colours.data()), colours.size() * sizeof(float)}});
    draw.attributes.push_back({3, 1, 3, 4, 0});
}

TEST_F(OglPicaVertexInputTest, TheGeometryCacheUploadsOncePerContentKeyAndStreamsWhenOff) {
    Draw draw;
    draw.view.geometry_identity_available = true;
    draw.view.geometry_identity = 41;
    draw.view.geometry_content_version = 1;
    std::string message;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    Fast::NativePicaBackendStats stats = api->GetNativePicaBackendStats();
    EXPECT_EQ(stats.persistent_draws, 2u);
    EXPECT_EQ(stats.persistent_uploads, 1u);
    EXPECT_EQ(stats.streaming_draws, 0u);
    EXPECT_EQ(stats.geometry_registry_hits, 1u);
    EXPECT_EQ(stats.geometry_registry_entries, 1u);
    const GLuint buffer = State(*api).geometryBuffers.at(41).buffer;

    // A new content version uploads again into the same buffer and counts a registry update.
    draw.view.geometry_content_version = 2;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    stats = api->GetNativePicaBackendStats();
    EXPECT_EQ(stats.persistent_uploads, 2u);
    EXPECT_EQ(stats.geometry_registry_updates, 1u);
    EXPECT_EQ(State(*api).geometryBuffers.at(41).buffer, buffer);
    EXPECT_EQ(stats.uniform_uploads, 6u);
    EXPECT_EQ(stats.uniform_upload_bytes, 6u * 16);

    // Off: every draw streams and the persistent counters stay.
    api->SetNativePicaGeometryCacheEnabled(false);
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    stats = api->GetNativePicaBackendStats();
    EXPECT_FALSE(stats.geometry_cache_enabled);
    EXPECT_EQ(stats.streaming_draws, 2u);
    EXPECT_EQ(stats.streaming_uploads, 2u);
    EXPECT_EQ(stats.streaming_upload_bytes, 2u * 6 * 12);
    EXPECT_EQ(stats.persistent_draws, 3u);
    EXPECT_EQ(stats.persistent_uploads, 2u);

    // Without an identity a draw streams even with the cache on.
    api->SetNativePicaGeometryCacheEnabled(true);
    draw.view.geometry_identity_available = false;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    EXPECT_EQ(api->GetNativePicaBackendStats().streaming_draws, 3u);
}

TEST_F(OglPicaVertexInputTest, AttributeArraysFollowTheDrawsAndAFailedDrawLeavesTheMaskTrue) {
    Draw draw;
    std::vector<float> colours;
    AddSecondAttribute(draw, colours);
    std::string message;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    Fast::GfxRenderingAPIOGL::NativePicaState& state = State(*api);
    EXPECT_EQ(state.enabledAttributeMask, 0b1001u);
    ExpectMaskMatchesGl(state);

    // Location 3 unused by the next draw is disabled at its start.
    Draw plain;
    ASSERT_TRUE(api->SubmitPicaDraw(plain.View(), &message)) << message;
    EXPECT_EQ(state.enabledAttributeMask, 0b0001u);
    ExpectMaskMatchesGl(state);

    // A draw failing inside the attribute loop: location 0 stays, 5 was enabled before the fault.
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    Draw failing;
    failing.attributes.push_back({5, 0, 1, 4, 0});
    failing.attributes.push_back({6, 0, 4, 1, 0});  // format 4
    EXPECT_FALSE(api->SubmitPicaDraw(failing.View(), &message));
    EXPECT_EQ(message, "invalid PICA vertex format");
    EXPECT_EQ(state.enabledAttributeMask, 0b100001u);
    ExpectMaskMatchesGl(state);
    ASSERT_TRUE(api->SubmitPicaDraw(plain.View(), &message)) << message;
    EXPECT_EQ(state.enabledAttributeMask, 0b0001u);
    ExpectMaskMatchesGl(state);
}

TEST_F(OglPicaVertexInputTest, AnEvictedGeometryBufferIsNotPointedAtAgain) {
    Fast::GfxRenderingAPIOGL::NativePicaState& state = State(*api);
    Draw draw;
    draw.view.geometry_identity_available = true;
    draw.view.geometry_identity = 1;
    draw.view.geometry_content_version = 1;
    std::string message;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    const GLuint first = state.geometryBuffers.at(1).buffer;
    EXPECT_EQ(state.attributeBindings[0].buffer, first);
    // Fill the registry past its capacity with other identities of a later frame, so that identity 1
    // (frame 0) is the oldest.
    for (std::uint64_t identity = 2;
         identity <= Fast::GfxRenderingAPIOGL::NativePicaState::kGeometryRegistryCapacity + 1; ++identity) {
        Fast::Tavro::PicaGeometryRequest request;
        request.identityKey = identity;
        request.identityVersion = 1;
        request.identityKind = 1;
        request.frame = 1;
        const Fast::Renderer3ds::PicaNriSourceVertexStream stream{{0, 12, false}, draw.bindings[0].bytes};
        request.streams = {&stream, 1};
        request.vertexCount = 6;
        ASSERT_NE(state.geometryRegistry.Resolve(request).geometry, nullptr);
    }
    draw.view.geometry_identity = 5000;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    EXPECT_EQ(state.geometryBuffers.count(1), 0u);
    EXPECT_FALSE(glIsBuffer(first));
    EXPECT_TRUE(state.attributeBindings[0].valid);
    EXPECT_EQ(state.attributeBindings[0].buffer, state.geometryBuffers.at(5000).buffer);
}

TEST_F(OglPicaVertexInputTest, AStreamShorterThanTheReadsIsPaddedWithZeroVertices) {
    // Six vertices drawn from a stream of three: the last three are zero (a degenerate triangle),
    // so only the first triangle (below the diagonal) shows.
    Draw draw;
    draw.vertices.resize(9);
    draw.vertices[2] = 0.0f;
    draw.Color(1, 1, 0, 1);
    std::string message;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    EXPECT_EQ(api->GetNativePicaBackendStats().streaming_upload_bytes, 6u * 12);
    const Fast::PicaGlTarget* target = FindTarget(*api, ogl_pica_test::kColorAddress);
    const std::vector<std::uint8_t> pixels = ReadColor(target->framebuffer, 8, 8);
    EXPECT_EQ(Pixel(pixels, 8, 7, 0), (std::array<std::uint8_t, 4>{255, 255, 0, 255}));
    EXPECT_EQ(Pixel(pixels, 8, 0, 7), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    // Indexed with a base vertex: the highest index plus the base decides the padding.
    Draw indexed;
    indexed.vertices = {-1, -1, 0, 1, -1, 0, 1, 1, 0};
    indexed.indices = {0, 1, 2};
    indexed.view.indexed = true;
    indexed.view.base_vertex = 2;
    indexed.view.vertex_count = 3;
    ASSERT_TRUE(api->SubmitPicaDraw(indexed.View(), &message)) << message;
    EXPECT_EQ(api->GetNativePicaBackendStats().streaming_upload_bytes, 6u * 12 + 5 * 12 + 3);
}

TEST_F(OglPicaVertexInputTest, ANonIndexedDrawIgnoresItsBaseVertexOnBothPaths) {
    // The draw call applies no base vertex without indices, so the registry must not pad for one
    // (or refuse a negative one).
    for (const bool persistent : {false, true}) {
        for (const std::int32_t base : {-5, 100000}) {
            Draw draw;
            draw.view.base_vertex = base;
            draw.view.geometry_identity_available = persistent;
            draw.view.geometry_identity = 70 + static_cast<std::uint64_t>(base & 0xFF);
            draw.view.geometry_content_version = 1;
            std::string message;
            EXPECT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << base << ": " << message;
        }
    }
    const Fast::NativePicaBackendStats stats = api->GetNativePicaBackendStats();
    EXPECT_EQ(stats.persistent_draws, 2u);
    EXPECT_EQ(stats.persistent_upload_bytes, 2u * 6 * 12);  // no padding
    EXPECT_EQ(stats.streaming_upload_bytes, 2u * 6 * 12);
}

}  // namespace
