#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fast/spirv/spirv_stage.h"

namespace Fast::Renderer {

struct SpirvCacheStats {
    std::uint64_t requests = 0;
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::uint64_t rejected = 0;
    std::uint64_t compiled = 0;
    std::uint64_t compileFailed = 0;
    std::uint64_t writes = 0;
    std::uint64_t writeFailed = 0;
    std::uint64_t compileNanoseconds = 0;
    std::uint64_t readNanoseconds = 0;
    std::uint64_t writeNanoseconds = 0;
};

// SPIR-V compiled at run time, one file per (compiler identity, stage, exact source), so a program
// compiled once is read back at later starts. The cache never compiles itself: the caller hands in
// the compile step. Safe to use from several threads; counters and the last error share one mutex.
class SpirvCache {
public:
    using CompileFunction = std::function<std::vector<std::uint32_t>()>;

    static constexpr std::uint64_t kMaxFileBytes = 16u * 1024u * 1024u;
    static constexpr std::uint64_t kHeaderBytes = 40;
    static constexpr std::uint64_t kMaxPayloadBytes = kMaxFileBytes - kHeaderBytes;

    // An empty directory or identity disables the disk: every request then compiles.
    void Configure(std::filesystem::path directory, std::string compilerIdentity);

    std::filesystem::path EntryPath(std::string_view source, SpirvStage stage) const;
    bool Load(const std::filesystem::path& entry, std::string_view source, SpirvStage stage,
              std::vector<std::uint32_t>& out);
    bool Store(const std::filesystem::path& entry, std::string_view source, SpirvStage stage,
               const std::vector<std::uint32_t>& words);

    // Words from disk when a valid entry exists, else compile's (checked, then stored). Rethrows what
    // compile throws, and "compiler returned malformed SPIR-V" for words that are no module.
    std::vector<std::uint32_t> Resolve(std::string_view source, SpirvStage stage, const CompileFunction& compile);

    SpirvCacheStats Stats() const;
    std::string LastError() const;
    bool Enabled() const { return !root_.empty() && !identity_.empty(); }
    const std::filesystem::path& Root() const { return root_; }

private:
    void Count(std::uint64_t SpirvCacheStats::*counter, std::uint64_t amount = 1);
    bool Reject();

    std::filesystem::path root_;
    std::string identity_;
    std::string lastError_;
    mutable std::mutex mutex_;
    SpirvCacheStats stats_;
};

}  // namespace Fast::Renderer
