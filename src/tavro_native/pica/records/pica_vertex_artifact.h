#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// One of the title's precompiled vertex programs: the identity of its source text and its SPIR-V.
// The words live as long as the table that lists the artifact.
struct PicaVertexArtifact {
    std::uint64_t source_hash_a = 0;
    std::uint64_t source_hash_b = 0;
    std::uint64_t source_length = 0;  // bytes of the source text
    const std::uint32_t* spirv_words = nullptr;
    std::uint64_t spirv_word_count = 0;
};

}  // namespace Fast::Renderer3ds
