// One guest draw executed at once: schedule check, program, render target, pending fills, uniforms,
// vertex input, textures, fixed-function state and the draw call.

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>

#include "fast/backends/opengl/ogl_gl.h"
#include "fast/backends/opengl/ogl_native_pica_state.h"
#include "fast/backends/opengl/pica_shader_gl43_translation.h"
#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

namespace Fast {

namespace {

using State = GfxRenderingAPIOGL::NativePicaState;

// These tables are indexed directly by the guest's value, so the order of entries is the mapping
// itself. Topology 3 is drawn as a plain triangle list, like 0.
constexpr std::array<GLenum, 4> kTopologies = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES};
// The order differs from GL's own numbering, so adding the value to GL_NEVER would not work: value
// 1 means GL_ALWAYS here, while GL_NEVER + 1 is GL_LESS.
constexpr std::array<GLenum, 8> kCompareFunctions = {GL_NEVER, GL_ALWAYS, GL_EQUAL,   GL_NOTEQUAL,
                                                     GL_LESS,  GL_LEQUAL, GL_GREATER, GL_GEQUAL};
constexpr std::array<GLenum, 5> kBlendEquations = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                                   GL_MAX};
// Values 3 and 4 stop at the ends of the stencil range, while 6 and 7 wrap around: 255 stays 255
// with GL_INCR and becomes 0 with GL_INCR_WRAP.
constexpr std::array<GLenum, 8> kStencilActions = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                                   GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// Value 3, GL_COPY, writes the fragment colour unchanged, which makes it the ordinary opaque case
// when blending is off.
constexpr std::array<GLenum, 16> kLogicOperations = {
    GL_CLEAR, GL_AND, GL_AND_REVERSE, GL_COPY, GL_SET,   GL_COPY_INVERTED, GL_NOOP,       GL_INVERT,
    GL_NAND,  GL_OR,  GL_NOR,         GL_XOR,  GL_EQUIV, GL_AND_INVERTED,  GL_OR_REVERSE, GL_OR_INVERTED};
// Only 15 entries exist, so a four-bit value of 15 has no factor and is refused by
// ToPicaGlBlendFactor.
constexpr std::array<GLenum, 15> kBlendFactors = {GL_ZERO,
                                                  GL_ONE,
                                                  GL_SRC_COLOR,
                                                  GL_ONE_MINUS_SRC_COLOR,
                                                  GL_DST_COLOR,
                                                  GL_ONE_MINUS_DST_COLOR,
                                                  GL_SRC_ALPHA,
                                                  GL_ONE_MINUS_SRC_ALPHA,
                                                  GL_DST_ALPHA,
                                                  GL_ONE_MINUS_DST_ALPHA,
                                                  GL_CONSTANT_COLOR,
                                                  GL_ONE_MINUS_CONSTANT_COLOR,
                                                  GL_CONSTANT_ALPHA,
                                                  GL_ONE_MINUS_CONSTANT_ALPHA,
                                                  GL_SRC_ALPHA_SATURATE};

// Marked noreturn so that range checks can be followed directly by the table lookup they protect.
[[noreturn]] void Throw(const std::string& message) { throw std::runtime_error(message); }

PicaGlSourceIdentity ToKey(const Renderer3ds::PicaShaderSourceIdentity& identity) {
    return {identity.hash_a, identity.hash_b, identity.source_length};
}

// An identity with any zero field counts as not supplied, and SubmitPicaDraw then hashes the
// source text itself.
bool Supplied(const Renderer3ds::PicaShaderSourceIdentity& identity) {
    return identity.hash_a != 0 && identity.hash_b != 0 && identity.source_length != 0;
}

Renderer3ds::PicaShaderSourceIdentity Identify(std::string_view text) {
    return Renderer3ds::IdentifyPicaShaderSource(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Shared by the depth and the stencil test, which use the same eight codes.
GLenum CompareFunction(std::uint8_t value) {
    if (value >= kCompareFunctions.size()) Throw("invalid PICA compare function");
    return kCompareFunctions[value];
}

GLenum StencilAction(std::uint8_t value) {
    if (value >= kStencilActions.size()) Throw("invalid PICA stencil action");
    return kStencilActions[value];
}

// NaN becomes 0 and the rest is clamped to the int range before truncation toward zero.
GLint ViewportValue(float value) {
    if (std::isnan(value)) return 0;
    // Clamping is done in double because a float cannot hold the largest int: it would round to
    // 2147483648, and converting that back would overflow. An input of 3e9 therefore gives
    // 2147483647.
    const double clamped =
        std::clamp(static_cast<double>(value), static_cast<double>(std::numeric_limits<GLint>::min()),
                   static_cast<double>(std::numeric_limits<GLint>::max()));
    return static_cast<GLint>(clamped);
}

// Translates both stages to OpenGL 4.3 source, compiles and links them, and assigns the sampler
// units. The caller owns the returned program. Translation comes before any GL object is made, so
// a failure there has nothing to release.
GLuint BuildProgram(std::string_view vertexText, std::string_view fragmentText) {
    std::string vertexGl;
    std::string fragmentGl;
    std::string message;
    if (!Renderer3ds::TranslatePicaShaderToOpenGl43(vertexText, vertexGl, &message)) {
        Throw("PICA vertex shader translation failed: " + message);
    }
    if (!Renderer3ds::TranslatePicaShaderToOpenGl43(fragmentText, fragmentGl, &message)) {
        Throw("PICA fragment shader translation failed: " + message);
    }
    GLuint vertex = 0;
    GLuint fragment = 0;
    GLuint program = 0;
    try {
        vertex = CompilePicaGlShader(GL_VERTEX_SHADER, vertexGl);
        fragment = CompilePicaGlShader(GL_FRAGMENT_SHADER, fragmentGl);
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != 1) {
            GLint length = 0;
            glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
            std::string log(static_cast<std::size_t>(std::max(length, 0)), '\0');
            if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
            while (!log.empty() && log.back() == '\0') log.pop_back();
            // Thrown inside the try block so that the handler below also releases the program and
            // both shaders.
            Throw("PICA OpenGL program link failed: " + log);
        }
        // Sampler units are stored in the program, so setting them once after linking lasts for
        // its lifetime. pica_texture0 reads unit 1, pica_texture1 unit 2 and pica_texture2 unit 3,
        // matching the units BindPicaGlTextures fills. A sampler the shader does not use has
        // location -1 and is skipped.
        for (int i = 0; i < 3; ++i) {
            const std::string name = "pica_texture" + std::to_string(i);
            if (const GLint location = glGetUniformLocation(program, name.c_str()); location >= 0) {
                // glUniform1i acts on the program in use. The new program stays in use afterwards,
                // and SubmitPicaDraw selects its own before drawing.
                glUseProgram(program);
                glUniform1i(location, i + 1);
            }
        }
        if (const GLint location = glGetUniformLocation(program, "pica_lighting_lut"); location >= 0) {
            glUseProgram(program);
            glUniform1i(location, 13);
        }
    } catch (...) {
        // Each name stays 0 until its object exists, so this releases just what was made before
        // the failure.
        if (program != 0) glDeleteProgram(program);
        if (vertex != 0) glDeleteShader(vertex);
        if (fragment != 0) glDeleteShader(fragment);
        throw;
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

// Accepts a partly built target. Resetting the record afterwards makes a second call harmless and
// leaves no stale names behind.
void DeleteTarget(PicaGlTarget& target) {
    if (target.framebuffer != 0) glDeleteFramebuffers(1, &target.framebuffer);
    if (target.shadowFramebuffer != 0) glDeleteFramebuffers(1, &target.shadowFramebuffer);
    if (target.colorTexture != 0) glDeleteTextures(1, &target.colorTexture);
    if (target.shadowTexture != 0) glDeleteTextures(1, &target.shadowTexture);
    if (target.depthStencilRenderbuffer != 0) glDeleteRenderbuffers(1, &target.depthStencilRenderbuffer);
    target = {};
}

// Builds two framebuffers of equal size: one with colour and combined depth and stencil, the other
// with a single unsigned integer texture for shadow data. Names are stored in the target as soon
// as they are generated, so when this throws the caller can pass the same record to DeleteTarget.
// It changes bindings, masks and the scissor test, and the draw sets its own values later.
void CreateTarget(PicaGlTarget& target, GLsizei width, GLsizei height) {
    glGenTextures(1, &target.colorTexture);
    glBindTexture(GL_TEXTURE_2D, target.colorTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenRenderbuffers(1, &target.depthStencilRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, target.depthStencilRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.colorTexture, 0);
    // Depth and stencil share one packed renderbuffer, so a single attachment covers both.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              target.depthStencilRenderbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Throw("PICA OpenGL render target is incomplete");
    }
    glGenTextures(1, &target.shadowTexture);
    glBindTexture(GL_TEXTURE_2D, target.shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, width, height, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &target.shadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.shadowFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.shadowTexture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Throw("PICA OpenGL shadow target is incomplete");
    }
    const GLenum attachment = GL_COLOR_ATTACHMENT0;
    // The draw buffer selection belongs to the framebuffer object, which is why it is made again
    // after the other framebuffer is bound.
    glDrawBuffers(1, &attachment);
    // An integer colour buffer has to be cleared with integer values, which glClearColor cannot
    // supply. The texture has one channel, so only the first value is stored.
    const GLuint ones[4] = {0xFFFFFFFFu, 0, 0, 0};
    glClearBufferuiv(GL_COLOR, 0, ones);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glDrawBuffers(1, &attachment);
    // glClear obeys the scissor test and the colour, depth and stencil write masks, and an earlier
    // draw may have narrowed them. They are opened first so that this clear reaches the whole
    // colour and depth-stencil storage.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Depth starts at the far end of GL's default range, so with a less-than test the first
    // fragment nearer than 1.0 passes.
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Sets blending, depth, stencil, culling, viewport and scissor from the draw, leaving nothing to
// the previous one. An invalid code throws partway through with some state already changed;
// SubmitPicaDraw catches that before the draw call is made.
void ApplyOutputState(const Renderer3ds::PicaDrawView& draw) {
    // In this mode no colour is written to the framebuffer. SubmitPicaDraw admits only modes 0 and
    // 3, so the other branch is mode 0.
    if (draw.fragment_operation_mode == 3) {
        glDisable(GL_BLEND);
        glDisable(GL_COLOR_LOGIC_OP);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    } else {
        const std::uint8_t mask = draw.color_write_mask;
        // Bit 0 is red, bit 1 green, bit 2 blue and bit 3 alpha. A mask of 7 writes the colour and
        // keeps the stored alpha.
        glColorMask((mask & 1u) != 0, (mask & 2u) != 0, (mask & 4u) != 0, (mask & 8u) != 0);
        if (draw.blend_enabled) {
            glEnable(GL_BLEND);
            // GL skips blending while the colour logic operation is enabled, so the two are never
            // left on together.
            glDisable(GL_COLOR_LOGIC_OP);
            // Both codes are checked before either is used as an index.
            if (draw.blend_color_equation >= kBlendEquations.size() ||
                draw.blend_alpha_equation >= kBlendEquations.size()) {
                Throw("invalid PICA blend equation");
            }
            glBlendEquationSeparate(kBlendEquations[draw.blend_color_equation],
                                    kBlendEquations[draw.blend_alpha_equation]);
            glBlendFuncSeparate(
                ToPicaGlBlendFactor(draw.blend_source_color), ToPicaGlBlendFactor(draw.blend_destination_color),
                ToPicaGlBlendFactor(draw.blend_source_alpha), ToPicaGlBlendFactor(draw.blend_destination_alpha));
            glBlendColor(draw.blend_constant[0], draw.blend_constant[1], draw.blend_constant[2],
                         draw.blend_constant[3]);
        } else {
            glDisable(GL_BLEND);
            // With blending off the logic operation decides the result, even for a plain write,
            // which arrives as value 3.
            glEnable(GL_COLOR_LOGIC_OP);
            if (draw.logic_operation >= kLogicOperations.size()) Throw("invalid PICA logic operation");
            glLogicOp(kLogicOperations[draw.logic_operation]);
        }
    }

    // GL updates the depth buffer only while the depth test is enabled. A draw that writes depth
    // without testing it therefore turns the test on with GL_ALWAYS, so every fragment passes and
    // its depth is stored.
    if (draw.depth_test_enabled || draw.depth_write_enabled) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(draw.depth_test_enabled ? CompareFunction(draw.depth_compare) : GL_ALWAYS);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(draw.depth_write_enabled ? GL_TRUE : GL_FALSE);

    if (draw.stencil_enabled) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(CompareFunction(draw.stencil_compare), draw.stencil_reference, draw.stencil_compare_mask);
        glStencilMask(draw.stencil_write_mask);
        // GL takes the three outcomes in this order: stencil fails, stencil passes but depth
        // fails, both pass.
        const GLenum fail = StencilAction(draw.stencil_fail_operation);
        const GLenum depthFail = StencilAction(draw.stencil_depth_fail_operation);
        const GLenum pass = StencilAction(draw.stencil_pass_operation);
        glStencilOp(fail, depthFail, pass);
    } else {
        glDisable(GL_STENCIL_TEST);
    }

    // Mode 0 draws both sides. Mode 2 treats counter-clockwise triangles as front, and any other
    // nonzero mode treats clockwise ones so. Unflipped, mode 1 thus removes counter-clockwise
    // triangles and mode 2 clockwise ones; the flipped flag swaps which side is removed, because
    // mirroring the image reverses the winding.
    if (draw.cull_mode == 0) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glFrontFace(draw.cull_mode == 2 ? GL_CCW : GL_CW);
        glCullFace(draw.flipped ? GL_FRONT : GL_BACK);
    }

    glViewport(ViewportValue(draw.viewport_corner[0]), ViewportValue(draw.viewport_corner[1]),
               ViewportValue(draw.viewport_extent[0]), ViewportValue(draw.viewport_extent[1]));

    glEnable(GL_SCISSOR_TEST);
    if (draw.scissor_mode == 3) {
        // The corners are inclusive, hence the added 1: x1 = 0 and x2 = 399 give 400 columns, and
        // equal corners give one. A second corner before the first gives 0, so nothing is drawn
        // and GL never gets a negative size.
        const GLsizei width = draw.scissor_x2 < draw.scissor_x1 ? 0 : draw.scissor_x2 - draw.scissor_x1 + 1;
        const GLsizei height = draw.scissor_y2 < draw.scissor_y1 ? 0 : draw.scissor_y2 - draw.scissor_y1 + 1;
        glScissor(draw.scissor_x1, draw.scissor_y1, width, height);
    } else {
        // The scissor test stays enabled and covers the full target, which replaces any smaller
        // rectangle from an earlier draw.
        glScissor(0, 0, draw.width, draw.height);
    }
}

// Picks one of three paths: plain vertices, indices already in the prepared geometry buffer, or
// indices uploaded for this draw. The source must come from SetUpPicaGlVertexInput for the same
// draw, so that indices and attributes refer to the same vertex data.
void IssueDraw(State& state, const Renderer3ds::PicaDrawView& draw, const PicaGlGeometrySource& source) {
    if (draw.topology >= kTopologies.size()) Throw("invalid PICA topology");
    const GLenum mode = kTopologies[draw.topology];
    if (!draw.indexed) {
        // GL takes a signed count, and a larger value would turn negative in the cast.
        if (draw.vertex_count > static_cast<std::uint32_t>(std::numeric_limits<GLint>::max())) {
            Throw("PICA non-indexed draw has too many vertices");
        }
        glDrawArrays(mode, 0, static_cast<GLsizei>(draw.vertex_count));
        return;
    }
    if (draw.index_bytes.empty()) Throw("PICA indexed draw has no indices");
    // Seven bytes of 16-bit indices would leave half an index at the end. This check and the one
    // for empty data also apply when prepared geometry is used.
    if (draw.indices_are_16_bit && (draw.index_bytes.size() & 1u) != 0) Throw("PICA indexed draw has a partial index");
    if (source.geometry != nullptr) {
        if (!source.geometry->indexed) Throw("PICA OpenGL prepared index data is invalid");
        // Prepared vertices and indices share one buffer, so the buffer the attributes read from
        // is bound for the indices too.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, source.buffer);
        glDrawElementsBaseVertex(
            mode, static_cast<GLsizei>(source.geometry->elementCount), GL_UNSIGNED_SHORT,
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(source.geometry->indexOffset)), draw.base_vertex);
        return;
    }
    const std::uint64_t length = draw.index_bytes.size();
    // Twelve bytes hold 6 indices of 16 bits or 12 indices of 8 bits.
    const std::uint64_t count = length >> (draw.indices_are_16_bit ? 1 : 0);
    // Keeps the count within the signed 32-bit range that GL accepts.
    if (count >= (std::uint64_t{1} << 31)) Throw("PICA OpenGL streaming index data is too large");
    // The index buffer binding is recorded in the bound vertex array, so state.vertexArray must be
    // bound by now.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, state.streamingIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(length), draw.index_bytes.data(), GL_STREAM_DRAW);
    ++state.streamingUploads;
    state.streamingUploadBytes += length;
    // The null pointer is offset 0 in the streaming buffer. GL adds base_vertex to each index
    // before fetching, so the guest's indices are uploaded as they are.
    glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count),
                             draw.indices_are_16_bit ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, nullptr, draw.base_vertex);
}

}  // namespace

std::uint32_t ToPicaGlBlendFactor(std::uint8_t factor) {
    if (factor >= kBlendFactors.size()) Throw("invalid PICA blend factor");
    return kBlendFactors[factor];
}

// Runs one draw from start to finish: checks, schedule, program, target, pending fills, uniforms,
// vertex input, textures, output state and the draw call. Standard exceptions from the helpers
// become a false return with their text in error. Programs and targets created before a failure
// stay cached for later draws.
bool GfxRenderingAPIOGL::SubmitPicaDraw(const Renderer3ds::PicaDrawView& draw, std::string* error) {
    try {
        // Everything checked in this block is refused before the schedule sees the draw, so such a
        // draw is not counted as consumed. The null test also protects the dereference that
        // follows.
        if (mNativePica == nullptr || draw.vertex_source.empty() || draw.fragment_source.empty() ||
            draw.vertex_count == 0 || draw.vertex_bindings.empty() || draw.vertex_attributes.empty()) {
            Throw("PICA OpenGL draw is incomplete");
        }
        if (draw.fragment_operation_mode != 0 && draw.fragment_operation_mode != 3) {
            Throw("PICA fragment operation is unsupported");
        }
        // Mode 1 is refused with its own message because a GL scissor can only keep the inside of
        // a rectangle, not the outside.
        if (draw.scissor_mode == 1) Throw("PICA exclude scissor requires shader emulation");
        if (draw.scissor_mode != 0 && draw.scissor_mode != 3) Throw("invalid PICA scissor mode");
        if (draw.width == 0 || draw.height == 0) Throw("PICA framebuffer has zero extent");
    } catch (const std::exception& failure) {
        InvalidateLegacyStateAfterPica();
        if (error != nullptr) *error = failure.what();
        return false;
    }

    NativePicaState& state = *mNativePica;
    // Draws are matched only while a valid composition schedule is present; otherwise they run
    // without this check.
    if (state.schedule.Valid()) {
        Renderer3ds::PicaCompositionDrawReference reference;
        reference.submission_id = draw.submission_id;
        reference.target_namespace = draw.target_namespace;
        reference.color_physical_address = draw.color_physical_address;
        reference.depth_physical_address = draw.depth_physical_address;
        reference.width = draw.width;
        reference.height = draw.height;
        reference.color_format = draw.color_format;
        reference.depth_format = draw.depth_format;
        reference.composition_domain = draw.composition_domain;
        reference.composition_layer = draw.composition_layer;
        reference.composition_provenance = draw.composition_provenance;
        reference.composition_source_pc = draw.composition_source_pc;
        reference.composition_native_value = draw.composition_native_value;
        reference.native_projected_shadow = draw.native_projected_shadow;
        reference.native_actor_geometry = draw.native_actor_geometry;
        reference.native_actor_identity = draw.native_actor_identity;
        reference.isolated_lighting = draw.isolated_lighting;
        reference.temporal_owner = draw.temporal_owner;
        reference.temporal_instance = draw.temporal_instance;
        reference.temporal_part = draw.temporal_part;
        reference.temporal_slot = draw.temporal_slot;
        reference.temporal_lifetime = draw.temporal_lifetime;
        reference.static_shadow_actor = draw.static_shadow_actor;
        // No GL state has changed yet, so a mismatch can return directly. Once consumed, the draw
        // remains consumed even if a later step fails.
        if (!state.schedule.ConsumeDraw(reference, error)) return false;
    }

    try {
        // A supplied identity serves as the cache key directly, which spares hashing the full
        // source on each draw.
        const Renderer3ds::PicaShaderSourceIdentity vertexIdentity =
            Supplied(draw.vertex_source_identity) ? draw.vertex_source_identity : Identify(draw.vertex_source);
        const Renderer3ds::PicaShaderSourceIdentity fragmentIdentity =
            Supplied(draw.fragment_source_identity) ? draw.fragment_source_identity : Identify(draw.fragment_source);
        const PicaGlShaderKey programKey{ToKey(vertexIdentity), ToKey(fragmentIdentity)};
        auto program = state.programs.find(programKey);
        if (program == state.programs.end()) {
            // The supplied identity is compared with the real source only when the program is not
            // cached yet. The hashing cost therefore falls on the first use, and a wrong identity
            // cannot file a new program under another source's key.
            if (Supplied(draw.vertex_source_identity) && !(Identify(draw.vertex_source) == vertexIdentity)) {
                Throw("PICA vertex source identity mismatch");
            }
            if (Supplied(draw.fragment_source_identity) && !(Identify(draw.fragment_source) == fragmentIdentity)) {
                Throw("PICA fragment source identity mismatch");
            }
            const GLuint built = BuildProgram(draw.vertex_source, draw.fragment_source);
            // Stored only after a successful build, so a failed pair leaves no entry and is tried
            // again by the next draw that uses it.
            program = state.programs.emplace(programKey, PicaGlProgram{built}).first;
        }

        // The fields follow the declaration order of PicaGlTargetKey. Size and formats are part of
        // the key, so the same colour address drawn at 240 by 400 and at 240 by 320 gets two
        // separate targets.
        const PicaGlTargetKey targetKey{draw.target_namespace,
                                        draw.color_physical_address,
                                        draw.depth_physical_address,
                                        draw.width,
                                        draw.height,
                                        draw.color_format,
                                        draw.depth_format};
        auto target = state.targets.find(targetKey);
        if (target == state.targets.end()) {
            PicaGlTarget created;
            try {
                CreateTarget(created, draw.width, draw.height);
            } catch (...) {
                // The record is not in the map yet, so nothing else would release the objects made
                // before the failure.
                DeleteTarget(created);
                throw;
            }
            target = state.targets.emplace(targetKey, created).first;
        }
        // The counter is raised before it is stored, so the first draw gets 1 and a higher value
        // means a more recent draw.
        target->second.lastDrawn = ++state.drawSequence;
        // Fills queued before this draw must reach the target first; applied later, they would
        // wipe out what the draw produces.
        ApplyPendingPicaFills(state, targetKey, target->second);

        // Bound after target creation and the fills, since creating a target changes the
        // framebuffer binding.
        glBindFramebuffer(GL_FRAMEBUFFER, target->second.framebuffer);
        const GLenum attachment = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &attachment);
        glBindVertexArray(state.vertexArray);
        glUseProgram(program->second.program);

        glBindBuffer(GL_UNIFORM_BUFFER, state.vertexUniformBuffer);
        // New storage is specified on each draw, so GL can keep the old contents for work still
        // using them and need not wait.
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(draw.vertex_uniform_bytes.size()),
                     draw.vertex_uniform_bytes.data(), GL_STREAM_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, state.vertexUniformBuffer);
        glBindBuffer(GL_UNIFORM_BUFFER, state.fragmentUniformBuffer);
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(draw.fragment_uniform_bytes.size()),
                     draw.fragment_uniform_bytes.data(), GL_STREAM_DRAW);
        // The vertex block sits at binding point 0 and the fragment block at 4; the translated
        // shaders must declare the same numbers.
        glBindBufferBase(GL_UNIFORM_BUFFER, 4, state.fragmentUniformBuffer);
        // Both uploads are counted for each draw, including one with no bytes.
        state.uniformUploads += 2;
        state.uniformUploadBytes += draw.vertex_uniform_bytes.size() + draw.fragment_uniform_bytes.size();

        // Needs the vertex array bound above, because the attribute pointers are recorded in it.
        // The result tells IssueDraw where the indices lie.
        const PicaGlGeometrySource source = SetUpPicaGlVertexInput(state, draw, mFrameCounter);
        BindPicaGlTextures(state, draw, mFrameCounter);
        // The target's shadow texture is offered to the shader at image unit 5 for reading and
        // writing. The format named here has to match the R32UI storage made in CreateTarget.
        glBindImageTexture(5, target->second.shadowTexture, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
        // Comes after target creation, which alters the scissor test and the write masks, so the
        // draw's own values are the ones in force.
        ApplyOutputState(draw);
        IssueDraw(state, draw, source);
        if (draw.fragment_operation_mode == 3) {
            // GL does not order shader image writes with later reads by itself. Without the
            // barrier, a following draw that samples the shadow texture or loads it as an image
            // could see old values.
            glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        }
    } catch (const std::exception& failure) {
        // The failure may come after bindings and state were changed, so this path ends with the
        // same invalidation as a successful draw.
        InvalidateLegacyStateAfterPica();
        if (error != nullptr) *error = failure.what();
        return false;
    }
    InvalidateLegacyStateAfterPica();
    return true;
}

}  // namespace Fast
