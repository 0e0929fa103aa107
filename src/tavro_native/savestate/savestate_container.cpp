#include "tavro_native/savestate/savestate_container.h"

#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/durable_replace.h"
#include "platform/process_memory.h"
#include "platform/spare_buffers.h"
#include "tavro_native/savestate/messagepack_bounds.h"
#include "tavro_native/savestate/messagepack_document.h"
#include "tavro_native/savestate/messagepack_member.h"
#include "tavro_native/savestate/savestate_detail.h"

namespace TavroNativeGame {

namespace {

using SavestateDetail::AppendLittleEndian;
using SavestateDetail::Fnv1a64;
using SavestateDetail::ReadLittleEndian;
using SavestateDetail::SetError;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) /
           1'000'000'000.0;
}

void Zero(NativeA32SavestateIoResult* io) {
    if (io != nullptr) *io = {};
}

// Removes the temporary file when a write fails after it was opened, so nothing is left beside the
// target.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!armed_) return;
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }
    void Keep() { armed_ = false; }

private:
    std::filesystem::path path_;
    bool armed_ = true;
};

nlohmann::json& WriteGeneration(nlohmann::json& document) {
    return document.at("process").at("memory").at("write_generation");
}

// Bytes the encoding of `value` takes at most, so the encoder writes into one buffer that never
// grows (each growth of a guest-memory-sized buffer copies it and faults in fresh pages).
std::size_t MessagePackSizeBound(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::object: {
            std::size_t size = 5;
            for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
                size += 5 + key.size() + MessagePackSizeBound(member);
            }
            return size;
        }
        case nlohmann::json::value_t::array: {
            std::size_t size = 5;
            for (const auto& element : value.get_ref<const nlohmann::json::array_t&>()) size += MessagePackSizeBound(element);
            return size;
        }
        case nlohmann::json::value_t::string: return 5 + value.get_ref<const std::string&>().size();
        case nlohmann::json::value_t::binary: return 6 + value.get_binary().size();
        default: return 9;
    }
}

// The fingerprint's encoding differs from `messagePack` only in the write generation's bytes, which
// become the one byte of the integer 1; hashing around them saves a second encoding of the document.
// False when the member cannot be found as the unsigned `generation` in the bytes.
bool FingerprintPieces(std::span<const std::uint8_t> messagePack, std::uint64_t generation,
                       MessagePackSpan* member) {
    std::uint64_t stored = 0;
    return FindMessagePackMember(messagePack, {"process", "memory", "write_generation"}, member) &&
           ReadMessagePackUnsigned(messagePack.subspan(member->offset, member->size), &stored) &&
           stored == generation;
}

std::uint64_t HashAround(std::span<const std::uint8_t> messagePack, MessagePackSpan member) {
    static constexpr std::uint8_t kOne[] = {0x01};
    std::uint64_t hash = Fnv1a64(messagePack.first(member.offset));
    hash = Fnv1a64(kOne, hash);
    return Fnv1a64(messagePack.subspan(member.offset + member.size), hash);
}

// One frame at the state's level that records its content size. Workers split large documents into
// jobs compressed side by side; where the library has no workers the call runs on this thread alone.
std::size_t Compress(std::span<const std::uint8_t> source, std::span<std::uint8_t> target) {
    constexpr std::size_t kWorkerMinimum = 8u << 20;
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    if (context == nullptr) return ZSTD_compress(target.data(), target.size(), source.data(), source.size(), kStateCompressionLevel);
    std::size_t status = ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kStateCompressionLevel);
    if (ZSTD_isError(status) != 0) return status;
    status = ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1);
    if (ZSTD_isError(status) != 0) return status;
    if (source.size() >= kWorkerMinimum) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // An error here means a library built without workers: the single-thread frame is the same format.
        if (ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_nbWorkers,
                                                static_cast<int>(std::min(4u, cores)))) == 0) {
            // The default job is a few windows long, too few jobs for the workers on a guest-sized state.
            (void)ZSTD_CCtx_setParameter(context.get(), ZSTD_c_jobSize, 2 << 20);
        }
    }
    return ZSTD_compress2(context.get(), target.data(), target.size(), source.data(), source.size());
}

}  // namespace

std::uint64_t NativeA32StateSemanticFingerprint(nlohmann::json& document) {
    nlohmann::json& generation = WriteGeneration(document);
    const std::uint64_t saved = generation.get<std::uint64_t>();
    // Put the counter back even when the encoder throws.
    struct Restore {
        nlohmann::json& slot;
        std::uint64_t value;
        ~Restore() { slot = value; }
    } restore{generation, saved};
    generation = std::uint64_t{1};
    const std::vector<std::uint8_t> bytes = nlohmann::json::to_msgpack(document);
    return Fnv1a64(bytes);
}

void KeepNativeA32StateBuffers(nlohmann::json& document) noexcept {
    if (document.is_object() || document.is_array()) {
        for (auto& child : document) KeepNativeA32StateBuffers(child);
    } else if (document.is_binary()) {
        tavro_platform::KeepSpareBytes(document.get_binary());
    }
}

bool ReplaceStateFile(const std::filesystem::path& temporary, const std::filesystem::path& target,
                      std::string* error) {
    int errorNumber = 0;
    if (tavro_platform::ReplaceFileDurably(temporary, target, &errorNumber)) return true;
    return SetError(error, "could not atomically replace savestate file (errno " + std::to_string(errorNumber) + ")");
}

bool WriteNativeA32StateDocument(nlohmann::json& document, const std::filesystem::path& path,
                                 double captureSeconds, NativeA32SavestateIoResult* io, std::string* error) {
    Zero(io);
    if (path.empty()) return SetError(error, "savestate output path is empty");
    const Clock::time_point encodeStart = Clock::now();
    std::uint64_t fingerprint = 0;
    std::vector<std::uint8_t> messagePack;
    MessagePackSpan generationBytes;
    bool hashAround = false;
    try {
        const std::uint64_t generation = WriteGeneration(document).get<std::uint64_t>();
        messagePack = tavro_platform::TakeSpareBytes(MessagePackSizeBound(document));
        tavro_platform::AdviseLargePages(messagePack.data(), messagePack.capacity());
        nlohmann::json::to_msgpack(document, messagePack);
        hashAround = FingerprintPieces(messagePack, generation, &generationBytes);
        if (!hashAround) fingerprint = NativeA32StateSemanticFingerprint(document);
    } catch (const std::exception& exception) {
        return SetError(error, std::string("savestate capture failed: ") + exception.what());
    }
    if (messagePack.empty() || messagePack.size() > kStateMaxDocumentBytes) {
        return SetError(error, "savestate payload exceeds the supported size");
    }

    // The fingerprint hash is serial byte work as long as the compression; both only read the bytes.
    std::thread hashing;
    if (hashAround) {
        try {
            hashing = std::thread([&] { fingerprint = HashAround(messagePack, generationBytes); });
        } catch (const std::system_error&) {
            fingerprint = HashAround(messagePack, generationBytes);
        }
    }
    // Left uncleared and kept at its bound: only the pages the frame reaches are ever touched, where
    // clearing the bound and shrinking to the result would touch the whole bound and copy the result.
    const std::size_t bound = ZSTD_compressBound(messagePack.size());
    const std::unique_ptr<std::uint8_t[]> compressedStorage(new std::uint8_t[bound]);
    tavro_platform::AdviseLargePages(compressedStorage.get(), bound);
    const std::size_t compressedSize = Compress(messagePack, std::span<std::uint8_t>(compressedStorage.get(), bound));
    if (hashing.joinable()) hashing.join();
    if (ZSTD_isError(compressedSize) != 0) {
        return SetError(error, std::string("savestate compression failed: ") + ZSTD_getErrorName(compressedSize));
    }
    const std::span<const std::uint8_t> compressed(compressedStorage.get(), compressedSize);
    const std::uint64_t documentBytes = messagePack.size();
    tavro_platform::KeepSpareBytes(messagePack);
    const Clock::time_point encodeEnd = Clock::now();

    std::vector<std::uint8_t> header(std::begin(kStateMagic), std::end(kStateMagic));
    AppendLittleEndian<std::uint32_t>(header, kStateEncodingZstdMessagePack);
    AppendLittleEndian<std::uint32_t>(header, kStateHeaderSize);
    AppendLittleEndian<std::uint64_t>(header, compressed.size());
    AppendLittleEndian<std::uint64_t>(header, Fnv1a64(compressed));
    AppendLittleEndian<std::uint64_t>(header, documentBytes);
    if (header.size() != kStateHeaderSize) return SetError(error, "internal savestate header size mismatch");

    const Clock::time_point fileStart = Clock::now();
    if (path.has_parent_path()) {
        std::error_code failure;
        std::filesystem::create_directories(path.parent_path(), failure);
        if (failure) return SetError(error, "could not create savestate directory: " + failure.message());
    }
    std::filesystem::path temporaryPath = path;
    temporaryPath += ".tmp";
    std::ofstream out(temporaryPath, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return SetError(error, "could not write savestate file");
    TemporaryFile temporary(temporaryPath);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(compressed.data()), static_cast<std::streamsize>(compressed.size()));
    if (!out) return SetError(error, "could not write savestate file");
    out.flush();
    if (!out) return SetError(error, "could not flush savestate file");
    out.close();
    if (out.fail()) return SetError(error, "could not flush savestate file");
    if (!ReplaceStateFile(temporary.Path(), path, error)) return false;
    temporary.Keep();
    const Clock::time_point fileEnd = Clock::now();

    if (io != nullptr) {
        io->file_bytes = kStateHeaderSize + compressed.size();
        io->document_bytes = documentBytes;
        io->semantic_fingerprint = fingerprint;
        io->capture_seconds = captureSeconds;
        io->encode_seconds = Seconds(encodeStart, encodeEnd);
        io->file_seconds = Seconds(fileStart, fileEnd);
    }
    return true;
}

namespace {

// `readStart` opens the read time, which ends at the matching checksum.
bool DecodeStateBytes(std::span<const std::uint8_t> file, nlohmann::json& document, NativeA32SavestateIoResult* io,
                      std::string* error, Clock::time_point readStart) {
    Zero(io);
    try {
        const std::uint64_t size = file.size();
        if (size < kStateHeaderSize || size > kStateMaxPayloadBytes + kStateHeaderSize) {
            return SetError(error, "savestate file size is invalid");
        }
        if (std::memcmp(file.data(), kStateMagic, sizeof(kStateMagic)) != 0) {
            return SetError(error, "savestate file magic is invalid");
        }
        std::uint32_t encoding = 0;
        std::uint32_t headerSize = 0;
        std::uint64_t payloadSize = 0;
        std::uint64_t checksum = 0;
        std::uint64_t documentSize = 0;
        const bool readable = ReadLittleEndian(file, 8, encoding) && ReadLittleEndian(file, 12, headerSize) &&
                              ReadLittleEndian(file, 16, payloadSize) && ReadLittleEndian(file, 24, checksum) &&
                              ReadLittleEndian(file, 32, documentSize);
        const bool encodingKnown = encoding == kStateEncodingMessagePack || encoding == kStateEncodingZstdMessagePack;
        const bool documentSizeValid = encoding != kStateEncodingZstdMessagePack ||
                                       (documentSize >= 1 && documentSize <= kStateMaxDocumentBytes);
        if (!readable || payloadSize < 1 || payloadSize > kStateMaxPayloadBytes ||
            size != payloadSize + kStateHeaderSize || headerSize != kStateHeaderSize || !encodingKnown ||
            !documentSizeValid) {
            return SetError(error, "savestate container header is invalid");
        }
        const std::span<const std::uint8_t> payload = file.subspan(kStateHeaderSize);
        if (Fnv1a64(payload) != checksum) return SetError(error, "savestate payload checksum does not match");

        const Clock::time_point decodeStart = Clock::now();
        std::vector<std::uint8_t> decompressed;
        std::span<const std::uint8_t> messagePack = payload;
        if (encoding == kStateEncodingZstdMessagePack) {
            const unsigned long long contentSize = ZSTD_getFrameContentSize(payload.data(), payload.size());
            if (contentSize == ZSTD_CONTENTSIZE_UNKNOWN || contentSize == ZSTD_CONTENTSIZE_ERROR ||
                contentSize != documentSize) {
                return SetError(error, "savestate compressed payload size does not match");
            }
            decompressed = tavro_platform::TakeSpareBytes(static_cast<std::size_t>(documentSize));
            tavro_platform::AdviseLargePages(decompressed.data(), decompressed.capacity());
            decompressed.resize(static_cast<std::size_t>(documentSize));
            const std::size_t produced =
                ZSTD_decompress(decompressed.data(), decompressed.size(), payload.data(), payload.size());
            if (ZSTD_isError(produced) != 0 || produced != decompressed.size()) {
                return SetError(error, "savestate payload could not be decompressed");
            }
            messagePack = decompressed;
        }
        if (!CheckSavestateMessagePackBounds(messagePack, error)) return false;
        const std::size_t documentBytes = messagePack.size();
        if (decompressed.empty()) {
            ParseSavestateMessagePack(messagePack, document);
        } else {
            // The guest memory image keeps the decompressed buffer instead of a copy of it.
            ParseSavestateMessagePack(decompressed, document);
        }
        tavro_platform::KeepSpareBytes(decompressed);
        const nlohmann::json* format = nullptr;
        if (document.is_object()) {
            const auto found = document.find("format");
            if (found != document.end()) format = &*found;
        }
        // A missing member reads as empty, and a non-string one can never name the format.
        const bool supported = format != nullptr && format->is_string() &&
                               format->get_ref<const std::string&>() == kNativeA32SavestateFormat;
        if (!supported) return SetError(error, "savestate document format is not supported");
        if (io != nullptr) {
            io->file_bytes = size;
            io->document_bytes = documentBytes;
            io->file_seconds = Seconds(readStart, decodeStart);
            io->decode_seconds = Seconds(decodeStart, Clock::now());
        }
        return true;
    } catch (const std::exception& exception) {
        Zero(io);
        return SetError(error, std::string("savestate read failed: ") + exception.what());
    }
}

}  // namespace

bool DecodeNativeA32StateBytes(std::span<const std::uint8_t> file, nlohmann::json& document,
                               NativeA32SavestateIoResult* io, std::string* error) {
    return DecodeStateBytes(file, document, io, error, Clock::now());
}

bool ReadNativeA32StateDocument(const std::filesystem::path& path, nlohmann::json& document,
                                NativeA32SavestateIoResult* io, std::string* error) {
    Zero(io);
    try {
        const Clock::time_point start = Clock::now();
        // A folder opens as a stream of no bytes on some systems; name it rather than its size.
        std::error_code kind;
        if (std::filesystem::is_directory(path, kind)) {
            return SetError(error, "savestate path is a folder, not a file: " + path.string());
        }
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in.is_open()) return SetError(error, "could not open savestate file: " + path.string());
        const std::streamoff end = in.tellg();
        if (end < static_cast<std::streamoff>(kStateHeaderSize) ||
            static_cast<std::uint64_t>(end) > kStateMaxPayloadBytes + kStateHeaderSize) {
            return SetError(error, "savestate file size is invalid");
        }
        std::vector<std::uint8_t> file = tavro_platform::TakeSpareBytes(static_cast<std::size_t>(end));
        tavro_platform::AdviseLargePages(file.data(), file.capacity());
        file.resize(static_cast<std::size_t>(end));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!in || in.gcount() != static_cast<std::streamsize>(file.size())) {
            return SetError(error, "could not read savestate file");
        }
        in.close();
        const bool decoded = DecodeStateBytes(file, document, io, error, start);
        tavro_platform::KeepSpareBytes(file);
        return decoded;
    } catch (const std::exception& exception) {
        Zero(io);
        return SetError(error, std::string("savestate read failed: ") + exception.what());
    }
}

}  // namespace TavroNativeGame
