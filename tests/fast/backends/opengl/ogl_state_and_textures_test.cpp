/*
 * Checks how the OpenGL backend's texture, sampler, blend, cull, uniform and shader-cache calls
 * reach GL, by making a call on `api` and then asking GL for the result. The fixture gives each
 * test a new backend, while GL's context is shared, so a test first sets up the binding or program
 * it will query. Several tests change GL directly, or start an output at a value that the right
 * answer would replace, so that a skipped call can be told from a repeated one. Draws appear where
 * a test needs per-draw uniforms sent or a draw refused.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "fast/backends/opengl/ogl_shader_program.h"
#include "ogl_test_support.h"

namespace {

using ogl_test::GetInt;
using ogl_test::OglTest;

// Asks about the texture bound to the active unit, so the texture under test must be the last one
// selected. A failed query writes nothing and leaves -1, which no real width can equal.
GLint TextureLevelWidth(GLint level) {
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    return width;
}

// Reads from the texture bound to the active unit, as above; it suits integer and enum parameters,
// while the float LOD bias is read separately.
GLint TextureParameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// Unit and texture are cached together: a repeat of the same pair makes no GL call until the cache
// is invalidated.
TEST_F(OglTest, TheSameTextureOnTheSameUnitBindsOnceUntilTheNativeHalfRuns) {
    const std::uint32_t texture = api->NewTexture();
    api->SelectTexture(2, texture);
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
    // Another binding behind the cache's back shows whether the second selection calls GL.
    glBindTexture(GL_TEXTURE_2D, 0);
    // The binding stays 0 here because the cache still holds this texture for unit 2. Code that
    // binds textures directly must therefore invalidate the cache before the next selection.
    api->SelectTexture(2, texture);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
    // Moving to unit 0 after the invalidation makes the next check meaningful: the selection has
    // to restore the active unit as well as the binding.
    api->InvalidateLegacyStateAfterPica();
    glActiveTexture(GL_TEXTURE0);
    api->SelectTexture(2, texture);
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
}

// Deleting a texture must also drop it from the unit cache. Otherwise a new texture with the same
// name would look already bound and the selection would be skipped.
TEST_F(OglTest, ARecycledTextureNameIsBoundAgainAfterDeleteTexture) {
    const std::uint32_t name = api->NewTexture();
    api->SelectTexture(0, name);
    api->DeleteTexture(name);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0) << "deleting a bound texture unbinds it";
    // The name comes back as a new texture (Mesa does not hand out freed names at once, but a
    // compatibility context makes a texture for any name that is bound).
    glActiveTexture(GL_TEXTURE3);
    // A name becomes a texture at its first bind and stays one after being unbound. Doing this on
    // unit 3 leaves unit 0 at binding 0, so the final check passes only if SelectTexture really
    // binds.
    glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    ASSERT_TRUE(glIsTexture(name));
    api->SelectTexture(0, name);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));
}

// Refused uploads must leave the existing levels as they were, which the level widths reveal.
TEST_F(OglTest, UploadsRefuseZeroSizesAndLevelZeroThroughTheMipPath) {
    const std::uint32_t texture = api->NewTexture();
    api->SelectTexture(0, texture);
    // 4 x 4 texels of 4 bytes make 64 bytes, enough for the 2 x 2 mip uploads too, which read 16.
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 0x80);
    api->UploadTexture(pixels.data(), 4, 4);
    ASSERT_EQ(TextureLevelWidth(0), 4);
    // Had either call got through, level 0 would now be 0 or 2 wide instead of 4.
    api->UploadTexture(pixels.data(), 0, 2);
    api->UploadTexture(pixels.data(), 2, 0);
    EXPECT_EQ(TextureLevelWidth(0), 4);

    struct Case {
        std::uint32_t level, width, height;
        bool withPixels, accepted;
    };
    // The rows refuse level 0, a zero width and null pixels in turn; the last row is valid, which
    // shows that the refusals come from the arguments and not from the texture's state.
    for (const Case c : {Case{0, 2, 2, true, false}, Case{1, 0, 2, true, false}, Case{1, 2, 2, false, false},
                         Case{1, 2, 2, true, true}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " width " << c.width);
        EXPECT_EQ(api->UploadTextureMipLevel(c.level, c.withPixels ? pixels.data() : nullptr, c.width, c.height),
                  c.accepted);
    }
    // The refused level 0 row asked for a width of 2, so 4 shows the base is untouched, and level
    // 1 has the expected half of it.
    EXPECT_EQ(TextureLevelWidth(0), 4);
    EXPECT_EQ(TextureLevelWidth(1), 2);
}

// The GL filter depends on both the mode and the per-texture linear request. Three-point mode
// keeps GL_NEAREST even when linear is asked for, and the uniform is 1 just for the row with
// Linear mode and an unfiltered request.
TEST_F(OglTest, SamplerFiltersFollowTheFilteringModeAndFeedTheFilteringUniform) {
    const GLuint program = InstallUniformProgram();
    const std::uint32_t texture = api->NewTexture();
    api->SelectTexture(0, texture);
    const std::vector<std::uint8_t> pixels(8 * 2 * 4, 0xFF);
    api->UploadTexture(pixels.data(), 8, 2);

    struct Case {
        Fast::FilteringMode mode;
        bool linear;
        GLint filter;
        GLint flag;
    };
    for (const Case c : {Case{Fast::FilteringMode::ThreePoint, true, GL_NEAREST, 0},
                         Case{Fast::FilteringMode::Linear, true, GL_LINEAR, 0},
                         Case{Fast::FilteringMode::Linear, false, GL_NEAREST, 1}}) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " linear " << c.linear);
        api->SetTextureFilter(c.mode);
        // Wrap values 2 and 1 become clamp for S and mirrored repeat for T; using two different
        // values exposes swapped axes.
        api->SetSamplerParameters(0, c.linear, 2, 1);
        EXPECT_EQ(TextureParameter(GL_TEXTURE_MIN_FILTER), c.filter);
        EXPECT_EQ(TextureParameter(GL_TEXTURE_MAG_FILTER), c.filter);
        EXPECT_EQ(TextureParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(TextureParameter(GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
        float vertices[12] = {};
        // The uniforms are read after a draw. Twelve zero floats are three vertices of the
        // program's single 4-float attribute, a triangle without area.
        api->DrawTriangles(vertices, 12, 1);
        // A uniform that is missing from the program has location -1; the query then fails and
        // leaves -1, so it cannot pass for a flag of 0.
        GLint flags[2] = {-1, -1};
        GLint widths[2] = {-1, -1};
        glGetUniformiv(program, glGetUniformLocation(program, "texture_filtering[0]"), &flags[0]);
        glGetUniformiv(program, glGetUniformLocation(program, "texture_width[0]"), &widths[0]);
        EXPECT_EQ(flags[0], c.flag);
        // The texture is 8 x 2, so a width mixed up with the height would read 2.
        EXPECT_EQ(widths[0], 8);
    }
}

// This path numbers its wraps differently from SetSamplerParameters: here 0 is clamp and 2 is
// mirrored repeat, while there 2 is clamp and 1 is mirrored.
TEST_F(OglTest, NativeSamplerStateMapsFiltersWrapsAndLevelsAndIgnoresUntrackedUnits) {
    const std::uint32_t texture = api->NewTexture();
    api->SelectTexture(1, texture);
    Fast::Renderer3ds::NativeSamplerState sampler;
    sampler.min_filter = 5;
    // A magnification value of 9 ends as GL_NEAREST rather than making the call fail.
    sampler.mag_filter = 9;
    sampler.wrap_s = 0;
    sampler.wrap_t = 2;
    sampler.lod_bias = 0.5f;
    sampler.max_level = 3;
    ASSERT_TRUE(api->SetNativeSamplerParameters(1, sampler));
    EXPECT_EQ(TextureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(TextureParameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(TextureParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TextureParameter(GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    EXPECT_EQ(TextureParameter(GL_TEXTURE_MAX_LEVEL), 3);
    GLfloat bias = 0.0f;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &bias);
    EXPECT_FLOAT_EQ(bias, 0.5f);
    // SelectTexture reports nothing, so the evidence that it ignored these units is that unit 1,
    // selected above, stays active.
    for (const int unit : {-1, 6, 7}) {
        EXPECT_FALSE(api->SetNativeSamplerParameters(unit, sampler)) << unit;
        api->SelectTexture(unit, texture);
        EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE1) << unit;
    }
}

// Colour and alpha get different equations and factors, so that a mix-up between the two halves
// shows.
TEST_F(OglTest, BlendAndCullStateReachGL) {
    Fast::Renderer3ds::NativeBlendState blend;
    blend.enabled = 1;
    blend.color_equation = 2;
    blend.alpha_equation = 4;
    blend.source_color_factor = 10;
    blend.destination_color_factor = 14;
    blend.source_alpha_factor = 3;
    // The value 99 falls back to GL_ONE and the call still succeeds.
    blend.destination_alpha_factor = 99;
    blend.constant_color = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_TRUE(api->SetNativeBlendState(blend));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_BLEND_EQUATION_RGB), GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(GetInt(GL_BLEND_EQUATION_ALPHA), GL_MAX);
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_CONSTANT_COLOR);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_SRC_ALPHA_SATURATE);
    EXPECT_EQ(GetInt(GL_BLEND_SRC_ALPHA), GL_ONE_MINUS_SRC_COLOR);
    EXPECT_EQ(GetInt(GL_BLEND_DST_ALPHA), GL_ONE);
    GLfloat colour[4] = {};
    glGetFloatv(GL_BLEND_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[2], 0.75f);
    // Disabling also puts the source factor back to GL_SRC_ALPHA, although the record still holds
    // 10. GL keeps factors while blending is off, so this can be read.
    blend.enabled = 0;
    ASSERT_TRUE(api->SetNativeBlendState(blend));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);

    struct Case {
        Fast::Renderer3ds::NativeCullMode mode;
        bool invertY;
        bool enabled;
        GLint front;
    };
    using Fast::Renderer3ds::NativeCullMode;
    // Mirroring Y reverses a triangle's winding, so the front face flips with invertY: clockwise
    // becomes counter-clockwise and the reverse. The front value of the None row is not read.
    for (const Case c : {Case{NativeCullMode::None, false, false, 0},
                         Case{NativeCullMode::BackClockwiseFront, false, true, GL_CW},
                         Case{NativeCullMode::BackClockwiseFront, true, true, GL_CCW},
                         Case{NativeCullMode::BackCounterClockwiseFront, false, true, GL_CCW},
                         Case{NativeCullMode::BackCounterClockwiseFront, true, true, GL_CW}}) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " inverted " << c.invertY);
        // The target is bound before the mode is set, because the resulting winding depends on
        // that target's Y inversion.
        DrawTarget(2, 2, 1, c.invertY);
        ASSERT_TRUE(api->SetNativeCullMode(c.mode));
        EXPECT_EQ(static_cast<bool>(glIsEnabled(GL_CULL_FACE)), c.enabled);
        if (c.enabled) {
            EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_BACK);
            EXPECT_EQ(GetInt(GL_FRONT_FACE), c.front);
        }
    }
}

// The setters return false when they cannot deliver their values, both with no program and with
// one that lacks the uniforms.
TEST_F(OglTest, UniformSettersRefuseWithoutProgramOrLocationsAndTheFogFlipFollowsUnderOneKey) {
    const std::array<std::uint32_t, 128> table{};
    EXPECT_FALSE(api->SetTavroNativeTransform(ogl_test::kIdentity.data()));
    EXPECT_FALSE(api->SetTavroPicaFogShaderParameters(table.data(), 128, false, 1));
    EXPECT_FALSE(api->SetTavroPicaAlphaTestShaderParameters(true, 1, 2));
    EXPECT_FALSE(api->SetTavroShadow2dShaderParameters(1, true, false));

    const GLuint program = InstallUniformProgram();
    // The uniform program has fog uniforms but no transform, alpha-test or shadow uniforms.
    EXPECT_FALSE(api->SetTavroNativeTransform(ogl_test::kIdentity.data()));
    EXPECT_FALSE(api->SetTavroPicaAlphaTestShaderParameters(true, 1, 2));
    EXPECT_FALSE(api->SetTavroShadow2dShaderParameters(1, true, false));
    // The program does have the fog uniforms, so these two refusals come from the arguments: a
    // table one entry short, and a null table.
    EXPECT_FALSE(api->SetTavroPicaFogShaderParameters(table.data(), 127, false, 1));
    EXPECT_FALSE(api->SetTavroPicaFogShaderParameters(nullptr, 128, false, 1));

    std::array<std::uint32_t, 128> first{};
    first[5] = 77;
    const GLint entry5 = glGetUniformLocation(program, "tavro_pica_fog_lut[5]");
    const GLint flip = glGetUniformLocation(program, "tavro_pica_fog_flip");
    auto read = [&](GLint location) {
        GLuint value = 0;
        glGetUniformuiv(program, location, &value);
        return value;
    };
    ASSERT_TRUE(api->SetTavroPicaFogShaderParameters(first.data(), 128, false, 1));
    EXPECT_EQ(read(entry5), 77u);
    std::array<std::uint32_t, 128> second{};
    second[5] = 99;
    // Same key: the table is not sent again, but a changed flip is.
    ASSERT_TRUE(api->SetTavroPicaFogShaderParameters(second.data(), 128, true, 1));
    // The caller passed 99 and GL still holds 77: the key decides, not the contents. Whoever
    // changes the table must change the key too.
    EXPECT_EQ(read(entry5), 77u);
    GLint flipValue = 0;
    glGetUniformiv(program, flip, &flipValue);
    EXPECT_EQ(flipValue, 1);
    ASSERT_TRUE(api->SetTavroPicaFogShaderParameters(second.data(), 128, true, 2));
    EXPECT_EQ(read(entry5), 99u);
}

// Follows one program from lookup through unload and reload to the clearing of the cache.
TEST_F(OglTest, ClearingTheShaderCacheDeletesProgramsAndLeavesNothingCurrent) {
    Fast::ShaderProgram* record = InstallColorProgram();
    // The GL name is copied now so that the checks after the clear need not read the record.
    const GLuint program = record->program;
    ASSERT_EQ(api->LookupShader(1, 2), record);
    EXPECT_EQ(api->LookupShader(1, 2 | (std::uint64_t{1} << 32)), record) << "only the low 32 bits of the second id";
    std::uint8_t inputs = 0;
    // Both start true, so false proves that they were written.
    bool used[2] = {true, true};
    api->ShaderGetInfo(record, &inputs, used);
    EXPECT_EQ(inputs, 1);
    EXPECT_FALSE(used[0] || used[1]);

    // Loading enables the program's attribute arrays; unloading the owner disables them.
    const GLint position = glGetAttribLocation(program, "aVtxPos");
    GLint enabled = 0;
    glGetVertexAttribiv(static_cast<GLuint>(position), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 1);
    GLint stride = 0;
    glGetVertexAttribiv(static_cast<GLuint>(position), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    // Four position floats and four colour floats of 4 bytes each make 32.
    EXPECT_EQ(stride, 32);
    api->UnloadShader(record);
    glGetVertexAttribiv(static_cast<GLuint>(position), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    // Loaded again, the program is current with its arrays enabled, so the clear has both to undo.
    api->LoadShader(record);

    api->ClearShaderCache();
    EXPECT_EQ(api->LookupShader(1, 2), nullptr);
    // GL keeps a deleted program alive while it is current, so this also needs the clear to stop
    // using it.
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), 0);
    enabled = 1;
    glGetVertexAttribiv(static_cast<GLuint>(position), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    // Without a current program a draw does nothing.
    const std::vector<float> quad = ogl_test::Quad(0.0f, {1, 1, 1, 1});
    // Key, version and data are valid here; the missing program alone causes the refusal, and no
    // buffer is cached.
    EXPECT_FALSE(api->DrawTrianglesCached(5, 1, quad.data(), quad.size(), 2));
    EXPECT_EQ(api->CachedVertexBufferCountForTesting(), 0u);
}

}  // namespace
