/*
 * Turns a pair of combiner ids into a linked GL program and the cached record that drawing uses.
 * The ids are decoded into features, from which come the attribute layout, both shader texts and
 * the sampler units; the texts are compiled and linked, and the record is then filled from the
 * linked program. Everything that can be refused by the layout check, a template, the compiler or
 * the linker happens before the cache is touched, so such a failure leaves an existing record as
 * it was.
 */
#include <cstdio>
#include <stdexcept>
#include <string>

#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "fast/backends/opengl/ogl_combiner_shader_builder.h"
#include "fast/backends/opengl/ogl_gl.h"
#include "fast/backends/opengl/ogl_shader_program.h"
#include "fast/interpreter/cc_features.h"

namespace Fast {

namespace {

// The log is cut to what fits in 1024 bytes with its terminator; GL returns the length without
// that terminator.
std::string ShaderLog(GLuint shader) {
    char log[1024] = {};
    GLsizei length = 0;
    glGetShaderInfoLog(shader, sizeof(log), &length, log);
    return std::string(log, static_cast<std::size_t>(length));
}

// A compiled shader of `type`, or std::runtime_error with its log (also written to standard error).
GLuint CompileStage(GLenum type, const std::string& text) {
    const GLuint shader = glCreateShader(type);
    const GLchar* source = text.c_str();
    const auto length = static_cast<GLint>(text.size());
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        // The log belongs to the shader object, so it is read before the object is deleted.
        const std::string log = ShaderLog(shader);
        glDeleteShader(shader);
        if (type == GL_FRAGMENT_SHADER) {
            std::fprintf(stderr, "Fragment shader compilation failed\n");
            std::fprintf(stderr, "%s\n", log.c_str());
            throw std::runtime_error("Fragment shader compilation failed\n" + log);
        }
        std::fprintf(stderr, "%s\n", log.c_str());
        throw std::runtime_error(log);
    }
    return shader;
}

// Owns both shader objects for its whole run: they are released on success, on a link failure,
// and, for the vertex shader, when the fragment stage throws.
GLuint LinkProgram(const std::string& vertexText, const std::string& fragmentText) {
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexText);
    GLuint fragment = 0;
    try {
        fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentText);
    } catch (...) {
        glDeleteShader(vertex);
        throw;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // The program keeps what it linked; the shader objects are not needed again.
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        char log[1024] = {};
        GLsizei length = 0;
        glGetProgramInfoLog(program, sizeof(log), &length, log);
        glDeleteProgram(program);
        throw std::runtime_error("OpenGL combiner program link failed: " +
                                 std::string(log, static_cast<std::size_t>(length)));
    }
    return program;
}

}  // namespace

// Builds the program even when the id pair is already cached, replacing the old one inside the
// same record. Returns the record, loaded and with its sampler uniforms set.
ShaderProgram* GfxRenderingAPIOGL::CreateAndLoadNewShader(std::uint64_t shaderId0, std::uint64_t shaderId1) {
    CCFeatures features{};
    gfx_cc_get_features(shaderId0, shaderId1, &features);
    // Checked before anything is built, so a refused layout leaves no GL objects behind.
    const std::vector<CombinerAttribute> layout = CombinerAttributeLayout(features);

    const std::string fragmentText = BuildFsShader(features, mSrgbMode, mTextureFilter == FilteringMode::ThreePoint);
    // Rendering the vertex text also leaves the vertex's float count in the global numFloats,
    // which is read further down; no other vertex template may be rendered in between.
    const std::string vertexText = BuildVsShader(features);
    const GLuint program = LinkProgram(vertexText, fragmentText);

    // The key holds only the low 32 bits of shaderId1, so a lookup has to narrow the id in the
    // same way.
    std::unique_ptr<ShaderProgram>& slot = mPrograms[{shaderId0, static_cast<std::uint32_t>(shaderId1)}];
    // An existing record is reused in place, so pointers handed out earlier, such as
    // mCurrentProgram, stay valid.
    if (slot == nullptr) slot = std::make_unique<ShaderProgram>();
    ShaderProgram& record = *slot;
    // A rebuilt record may own the enabled layout: its old layout goes, so LoadShader binds the new one.
    if (mAttributeOwner == &record) {
        DisableAttributes(record);
        mAttributeOwner = nullptr;
    }
    if (record.program != 0) glDeleteProgram(record.program);
    record = ShaderProgram{};
    record.program = program;
    record.inputCount = static_cast<std::uint8_t>(features.num_inputs);
    for (int t = 0; t < 2; ++t) {
        record.usedTextures[t] = features.used_textures[t];
        record.usedMasks[t] = features.used_masks[t];
        record.usedBlend[t] = features.used_blend[t];
    }
    record.floatsPerVertex = static_cast<std::uint8_t>(numFloats);
    for (const CombinerAttribute& attribute : layout) {
        // GL returns -1 for an attribute the linker dropped. Its size is recorded all the same,
        // because its floats still take up room in each vertex and later offsets depend on them.
        record.attributeLocations[record.attributeCount] = glGetAttribLocation(program, attribute.name.c_str());
        record.attributeSizes[record.attributeCount] = attribute.size;
        ++record.attributeCount;
    }
    ReadShaderProgramUniformLocations(record);

    // glUniform1i acts on the program in use, so the record is loaded before its samplers are
    // assigned. A location of -1 is ignored by GL.
    LoadShader(&record);
    for (const CombinerSampler& sampler : CombinerSamplerUnits(features)) {
        glUniform1i(glGetUniformLocation(program, sampler.name), sampler.unit);
    }
    return &record;
}

}  // namespace Fast
