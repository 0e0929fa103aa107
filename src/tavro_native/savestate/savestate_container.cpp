#include "tavro_native/savestate/savestate_container.h"

#include <zstd.h>
#include <zstd_errors.h>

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
#include "platform/parallel_copy.h"
#include "platform/platform_info.h"
#include "platform/process_memory.h"
#include "platform/spare_buffers.h"
#include "tavro_native/savestate/messagepack_bounds.h"
#include "tavro_native/savestate/messagepack_document.h"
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

nlohmann::json& WriteGeneration(nlohmann::json& document) {
    return document.at("process").at("memory").at("write_generation");
}

// The document's MessagePack in the library's encoding, as pieces: the encoder's small writes are
// gathered in one buffer of its own, while long byte runs (guest memory above all) stay where the
// document or an image holds them. The hash and the compressor read the pieces in turn, so the guest
// memory is never copied into an encoding. The pieces name that storage: it must stay unchanged
// while they are in use.
class MessagePackPieces {
public:
    explicit MessagePackPieces(const nlohmann::json& document, std::span<const NativeA32StateImage> images = {})
        : images_(images) {
        nlohmann::detail::binary_writer<nlohmann::json, std::uint8_t>(std::make_shared<Collector>(*this))
            .write_msgpack(document);
        spans_.reserve(pieces_.size());
        for (const Piece& piece : pieces_) {
            const std::uint8_t* data = piece.outside != nullptr ? piece.outside : own_.data() + piece.offset;
            spans_.emplace_back(data, piece.size);
        }
    }
    MessagePackPieces(const MessagePackPieces&) = delete;
    MessagePackPieces& operator=(const MessagePackPieces&) = delete;

    const std::vector<std::span<const std::uint8_t>>& Spans() const { return spans_; }
    std::size_t Size() const { return size_; }
    std::uint64_t Hash() const {
        std::uint64_t hash = SavestateDetail::kFnvOffsetBasis;
        for (const auto& span : spans_) hash = Fnv1a64(span, hash);
        return hash;
    }
    // In kept storage, to be handed back with KeepSpareBytes.
    std::vector<std::uint8_t> Joined() const {
        std::vector<std::uint8_t> joined = tavro_platform::TakeSpareBytes(size_);
        for (const auto& span : spans_) joined.insert(joined.end(), span.begin(), span.end());
        return joined;
    }

private:
    // Runs at least this long are left in place; shorter ones cost less to copy than to track.
    static constexpr std::size_t kInPlaceMinimum = 64u << 10;

    struct Piece {
        const std::uint8_t* outside = nullptr;  // null: the piece lies in own_ at offset
        std::size_t offset = 0;
        std::size_t size = 0;
    };

    struct Collector final : nlohmann::detail::output_adapter_protocol<std::uint8_t> {
        explicit Collector(MessagePackPieces& target) : pieces(target) {}
        void write_character(std::uint8_t byte) override { pieces.Own(&byte, 1); }
        void write_characters(const std::uint8_t* bytes, std::size_t length) override {
            if (length == 1 && pieces.WriteImage(bytes)) return;
            if (length < kInPlaceMinimum) {
                pieces.Own(bytes, length);
                return;
            }
            pieces.pieces_.push_back({bytes, 0, length});
            pieces.size_ += length;
        }
        MessagePackPieces& pieces;
    };

    // A one-byte stand-in's bytes come right after its bin 8 header: both give way to the image's.
    bool WriteImage(const std::uint8_t* bytes) {
        const auto image = std::find_if(images_.begin(), images_.end(),
                                        [bytes](const NativeA32StateImage& i) { return i.stand_in == bytes; });
        if (image == images_.end() || pieces_.empty() || pieces_.back().outside != nullptr ||
            pieces_.back().size < 2 || own_[own_.size() - 2] != 0xc4 || own_.back() != 1) {
            return false;
        }
        own_.resize(own_.size() - 2);
        pieces_.back().size -= 2;
        size_ -= 2;
        std::size_t length = 0;
        for (const auto& piece : image->pieces) length += piece.size();
        // The library's bin header for that length.
        std::uint8_t header[5];
        std::size_t headerSize = 0;
        if (length <= 0xff) {
            header[headerSize++] = 0xc4;
        } else if (length <= 0xffff) {
            header[headerSize++] = 0xc5;
            header[headerSize++] = static_cast<std::uint8_t>(length >> 8);
        } else {
            header[headerSize++] = 0xc6;
            header[headerSize++] = static_cast<std::uint8_t>(length >> 24);
            header[headerSize++] = static_cast<std::uint8_t>(length >> 16);
            header[headerSize++] = static_cast<std::uint8_t>(length >> 8);
        }
        header[headerSize++] = static_cast<std::uint8_t>(length);
        Own(header, headerSize);
        for (const auto& piece : image->pieces) {
            if (piece.size() < kInPlaceMinimum) {
                Own(piece.data(), piece.size());
            } else {
                pieces_.push_back({piece.data(), 0, piece.size()});
                size_ += piece.size();
            }
        }
        return true;
    }

    void Own(const std::uint8_t* bytes, std::size_t length) {
        if (pieces_.empty() || pieces_.back().outside != nullptr) pieces_.push_back({nullptr, own_.size(), 0});
        own_.insert(own_.end(), bytes, bytes + length);
        pieces_.back().size += length;
        size_ += length;
    }

    std::span<const NativeA32StateImage> images_;
    std::vector<std::uint8_t> own_;
    std::vector<Piece> pieces_;
    std::vector<std::span<const std::uint8_t>> spans_;
    std::size_t size_ = 0;
};

// The pieces of the fingerprint's encoding: the document with its write generation at 1, which is
// put back (also when the encoder throws).
std::unique_ptr<MessagePackPieces> FingerprintPieces(nlohmann::json& document,
                                                     std::span<const NativeA32StateImage> images = {}) {
    nlohmann::json& generation = WriteGeneration(document);
    const std::uint64_t saved = generation.get<std::uint64_t>();
    struct Restore {
        nlohmann::json& slot;
        std::uint64_t value;
        ~Restore() { slot = value; }
    } restore{generation, saved};
    generation = std::uint64_t{1};
    return std::make_unique<MessagePackPieces>(document, images);
}

// The pieces fed in turn to a compressor that has workers: its jobs are cut from what it has
// gathered, not from how it was handed over, so the frame is the one a single call over the joined
// bytes gives.
// The payload checksum is taken of the frame as it comes out, while the workers compress the rest,
// rather than in a pass of its own afterwards.
std::size_t CompressPieces(ZSTD_CCtx* context, const MessagePackPieces& source, std::span<std::uint8_t> target,
                           std::uint64_t* checksum) {
    const std::size_t status = ZSTD_CCtx_setPledgedSrcSize(context, source.Size());
    if (ZSTD_isError(status) != 0) return status;
    const std::size_t full = static_cast<std::size_t>(-ZSTD_error_dstSize_tooSmall);
    ZSTD_outBuffer out{target.data(), target.size(), 0};
    std::uint64_t hash = SavestateDetail::kFnvOffsetBasis;
    std::size_t hashed = 0;
    const auto hashNew = [&] {
        hash = Fnv1a64(std::span<const std::uint8_t>(target.data() + hashed, out.pos - hashed), hash);
        hashed = out.pos;
    };
    for (const auto& span : source.Spans()) {
        ZSTD_inBuffer in{span.data(), span.size(), 0};
        while (in.pos < in.size) {
            const std::size_t result = ZSTD_compressStream2(context, &out, &in, ZSTD_e_continue);
            if (ZSTD_isError(result) != 0) return result;
            if (out.pos == out.size && in.pos < in.size) return full;
            hashNew();
        }
    }
    ZSTD_inBuffer none{nullptr, 0, 0};
    for (;;) {
        const std::size_t left = ZSTD_compressStream2(context, &out, &none, ZSTD_e_end);
        if (ZSTD_isError(left) != 0) return left;
        hashNew();
        if (left == 0) {
            *checksum = hash;
            return out.pos;
        }
        if (out.pos == out.size) return full;
    }
}

// The frame is the same whatever the number of workers, so they follow the cores this process may
// use (not the machine's, when it is pinned to fewer); past six the jobs wait on memory, not cores.
int CompressionWorkers() {
    return static_cast<int>(std::clamp(tavro_platform::UsableCores(), 1u, 6u));
}

// One frame at the state's level that records its content size. Workers split large documents into
// jobs compressed side by side; where the library has no workers the call runs on this thread alone,
// over the joined bytes.
// `checksum` receives the frame's FNV-1a-64 on success.
std::size_t Compress(const MessagePackPieces& source, std::span<std::uint8_t> target, std::uint64_t* checksum) {
    constexpr std::size_t kWorkerMinimum = 8u << 20;
    auto whole = [&](auto&& compress) {
        std::vector<std::uint8_t> joined = source.Joined();
        const std::size_t result = compress(std::span<const std::uint8_t>(joined));
        tavro_platform::KeepSpareBytes(joined);
        if (ZSTD_isError(result) == 0) *checksum = Fnv1a64(target.first(result));
        return result;
    };
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    if (context == nullptr) {
        return whole([&](std::span<const std::uint8_t> bytes) {
            return ZSTD_compress(target.data(), target.size(), bytes.data(), bytes.size(), kStateCompressionLevel);
        });
    }
    std::size_t status = ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kStateCompressionLevel);
    if (ZSTD_isError(status) != 0) return status;
    status = ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1);
    if (ZSTD_isError(status) != 0) return status;
    if (source.Size() >= kWorkerMinimum) {
        // An error here means a library built without workers: the single-thread frame is the same format.
        if (ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_nbWorkers, CompressionWorkers())) == 0) {
            // The default job is a few windows long, too few jobs for the workers on a guest-sized state.
            (void)ZSTD_CCtx_setParameter(context.get(), ZSTD_c_jobSize, 2 << 20);
            return CompressPieces(context.get(), source, target, checksum);
        }
    }
    return whole([&](std::span<const std::uint8_t> bytes) {
        return ZSTD_compress2(context.get(), target.data(), target.size(), bytes.data(), bytes.size());
    });
}

}  // namespace

std::uint64_t NativeA32StateSemanticFingerprint(nlohmann::json& document) {
    return FingerprintPieces(document)->Hash();
}

void KeepNativeA32StateBuffers(nlohmann::json& document) noexcept {
    if (document.is_object() || document.is_array()) {
        for (auto& child : document) KeepNativeA32StateBuffers(child);
    } else if (document.is_binary()) {
        tavro_platform::KeepSpareBytes(document.get_binary());
    }
}

bool WriteNativeA32StateDocument(nlohmann::json& document, const std::filesystem::path& path,
                                 double captureSeconds, NativeA32SavestateIoResult* io, std::string* error,
                                 std::span<const NativeA32StateImage> images) {
    Zero(io);
    if (path.empty()) return SetError(error, "savestate output path is empty");
    const Clock::time_point encodeStart = Clock::now();
    std::unique_ptr<MessagePackPieces> messagePack;
    std::unique_ptr<MessagePackPieces> fingerprintBytes;
    // The fingerprint hash is serial byte work longer than the file's encoding, compression and
    // write together: it reads only its pieces, and only `io` needs its value, so it starts as soon
    // as they exist and runs beside all of those.
    std::uint64_t fingerprint = 0;
    struct Hashing {
        std::thread thread;
        ~Hashing() {
            if (thread.joinable()) thread.join();
        }
    } hashing;
    try {
        // A document without an unsigned write generation fails before anything is encoded.
        (void)WriteGeneration(document).get<std::uint64_t>();
        fingerprintBytes = FingerprintPieces(document, images);
        // The two encodings differ only in the write generation, by at most 8 bytes: a fingerprint
        // encoding past that is a file the size check below refuses, not worth hashing.
        if (fingerprintBytes->Size() <= kStateMaxDocumentBytes + 8) {
            try {
                hashing.thread = std::thread([&] { fingerprint = fingerprintBytes->Hash(); });
            } catch (const std::system_error&) {
                fingerprint = fingerprintBytes->Hash();
            }
        }
        messagePack = std::make_unique<MessagePackPieces>(document, images);
    } catch (const std::exception& exception) {
        return SetError(error, std::string("savestate capture failed: ") + exception.what());
    }
    if (messagePack->Size() == 0 || messagePack->Size() > kStateMaxDocumentBytes) {
        return SetError(error, "savestate payload exceeds the supported size");
    }

    // Left uncleared and kept at its bound: only the pages the frame reaches are ever touched, where
    // clearing the bound and shrinking to the result would touch the whole bound and copy the result.
    const std::size_t bound = ZSTD_compressBound(messagePack->Size());
    const std::unique_ptr<std::uint8_t[]> compressedStorage(new std::uint8_t[bound]);
    tavro_platform::AdviseLargePages(compressedStorage.get(), bound);
    std::uint64_t checksum = 0;
    const std::size_t compressedSize =
        Compress(*messagePack, std::span<std::uint8_t>(compressedStorage.get(), bound), &checksum);
    if (ZSTD_isError(compressedSize) != 0) {
        return SetError(error, std::string("savestate compression failed: ") + ZSTD_getErrorName(compressedSize));
    }
    const std::span<const std::uint8_t> compressed(compressedStorage.get(), compressedSize);
    const std::uint64_t documentBytes = messagePack->Size();
    const Clock::time_point encodeEnd = Clock::now();

    std::vector<std::uint8_t> header(std::begin(kStateMagic), std::end(kStateMagic));
    AppendLittleEndian<std::uint32_t>(header, kStateEncodingZstdMessagePack);
    AppendLittleEndian<std::uint32_t>(header, kStateHeaderSize);
    AppendLittleEndian<std::uint64_t>(header, compressed.size());
    AppendLittleEndian<std::uint64_t>(header, checksum);
    AppendLittleEndian<std::uint64_t>(header, documentBytes);
    if (header.size() != kStateHeaderSize) return SetError(error, "internal savestate header size mismatch");

    const Clock::time_point fileStart = Clock::now();
    if (path.has_parent_path()) {
        std::error_code failure;
        std::filesystem::create_directories(path.parent_path(), failure);
        if (failure) return SetError(error, "could not create savestate directory: " + failure.message());
    }
    // The writer's own temporary: another copy of the program saving the same name, or a killed
    // save's leftover, is never written into.
    tavro_platform::ReplacementFailure failure;
    const std::string_view headerBytes(reinterpret_cast<const char*>(header.data()), header.size());
    const std::string_view payloadBytes(reinterpret_cast<const char*>(compressed.data()), compressed.size());
    if (!tavro_platform::ReplaceFileContents(path, {headerBytes, payloadBytes}, &failure)) {
        return SetError(error, tavro_platform::DescribeReplacementFailure("savestate file", failure));
    }
    const Clock::time_point fileEnd = Clock::now();
    // Waiting for the fingerprint is encoding time.
    if (hashing.thread.joinable()) hashing.thread.join();
    const Clock::time_point hashEnd = Clock::now();

    if (io != nullptr) {
        io->file_bytes = kStateHeaderSize + compressed.size();
        io->document_bytes = documentBytes;
        io->semantic_fingerprint = fingerprint;
        io->capture_seconds = captureSeconds;
        io->encode_seconds = Seconds(encodeStart, encodeEnd) + Seconds(fileEnd, hashEnd);
        io->file_seconds = Seconds(fileStart, fileEnd);
        io->warning = std::move(failure.warning);
    }
    return true;
}

namespace {

// `readStart` opens the read time, which ends at the matching checksum.
bool DecodeStateBytes(std::span<const std::uint8_t> file, nlohmann::json& document, NativeA32SavestateIoResult* io,
                      std::string* error, Clock::time_point readStart, RegionImage* image) {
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
            bool kept = false;
            decompressed = tavro_platform::TakeSpareBytes(static_cast<std::size_t>(documentSize), &kept);
            tavro_platform::AdviseLargePages(decompressed.data(), decompressed.capacity());
            // A new buffer's pages are cleared on a few threads before the sizing below touches them.
            if (!kept) tavro_platform::PopulateBytes(decompressed.data(), static_cast<std::size_t>(documentSize));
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
            if (image != nullptr) {
                ParseSavestateMessagePack(decompressed, document, *image);
            } else {
                ParseSavestateMessagePack(decompressed, document);
            }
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
    return DecodeStateBytes(file, document, io, error, Clock::now(), nullptr);
}

namespace {

bool ReadStateDocument(const std::filesystem::path& path, nlohmann::json& document, NativeA32SavestateIoResult* io,
                       std::string* error, RegionImage* image) {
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
        const bool decoded = DecodeStateBytes(file, document, io, error, start, image);
        tavro_platform::KeepSpareBytes(file);
        return decoded;
    } catch (const std::exception& exception) {
        Zero(io);
        return SetError(error, std::string("savestate read failed: ") + exception.what());
    }
}

}  // namespace

std::string NativeA32StateFileProblem(const std::filesystem::path& path) {
    std::error_code failure;
    const std::uintmax_t size = std::filesystem::file_size(path, failure);
    if (failure) return failure.message();
    if (size == 0) return "empty";
    std::uint8_t bytes[kStateHeaderSize] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    const std::size_t read = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    const std::span<const std::uint8_t> head(bytes, read);
    if (std::memcmp(bytes, kStateMagic, std::min(head.size(), sizeof(kStateMagic))) != 0) return "not a savestate file";
    if (head.size() < kStateHeaderSize) return "cut short";
    std::uint32_t encoding = 0;
    std::uint32_t headerSize = 0;
    std::uint64_t payloadSize = 0;
    ReadLittleEndian(head, 8, encoding);
    ReadLittleEndian(head, 12, headerSize);
    ReadLittleEndian(head, 16, payloadSize);
    if (headerSize != kStateHeaderSize || payloadSize < 1 || payloadSize > kStateMaxPayloadBytes ||
        (encoding != kStateEncodingMessagePack && encoding != kStateEncodingZstdMessagePack)) {
        return "damaged header";
    }
    if (size < payloadSize + kStateHeaderSize) return "cut short";
    if (size > payloadSize + kStateHeaderSize) return "damaged header";
    return {};
}

bool NativeA32StateFileWhole(const std::filesystem::path& path) {
    if (!NativeA32StateFileProblem(path).empty()) return false;
    std::ifstream in(path, std::ios::binary);
    std::uint8_t header[kStateHeaderSize] = {};
    in.read(reinterpret_cast<char*>(header), sizeof(header));
    std::uint64_t checksum = 0;
    if (!in || !ReadLittleEndian(std::span<const std::uint8_t>(header), 24, checksum)) return false;
    std::uint64_t hash = SavestateDetail::kFnvOffsetBasis;
    std::vector<std::uint8_t> chunk(1 << 20);
    while (in) {
        in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize got = in.gcount();
        if (got > 0) hash = SavestateDetail::Fnv1a64(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)), hash);
    }
    return in.eof() && hash == checksum;
}

bool ReadNativeA32StateDocument(const std::filesystem::path& path, nlohmann::json& document,
                                NativeA32SavestateIoResult* io, std::string* error) {
    return ReadStateDocument(path, document, io, error, nullptr);
}

bool ReadNativeA32StateDocument(const std::filesystem::path& path, nlohmann::json& document,
                                NativeA32SavestateIoResult* io, std::string* error, RegionImage& image) {
    if (ReadStateDocument(path, document, io, error, &image)) return true;
    tavro_platform::KeepSpareBytes(image.storage);
    image = {};
    return false;
}

}  // namespace TavroNativeGame
