#pragma once

#include <array>
#include <cstdint>

namespace Fast {

// The OpenGL backend's program record; the interface hands it around as an opaque pointer.
class ShaderProgram {
public:
    // Uniform slots, in the order the locations are kept.
    enum Uniform : std::uint8_t {
        kFrameCount,
        kNoiseScale,
        kPrimDepth,
        kTextureWidth,
        kTextureHeight,
        kTextureFiltering,
        kShadow2dTextureBias,
        kShadow2dOrthographic,
        kShadow2dInvert,
        kFogLut,
        kFogFlip,
        kAlphaTestEnabled,
        kAlphaTestFunc,
        kAlphaTestRef,
        kModelViewProjection,
        kUniformCount,
    };
    static constexpr std::size_t kMaxAttributes = 16;

    std::uint32_t program = 0;
    std::uint8_t inputCount = 0;
    bool usedTextures[2] = {false, false};
    bool usedMasks[2] = {false, false};
    bool usedBlend[2] = {false, false};
    std::uint8_t floatsPerVertex = 0;
    std::array<std::int32_t, kMaxAttributes> attributeLocations{};
    std::array<std::uint8_t, kMaxAttributes> attributeSizes{};
    std::uint8_t attributeCount = 0;
    std::array<std::int32_t, kUniformCount> uniformLocations{};
    std::uint64_t fogTableKey = 0;
    bool fogTableUploaded = false;
    bool fogFlip = false;  // last flip value sent with the table
};

// The uniform names, indexed by ShaderProgram::Uniform.
extern const char* const kShaderProgramUniformNames[ShaderProgram::kUniformCount];

// Reads the uniform locations of `record.program` into the record.
void ReadShaderProgramUniformLocations(ShaderProgram& record);

}  // namespace Fast
