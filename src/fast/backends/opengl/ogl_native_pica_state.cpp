/*
 * Creates, replaces and destroys the GL objects shared by native PICA draws and the scanout, and
 * answers the schedule, completion and statistics calls that use the same record. InitNativePica
 * builds one NativePicaState behind mNativePica, and the other methods work on it, with a null
 * pointer meaning not initialized. Init starts with ShutdownNativePica and ResetPicaState goes
 * through Init, so either one replaces the old record whole. A composition sequence is published
 * before the draws it covers, and the next is refused until those draws are consumed. Creating and
 * deleting objects needs the GL context current on the calling thread.
 */
#include "fast/backends/opengl/ogl_native_pica_state.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "fast/backends/opengl/ogl_gl.h"

namespace Fast {

namespace {

constexpr const char* kNotInitialized = "PICA OpenGL backend is not initialized";

// Always returns false, so a caller can report and leave in one statement; a null error pointer
// only drops the text.
bool Fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace

// One oversized triangle built from gl_VertexID, so a draw of three vertices needs no vertex
// buffer. The corners give pica_uv values of (0,0), (2,0) and (0,2); clipping leaves exactly the 0
// to 1 square over the viewport.
const char* const kScanoutVertex = R"(#version 430
out vec2 pica_uv;
void main() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    vec2 position = corners[gl_VertexID];
    gl_Position = vec4(position, 0.0, 1.0);
    pica_uv = position * 0.5 + 0.5;
}
)";

const char* const kScanoutFragment = R"(#version 430
layout(binding = 0) uniform sampler2D pica_scanout;
uniform int pica_flip_y;
in vec2 pica_uv;
layout(location = 0) out vec4 pica_color;
void main() {
    // Display images keep the console's portrait layout: swapping the coordinates turns them to
    // landscape, and the swap already allows for OpenGL's framebuffer origin being at the bottom.
    vec2 uv = vec2(pica_uv.y, pica_uv.x);
    if (pica_flip_y != 0) uv.y = 1.0 - uv.y;
    pica_color = texture(pica_scanout, uv);
}
)";

GfxRenderingAPIOGL::NativePicaState::NativePicaState() {
    geometryBuffers.max_load_factor(1.0f);
    // Set here because the header does not include the GL names; the member's own default is 0.
    for (PicaGlAttributeBinding& binding : attributeBindings) binding.componentType = GL_FLOAT;
}

// The caller owns the returned shader. On failure the shader is deleted before the throw, so
// nothing is left to release.
std::uint32_t CompilePicaGlShader(std::uint32_t stage, std::string_view source) {
    const GLuint shader = glCreateShader(stage);
    const GLchar* text = source.data();
    // The length is passed explicitly because a string_view need not end in a null character.
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1) return shader;
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    // GL counts the terminating null in the log length, so the buffer has room for it and the loop
    // below strips it from the message.
    std::string log(static_cast<std::size_t>(logLength > 0 ? logLength : 0), '\0');
    if (logLength > 0) glGetShaderInfoLog(shader, logLength, nullptr, log.data());
    while (!log.empty() && log.back() == '\0') log.pop_back();
    glDeleteShader(shader);
    throw std::runtime_error(std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                             " PICA OpenGL shader failed: " + log);
}

// Throws when the scanout program cannot be built, and then leaves mNativePica null. Cached
// programs, targets, textures, pending completions and the schedule of an earlier record do not
// survive the call.
void GfxRenderingAPIOGL::InitNativePica() {
    ShutdownNativePica();
    mNativePica = std::make_unique<NativePicaState>();
    NativePicaState& state = *mNativePica;
    // The setting lives on the API object as well, so a choice made before Init or before a reset
    // carries over to the new record.
    state.geometryCacheEnabled = mNativeGeometryCacheEnabled;

    glGenVertexArrays(1, &state.vertexArray);
    glGenBuffers(static_cast<GLsizei>(state.streamingVertexBuffers.size()), state.streamingVertexBuffers.data());
    glGenBuffers(1, &state.streamingIndexBuffer);
    glGenBuffers(1, &state.vertexUniformBuffer);
    glGenBuffers(1, &state.fragmentUniformBuffer);

    const std::uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    glGenTextures(1, &state.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, state.whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps, and with only level 0 uploaded the texture
    // would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const std::uint32_t emptyShadow = 0xFFFFFFFFu;
    glGenTextures(1, &state.emptyShadowTexture);
    glBindTexture(GL_TEXTURE_2D, state.emptyShadowTexture);
    // An integer format must be read through an integer sampler and is incomplete with linear
    // filters, so NEAREST is required here and not just a preference.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, 1, 1, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &emptyShadow);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    GLuint vertex = 0;
    GLuint fragment = 0;
    try {
        vertex = CompilePicaGlShader(GL_VERTEX_SHADER, kScanoutVertex);
        fragment = CompilePicaGlShader(GL_FRAGMENT_SHADER,
                                       mScanoutFragmentOverride ? *mScanoutFragmentOverride : kScanoutFragment);
        state.scanoutProgram = glCreateProgram();
        glAttachShader(state.scanoutProgram, vertex);
        glAttachShader(state.scanoutProgram, fragment);
        glLinkProgram(state.scanoutProgram);
        GLint linked = 0;
        glGetProgramiv(state.scanoutProgram, GL_LINK_STATUS, &linked);
        if (linked != 1) throw std::runtime_error("PICA OpenGL scanout program failed to link");
        glUseProgram(state.scanoutProgram);
        // The location is -1 when the linked program has no active uniform of that name, which an
        // override fragment shader may cause.
        if (const GLint sampler = glGetUniformLocation(state.scanoutProgram, "pica_scanout"); sampler >= 0) {
            glUniform1i(sampler, 0);
        }
        state.flipUniformLocation = glGetUniformLocation(state.scanoutProgram, "pica_flip_y");
    } catch (...) {
        // The shaders are local names the record does not know, so they are released here;
        // ShutdownNativePica deletes the program and everything generated above.
        if (vertex != 0) glDeleteShader(vertex);
        if (fragment != 0) glDeleteShader(fragment);
        ShutdownNativePica();
        InvalidateLegacyStateAfterPica();
        throw;
    }
    // The linked program keeps what it needs: attached shaders are only marked for deletion and go
    // away with it.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    InvalidateLegacyStateAfterPica();
}

// Can be called repeatedly, since a null record returns at once. GL ignores the name 0 in these
// delete calls, so objects that were never created need no test.
void GfxRenderingAPIOGL::ShutdownNativePica() {
    if (mNativePica == nullptr) return;
    NativePicaState& state = *mNativePica;
    for (auto& [key, program] : state.programs) glDeleteProgram(program.program);
    for (auto& [key, target] : state.targets) {
        glDeleteFramebuffers(1, &target.framebuffer);
        glDeleteFramebuffers(1, &target.shadowFramebuffer);
        glDeleteTextures(1, &target.colorTexture);
        glDeleteTextures(1, &target.shadowTexture);
        glDeleteRenderbuffers(1, &target.depthStencilRenderbuffer);
    }
    for (auto& [key, texture] : state.textures) glDeleteTextures(1, &texture.texture);
    for (auto& [key, texture] : state.lightingLuts) glDeleteTextures(1, &texture.texture);
    for (auto& [key, display] : state.displays) {
        glDeleteFramebuffers(1, &display.framebuffer);
        glDeleteTextures(1, &display.texture);
    }
    for (auto& [key, buffer] : state.geometryBuffers) {
        if (buffer.buffer != 0) glDeleteBuffers(1, &buffer.buffer);
    }
    if (state.scanoutProgram != 0) glDeleteProgram(state.scanoutProgram);
    glDeleteTextures(1, &state.whiteTexture);
    glDeleteTextures(1, &state.emptyShadowTexture);
    glDeleteBuffers(static_cast<GLsizei>(state.streamingVertexBuffers.size()), state.streamingVertexBuffers.data());
    glDeleteBuffers(1, &state.streamingIndexBuffer);
    glDeleteBuffers(1, &state.vertexUniformBuffer);
    glDeleteBuffers(1, &state.fragmentUniformBuffer);
    glDeleteVertexArrays(1, &state.vertexArray);
    // Comes last because the loops above read the GL names out of the record.
    mNativePica.reset();
}

// When rebuilding fails the old record is already gone, so later calls report the backend as not
// initialized until an Init succeeds.
bool GfxRenderingAPIOGL::ResetPicaState(std::string* error) {
    if (mNativePica == nullptr) return Fail(error, kNotInitialized);
    // Waits until submitted GL work has finished before the objects it used are deleted.
    glFinish();
    try {
        InitNativePica();
    } catch (const std::exception& failure) {
        return Fail(error, failure.what());
    }
    InvalidateLegacyStateAfterPica();
    return true;
}

bool GfxRenderingAPIOGL::PublishPicaCompositionSequence(const Renderer3ds::PicaCompositionSequenceView& sequence,
                                                        std::string* error) {
    if (mNativePica == nullptr) return Fail(error, kNotInitialized);
    Renderer3ds::PicaCompositionSchedule& current = mNativePica->schedule;
    if (current.Valid()) {
        const auto counts = current.Stats();
        // With 12 draws published and 11 consumed the new sequence is refused, and the old one
        // stays in place.
        if (counts.published_draw_count != counts.consumed_draw_count) {
            return Fail(error, "previous PICA composition sequence was not consumed");
        }
        // Only the directly preceding sequence is compared; older identities are not remembered.
        if (current.SequenceId() == sequence.sequence_id) return Fail(error, "PICA composition identity was reused");
    }
    Renderer3ds::PicaCompositionSchedule fresh;
    // Compiling into a separate object keeps the current schedule unchanged when the new sequence
    // is rejected.
    if (!fresh.Compile(sequence, error)) return false;
    current = std::move(fresh);
    return true;
}

bool GfxRenderingAPIOGL::QueuePicaCompletion(std::uint64_t completion, std::string* error) {
    // Zero is reserved as an invalid identity.
    if (mNativePica == nullptr || completion == 0) return Fail(error, "PICA completion identity is invalid");
    // OpenGL work has run by the time it is queued, so the completion is complete at once.
    mNativePica->completions.push_back(completion);
    return true;
}

// Hands over the queued identities in the order they were queued and leaves the queue empty, so
// each is reported once.
std::vector<std::uint64_t> GfxRenderingAPIOGL::TakePicaCompletions() {
    if (mNativePica == nullptr) return {};
    std::vector<std::uint64_t> taken = std::move(mNativePica->completions);
    // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly.
    mNativePica->completions.clear();
    return taken;
}

// Without a record the default-constructed statistics are returned. Registry figures change names
// on the way: cacheBuilds are reported as misses and rebuilds as updates.
NativePicaBackendStats GfxRenderingAPIOGL::GetNativePicaBackendStats() const {
    NativePicaBackendStats stats;
    if (mNativePica == nullptr) return stats;
    const NativePicaState& state = *mNativePica;
    const Tavro::PicaGeometryRegistryStats registry = state.geometryRegistry.Stats();
    stats.stats_available = true;
    stats.geometry_cache_enabled = state.geometryCacheEnabled;
    stats.geometry_registry_hits = registry.hits;
    stats.geometry_registry_misses = registry.cacheBuilds;
    stats.geometry_registry_updates = registry.rebuilds;
    stats.geometry_registry_evictions = registry.evictions;
    stats.geometry_registry_entries = registry.entries;
    stats.persistent_draws = state.persistentDraws;
    stats.streaming_draws = state.streamingDraws;
    stats.persistent_uploads = state.persistentUploads;
    stats.persistent_upload_bytes = state.persistentUploadBytes;
    stats.streaming_uploads = state.streamingUploads;
    stats.streaming_upload_bytes = state.streamingUploadBytes;
    stats.uniform_uploads = state.uniformUploads;
    stats.uniform_upload_bytes = state.uniformUploadBytes;
    return stats;
}

// Writes both copies: the one on the API object for the next Init and the one in the live record
// for the following draws.
void GfxRenderingAPIOGL::SetNativePicaGeometryCacheEnabled(bool enabled) {
    mNativeGeometryCacheEnabled = enabled;
    if (mNativePica != nullptr) mNativePica->geometryCacheEnabled = enabled;
}

}  // namespace Fast
