/*
 * Keeps the shader program records, keyed by shader id, and switches GL between them. Two pointers
 * carry the state: mCurrentProgram is the program that uniform setters write to, and
 * mAttributeOwner is the one whose vertex layout is enabled. Loading sets both, while unloading
 * clears only the owner, so the next load specifies the layout again. Records are held by
 * unique_ptr, so their addresses stay stable until the cache is cleared.
 */
#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "fast/backends/opengl/ogl_gl.h"
#include "fast/backends/opengl/ogl_shader_program.h"

namespace Fast {

// The order must match ShaderProgram::Uniform, because a location is stored under the same index
// as its name.
const char* const kShaderProgramUniformNames[ShaderProgram::kUniformCount] = {
    "frame_count",
    "noise_scale",
    "prim_depth",
    "texture_width",
    "texture_height",
    "texture_filtering",
    "tavro_shadow2d_texture_bias",
    "tavro_shadow2d_orthographic",
    "tavro_shadow2d_invert",
    "tavro_pica_fog_lut",
    "tavro_pica_fog_flip",
    "tavro_pica_alpha_test_enabled",
    "tavro_pica_alpha_test_func",
    "tavro_pica_alpha_test_ref",
    "uTavroModelViewProjection",
};

void ReadShaderProgramUniformLocations(ShaderProgram& record) {
    for (std::size_t i = 0; i < ShaderProgram::kUniformCount; ++i) {
        // A name that is not an active uniform of the program gives -1, which GL ignores in
        // glUniform calls.
        record.uniformLocations[i] = glGetUniformLocation(record.program, kShaderProgramUniformNames[i]);
    }
}

void GfxRenderingAPIOGL::LoadShader(ShaderProgram* program) {
    if (program == nullptr) return;
    mCurrentProgram = program;
    // The program and its layout are set only when the owner changes. The two uniforms below are
    // sent on every load, since their values can change while the program stays the same.
    if (program != mAttributeOwner) {
        glUseProgram(program->program);
        SpecifyAttributes(*program);
        mAttributeOwner = program;
    }
    glUniform1i(program->uniformLocations[ShaderProgram::kFrameCount], static_cast<GLint>(mFrameCounter));
    glUniform1f(program->uniformLocations[ShaderProgram::kNoiseScale], mNoiseScale);
}

void GfxRenderingAPIOGL::UnloadShader(ShaderProgram* program) {
    if (program == nullptr || program != mAttributeOwner) return;
    DisableAttributes(*program);
    mAttributeOwner = nullptr;
}

// The records go, so nothing may keep pointing at them; their GL programs go with them.
void GfxRenderingAPIOGL::ClearShaderCache() {
    // The layout is disabled before the map is cleared, because DisableAttributes is given the
    // record itself.
    if (mAttributeOwner != nullptr) DisableAttributes(*mAttributeOwner);
    if (mCurrentProgram != nullptr || mAttributeOwner != nullptr) glUseProgram(0);
    mCurrentProgram = nullptr;
    mAttributeOwner = nullptr;
    for (auto& [key, program] : mPrograms) glDeleteProgram(program->program);
    mPrograms.clear();
}

ShaderProgram* GfxRenderingAPIOGL::LookupShader(std::uint64_t shaderId0, std::uint64_t shaderId1) {
    // Only the low 32 bits of the second id are part of the key, so 5 and 0x100000005 find the
    // same record. Installing narrows it the same way.
    const auto found = mPrograms.find({shaderId0, static_cast<std::uint32_t>(shaderId1)});
    return found != mPrograms.end() ? found->second.get() : nullptr;
}

void GfxRenderingAPIOGL::ShaderGetInfo(ShaderProgram* program, std::uint8_t* inputCount, bool usedTextures[2]) {
    if (program == nullptr) {
        if (inputCount != nullptr) *inputCount = 0;
        if (usedTextures != nullptr) usedTextures[0] = usedTextures[1] = false;
        return;
    }
    if (inputCount != nullptr) *inputCount = program->inputCount;
    if (usedTextures != nullptr) {
        usedTextures[0] = program->usedTextures[0];
        usedTextures[1] = program->usedTextures[1];
    }
}

ShaderProgram* GfxRenderingAPIOGL::InstallLinkedProgramForTesting(std::uint64_t shaderId0, std::uint64_t shaderId1,
                                                                  std::uint32_t glProgram, std::uint8_t inputCount,
                                                                  bool usesTexture0, bool usesTexture1,
                                                                  std::span<const ProgramAttribute> attributes) {
    std::unique_ptr<ShaderProgram>& slot = mPrograms[{shaderId0, static_cast<std::uint32_t>(shaderId1)}];
    if (slot == nullptr) slot = std::make_unique<ShaderProgram>();
    ShaderProgram& record = *slot;
    record = ShaderProgram{};
    record.program = glProgram;
    record.inputCount = inputCount;
    record.usedTextures[0] = usesTexture0;
    record.usedTextures[1] = usesTexture1;
    for (const ProgramAttribute& attribute : attributes) {
        // Attributes beyond the sixteenth are dropped and add nothing to floatsPerVertex. Sizes 4,
        // 2 and 3 give 9 floats per vertex.
        if (record.attributeCount == ShaderProgram::kMaxAttributes) break;
        record.attributeLocations[record.attributeCount] = glGetAttribLocation(glProgram, attribute.name);
        record.attributeSizes[record.attributeCount] = attribute.size;
        record.floatsPerVertex = static_cast<std::uint8_t>(record.floatsPerVertex + attribute.size);
        ++record.attributeCount;
    }
    ReadShaderProgramUniformLocations(record);
    // An overwritten record may be the one whose layout is enabled.
    if (mAttributeOwner == &record) mAttributeOwner = nullptr;
    // This record is not the owner at this point, so the load takes the full path and specifies
    // the new layout.
    LoadShader(&record);
    return &record;
}

}  // namespace Fast
