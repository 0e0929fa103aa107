/*
 * Keeps compiled SPIR-V on disk, one file per combination of compiler identity, stage and source
 * text. Resolve derives the file's path and tries Load; failing that, it runs the caller's compile
 * function and passes the words to Store. Load accepts a file only if header, checksum, identity,
 * source text and word structure all agree with the request. The mutex covers the counters and the
 * last error, and is not held during file work or compilation.
 */
#include "fast/spirv/spirv_cache.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <stdexcept>
#include <system_error>

#include "fast/cache_file_writer.h"
#include "fast/spirv/spirv_words.h"
#include "fast/spirv/spirv_hex.h"

namespace Fast::Renderer {
namespace {

constexpr std::array<char, 4> kCacheMagic{'S', 'P', 'V', '2'};
constexpr std::uint32_t kFormatVersion = 2;
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

using Clock = std::chrono::steady_clock;

std::uint64_t Nanoseconds(Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

// Takes the running hash so that pieces can be chained: hashing the key and then the source equals
// hashing their concatenation. The cast keeps bytes above 127 from sign-extending into the high
// bits where char is signed.
std::uint64_t Fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= kFnvPrime;
    }
    return hash;
}

std::uint64_t Fnv1a(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = kFnvOffsetBasis;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= kFnvPrime;
    }
    return hash;
}

// Shifts fix the byte order whatever the host uses, so version 2 is stored as 02 00 00 00.
template <typename T>
void PutLittleEndian(std::uint8_t* out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <typename T>
T GetLittleEndian(const std::uint8_t* in) {
    T value = 0;
    // The cast must come before the shift: a byte promoted only to int could not be shifted by 32
    // or more, as a 64-bit field needs.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(in[i]) << (8 * i);
    return value;
}

// The fields that vary between entries. Magic and version are constants, written by EncodeHeader
// and compared directly in Load.
struct Header {
    std::uint32_t stage = 0;
    std::uint32_t identityLength = 0;
    std::uint32_t sourceLength = 0;
    std::uint32_t wordCount = 0;
    std::uint64_t payloadSize = 0;
    std::uint64_t checksum = 0;
};

// Load reads the same offsets, so both must change together, along with kFormatVersion, which
// makes Load reject files of the old layout. The 4-byte fields run up to offset 24, followed by
// two 8-byte fields that end at 40.
std::array<std::uint8_t, SpirvCache::kHeaderBytes> EncodeHeader(const Header& header) {
    std::array<std::uint8_t, SpirvCache::kHeaderBytes> bytes{};
    std::memcpy(bytes.data(), kCacheMagic.data(), kCacheMagic.size());
    PutLittleEndian(bytes.data() + 4, kFormatVersion);
    PutLittleEndian(bytes.data() + 8, header.stage);
    PutLittleEndian(bytes.data() + 12, header.identityLength);
    PutLittleEndian(bytes.data() + 16, header.sourceLength);
    PutLittleEndian(bytes.data() + 20, header.wordCount);
    PutLittleEndian(bytes.data() + 24, header.payloadSize);
    PutLittleEndian(bytes.data() + 32, header.checksum);
    return bytes;
}

}  // namespace

void SpirvCache::Configure(std::filesystem::path directory, std::string compilerIdentity) {
    // An empty directory must leave root_ empty; appending the subdirectory would turn it into a
    // relative path. Resolve reads root_ and identity_ without the lock, so Configure must not
    // overlap with it.
    root_ = directory.empty() ? std::filesystem::path() : std::move(directory) / "spirv-v2";
    identity_ = std::move(compilerIdentity);
    std::lock_guard lock(mutex_);
    lastError_.clear();
    stats_ = {};
}

std::filesystem::path SpirvCache::EntryPath(std::string_view source, SpirvStage stage) const {
    const std::string key = identity_ + "/" + std::to_string(static_cast<std::uint32_t>(stage));
    // The two hashes differ in seed and in the order of key and source, so texts that collide in
    // one are unlikely to collide in the other. A collision in both gives a shared path, which
    // Load detects by comparing the full texts.
    const std::uint64_t h1 = Fnv1a(Fnv1a(kFnvOffsetBasis, key), source);
    const std::uint64_t h2 = Fnv1a(Fnv1a(kFnvPrime, source), key);
    return root_ / (SpirvHex(h1) + "_" + SpirvHex(h2) + ".spvc");
}

bool SpirvCache::Load(const std::filesystem::path& entry, std::string_view source, SpirvStage stage,
                      std::vector<std::uint32_t>& out) {
    out.clear();
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(entry, code);
    if (code) return false;  // most often no file: the caller counts the miss
    // The size limits are checked before the payload is allocated, so a huge file cannot cause a
    // huge buffer.
    if (size < kHeaderBytes || size > kMaxFileBytes) return Reject();

    std::ifstream stream(entry, std::ios::binary);
    std::array<std::uint8_t, kHeaderBytes> raw{};
    if (!stream.read(reinterpret_cast<char*>(raw.data()), raw.size())) return Reject();
    Header header;
    header.stage = GetLittleEndian<std::uint32_t>(raw.data() + 8);
    header.identityLength = GetLittleEndian<std::uint32_t>(raw.data() + 12);
    header.sourceLength = GetLittleEndian<std::uint32_t>(raw.data() + 16);
    header.wordCount = GetLittleEndian<std::uint32_t>(raw.data() + 20);
    header.payloadSize = GetLittleEndian<std::uint64_t>(raw.data() + 24);
    header.checksum = GetLittleEndian<std::uint64_t>(raw.data() + 32);
    // The payload size must match both the file and the sum of its parts, which keeps the offsets
    // used below inside the buffer. An identity of 40 bytes, a source of 100 and 5 words need 40 +
    // 20 + 100 = 160. Five words is the length of the SPIR-V module header, and the 64-bit
    // operands keep the sum from wrapping at 32 bits.
    const bool headerMatches =
        std::memcmp(raw.data(), kCacheMagic.data(), kCacheMagic.size()) == 0 &&
        GetLittleEndian<std::uint32_t>(raw.data() + 4) == kFormatVersion &&
        header.stage == static_cast<std::uint32_t>(stage) && header.identityLength == identity_.size() &&
        header.wordCount >= 5 && header.sourceLength == source.size() && header.payloadSize == size - kHeaderBytes &&
        header.payloadSize == std::uint64_t{header.identityLength} + 4ull * header.wordCount + header.sourceLength;
    if (!headerMatches) return Reject();

    std::vector<std::uint8_t> payload(header.payloadSize);
    if (!stream.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(payload.size()))) {
        return Reject();
    }
    if (stream.peek() != std::ifstream::traits_type::eof()) return Reject();  // the file grew meanwhile
    if (Fnv1a(payload) != header.checksum) return Reject();

    const auto* text = reinterpret_cast<const char*>(payload.data());
    // The file name is only a hash and the checksum only shows that the bytes are intact, so the
    // texts themselves decide whether this entry answers the request.
    if (std::string_view(text, identity_.size()) != identity_ ||
        std::string_view(text + identity_.size(), source.size()) != source) {
        return Reject();
    }
    std::vector<std::uint32_t> words(header.wordCount);
    const std::uint8_t* wordBytes = payload.data() + identity_.size() + source.size();
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = GetLittleEndian<std::uint32_t>(wordBytes + 4 * i);
    if (!IsStructurallyValidSpirv(words)) return Reject();
    // Filled only after the last check, so out stays empty whenever Load returns false.
    out = std::move(words);
    return true;
}

bool SpirvCache::Store(const std::filesystem::path& entry, std::string_view source, SpirvStage stage,
                       const std::vector<std::uint32_t>& words) {
    const std::uint64_t payloadSize = identity_.size() + source.size() + 4ull * words.size();
    // Checked before the buffer is reserved. Resolve still returns the words; the entry just
    // counts as a failed write.
    if (payloadSize > kMaxPayloadBytes) {
        std::lock_guard lock(mutex_);
        lastError_ = "shader cache entry exceeds storage limit";
        return false;
    }
    std::vector<std::uint8_t> payload;
    payload.reserve(payloadSize);
    // The payload order is identity, source, words; Load finds the words by skipping the first two
    // lengths.
    payload.insert(payload.end(), identity_.begin(), identity_.end());
    payload.insert(payload.end(), source.begin(), source.end());
    for (const std::uint32_t word : words) {
        std::uint8_t bytes[4];
        PutLittleEndian(bytes, word);
        payload.insert(payload.end(), bytes, bytes + 4);
    }
    Header header;
    header.stage = static_cast<std::uint32_t>(stage);
    header.identityLength = static_cast<std::uint32_t>(identity_.size());
    header.sourceLength = static_cast<std::uint32_t>(source.size());
    header.wordCount = static_cast<std::uint32_t>(words.size());
    header.payloadSize = payloadSize;
    header.checksum = Fnv1a(payload);
    const auto headerBytes = EncodeHeader(header);

    std::string error;
    const bool written = WriteCacheFileAtomically(entry, headerBytes, payload, &error);
    // Locked only after the write, so other threads can update their counters while this one waits
    // for the disk.
    std::lock_guard lock(mutex_);
    lastError_ = std::move(error);
    return written;
}

std::vector<std::uint32_t> SpirvCache::Resolve(std::string_view source, SpirvStage stage,
                                               const CompileFunction& compile) {
    Count(&SpirvCacheStats::requests);
    const bool useDisk = Enabled();
    const std::filesystem::path entry = useDisk ? EntryPath(source, stage) : std::filesystem::path();

    const Clock::time_point readStart = Clock::now();
    std::vector<std::uint32_t> words;
    const bool loaded = useDisk && Load(entry, source, stage, words);
    Count(&SpirvCacheStats::readNanoseconds, Nanoseconds(readStart));
    if (loaded) {
        Count(&SpirvCacheStats::hits);
        return words;
    }

    // With the disk off, each request counts as a miss too, and a rejected file counts as both
    // rejected and missed before its path is written again. Nothing joins simultaneous requests,
    // so two threads may compile the same source.
    Count(&SpirvCacheStats::misses);
    Count(&SpirvCacheStats::compiled);
    const Clock::time_point compileStart = Clock::now();
    try {
        words = compile();
        // Thrown inside the try block, so malformed output is timed and counted like a failed
        // compilation and does not reach Store.
        if (!IsStructurallyValidSpirv(words)) throw std::runtime_error("compiler returned malformed SPIR-V");
    } catch (...) {
        Count(&SpirvCacheStats::compileNanoseconds, Nanoseconds(compileStart));
        Count(&SpirvCacheStats::compileFailed);
        throw;
    }
    Count(&SpirvCacheStats::compileNanoseconds, Nanoseconds(compileStart));

    if (useDisk) {
        const Clock::time_point writeStart = Clock::now();
        const bool stored = Store(entry, source, stage, words);
        Count(stored ? &SpirvCacheStats::writes : &SpirvCacheStats::writeFailed);
        Count(&SpirvCacheStats::writeNanoseconds, Nanoseconds(writeStart));
    }
    return words;
}

// Resolve counts in separate steps, so while a call is running the copy can show more requests
// than hits and misses together.
SpirvCacheStats SpirvCache::Stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

std::string SpirvCache::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

// Takes the counter as a pointer to member, so one function serves all of them. It locks mutex_
// itself and must not be called with that lock held.
void SpirvCache::Count(std::uint64_t SpirvCacheStats::*counter, std::uint64_t amount) {
    std::lock_guard lock(mutex_);
    stats_.*counter += amount;
}

bool SpirvCache::Reject() {
    Count(&SpirvCacheStats::rejected);
    return false;
}

}  // namespace Fast::Renderer
