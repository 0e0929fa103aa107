#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_stage.h"

namespace Fast::Tavro {

// Precompiled SPIR-V keyed by (stage, source identity), loaded from one "TVPSAOT" file. Immutable
// after Load: Find is safe from any thread without locks.
class PicaAotShaderPack {
public:
    struct Key {
        std::uint32_t stage = 0;
        std::uint64_t primaryHash = 0;
        std::uint64_t secondaryHash = 0;
        std::uint64_t sourceSize = 0;

        friend bool operator<(const Key& left, const Key& right) {
            return std::tie(left.stage, left.primaryHash, left.secondaryHash, left.sourceSize) <
                   std::tie(right.stage, right.primaryHash, right.secondaryHash, right.sourceSize);
        }
    };
    struct Range {
        std::size_t firstWord = 0;
        std::size_t wordCount = 0;
    };

    // Replaces whatever was loaded; on failure nothing stays loaded and `error` gets the reason.
    bool Load(const std::filesystem::path& path, std::string* error = nullptr);
    void Clear();

    // Views into the pack's words, valid until the next Load or Clear; empty when absent.
    std::span<const std::uint32_t> Find(PicaAotShaderStage stage, std::string_view source) const;
    std::span<const std::uint32_t> Find(PicaAotShaderStage stage, const PicaAotShaderSourceIdentity& identity) const;

    bool Loaded() const { return !entries_.empty(); }
    std::uint32_t DescriptorSchemaVersion() const { return descriptorSchemaVersion_; }
    std::size_t EntryCount() const { return entries_.size(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::uint32_t descriptorSchemaVersion_ = 0;
    std::vector<std::uint32_t> words_;
    std::map<Key, Range> entries_;
};

}  // namespace Fast::Tavro
