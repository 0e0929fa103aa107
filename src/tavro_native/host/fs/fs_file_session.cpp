// Requests on an opened file ("client_session:file:romfs" or "client_session:file:savedata"): read,
// write, size, resize, flush and close. RomFS reads come from the image in place; save files are
// opened, used and closed per request.

#include <chrono>
#include <limits>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/fs/fs_file_source.h"
#include "tavro_native/host/fs/fs_romfs_backing_file.h"
#include "tavro_native/host/fs/fs_save_file.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

using tavro::recomp::a32::GuestState;

// Read has three plain words ahead of its buffer descriptor and Write has four, as bits 6 to 11 of
// the headers show. Their descriptors therefore sit in words 4 and 5.
constexpr std::uint32_t kRead = 0x080200C2;
constexpr std::uint32_t kWrite = 0x08030102;
constexpr std::uint32_t kGetSize = 0x08040000;
constexpr std::uint32_t kSetSize = 0x08050080;
constexpr std::uint32_t kClose = 0x08080000;
constexpr std::uint32_t kFlush = 0x08090000;
// These are bits of file_open_mode, so a file opened for both reading and writing has both set.
constexpr std::uint32_t kOpenRead = 1;
constexpr std::uint32_t kOpenWrite = 2;
constexpr std::uint64_t kSignedMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
// FailFsRequest returns kMalformed in r0; the three codes after it are written as replies.
constexpr std::uint32_t kMalformed = 0xD9001830;
constexpr std::uint32_t kHostFailure = 0xD9604400;
constexpr std::uint32_t kOpenMode = 0xC92044E6;
constexpr std::uint32_t kOverflow = 0xE0E046C1;

}  // namespace

// Handles one request and is then discarded. Serve finds the session and checks it before
// dispatching; each path ends in exactly one Reply or Fail, which records the event and answers
// the guest.
class NativeA32CtrHostServices::FileRequest {
public:
    FileRequest(NativeA32CtrHostServices& host, GuestState& state, NativeA32Memory& memory,
                const std::optional<std::string>& session_type, std::uint32_t command_buffer,
                NativeA32CtrSvcEvent event)
        : host_(host), state_(state), memory_(memory), session_type_(session_type), cb_(command_buffer),
          event_(std::move(event)), config_(host.config_), profile_(host.runtime_profile_) {}

    NativeA32HostResult Serve() {
        const std::uint32_t header = event_.detail;
        if (const NativeA32CtrHandleRecord* record = host_.LookupHandle(state_.r[0])) {
            // A borrowed pointer: the handle record's object keeps ownership for the length of the
            // request.
            session_ = record->object.get();
        }
        // A handle to an object without a file path is treated like an unknown handle.
        if (session_ == nullptr || session_->file_path.empty()) {
            return Fail(0xD8E007F7, "invalid-file-handle");
        }
        if (session_->file_closed) {
            return Fail(0xC920181A, "closed-file");
        }
        romfs_ = session_type_ && *session_type_ == "client_session:file:romfs";
        // The reply's size in bytes: five words for Read and Write, four for GetSize, two for the
        // rest. Testing this before dispatch keeps a Write from changing the file when its answer
        // could not be delivered.
        const std::uint64_t writable = header == kRead || header == kWrite ? 20 : header == kGetSize ? 16 : 8;
        if (!memory_.IsWritable(cb_, writable)) {
            return Fail(kHostFailure, "unwritable-command-buffer");
        }
        // The size of a file outside RomFS is fetched again on each request, since another session
        // may have changed the file. A RomFS session keeps the size stored in its object.
        if (!romfs_) {
            if (session_->source_file) {
                session_->file_size = session_->source_file->Size();
            } else if (!SaveFileSize(session_->file_path, &session_->file_size, nullptr)) {
                return Fail(kHostFailure, "stat-failed");
            }
        }
        switch (header) {
            case kRead: return ReadOrWrite(false);
            case kWrite: return ReadOrWrite(true);
            case kGetSize:
                // The 64-bit size goes out low word first, so 0x100000002 is sent as 2, then 1.
                return Reply("GetSize", 0x080400C0,
                             {static_cast<std::uint32_t>(session_->file_size),
                              static_cast<std::uint32_t>(session_->file_size >> 32)});
            case kSetSize: return SetSize();
            case kClose:
                // Closing drops the backends but leaves the object marked, so a later request on
                // the same handle gets the closed-file error above.
                session_->source_file.reset();
                session_->romfs_file.reset();
                session_->file_closed = true;
                return Reply("Close", 0x08080040, {});
            // Flush is acknowledged without calling a backend.
            case kFlush: return Reply("Flush", 0x08090040, {});
            default: return Fail(0xD8C047F4, "unsupported-file-command");
        }
    }

private:
    NativeA32HostResult Fail(std::uint32_t result, const std::string& reason, std::uint64_t offset = 0,
                             std::uint64_t length = 0) {
        // The event is passed with the request header still in its detail, which FailFsRequest
        // needs to choose the reply layout.
        return host_.FailFsRequest(state_, memory_, cb_, session_type_, event_, result, reason, offset, length);
    }

    NativeA32HostResult Reply(const char* operation, std::uint32_t header, std::vector<std::uint32_t> extra) {
        // Callers pass just the words that follow the header and the zero result code.
        extra.insert(extra.begin(), {header, 0});
        if (!WriteReplyWords(memory_, cb_, extra)) {
            return Fail(kHostFailure, "reply-write-failed");
        }
        state_.r[0] = 0;
        // Named after the write has worked, so a request that ends in Fail is not logged as
        // completed.
        event_.name += std::string(":") + operation;
        return host_.Served(std::move(event_));
    }

    bool Word(std::uint32_t index, std::uint32_t* value) const { return ReadCommandWord(memory_, cb_, index, value); }

    NativeA32HostResult ReadOrWrite(bool write) {
        std::uint32_t low = 0, high = 0, size32 = 0, option = 0, descriptor = 0, address = 0;
        const std::uint32_t first = write ? 5 : 4;
        // Write's option word has to be readable, but its value is not used.
        if (!Word(1, &low) || !Word(2, &high) || !Word(3, &size32) || (write && !Word(4, &option)) ||
            !Word(first, &descriptor) || !Word(first + 1, &address)) {
            return Fail(kMalformed, "unreadable-request");
        }
        const std::uint64_t offset = low | (static_cast<std::uint64_t>(high) << 32);
        std::uint64_t size = size32;
        // Bit 3 marks a mapped buffer, bit 1 read access and bit 2 write access. Write needs a
        // buffer it can read and Read one it can fill; each mask leaves out the other access bit,
        // so a read-write buffer suits both. For example 0x100C offers 0x100 writable bytes and
        // passes for Read alone.
        const bool kind = write ? (descriptor & 0xB) == 0xA : (descriptor & 0xD) == 0xC;
        if (!kind || (descriptor >> 4) < size ||
            (size != 0 && !(write ? memory_.IsMapped(address, size) : memory_.IsWritable(address, size)))) {
            return Fail(kMalformed, "invalid-mapped-buffer", offset, size);
        }
        // RomFS can be read whatever the open mode and can never be written.
        const bool allowed = write ? (!romfs_ && (session_->file_open_mode & kOpenWrite) != 0)
                                   : (romfs_ || (session_->file_open_mode & kOpenRead) != 0);
        if (!allowed) {
            return Fail(kOpenMode, "open-mode", offset, size);
        }
        // The order matters: offset is known to be within the signed limit before it is subtracted
        // from that limit, so neither difference can wrap. The last test also keeps the sum of
        // offset and file_offset in Read within range.
        if (offset > kSignedMax || size > kSignedMax - offset || session_->file_offset > kSignedMax - offset) {
            return Fail(kOverflow, "offset-overflow", offset, size);
        }
        return write ? Write(offset, size) : Read(offset, size);
    }

    NativeA32HostResult Write(std::uint64_t offset, std::uint64_t size) {
        std::uint32_t address = 0;
        // ReadOrWrite has already read this word successfully, and nothing has written to the
        // command buffer since.
        Word(6, &address);
        // All guest bytes are fetched before the file is touched, so an unreadable source leaves
        // the file unchanged.
        std::vector<std::uint8_t> bytes(size);
        if (!memory_.ReadBytes(address, bytes)) {
            return Fail(kMalformed, "source-read-failed", offset, size);
        }
        bool written = false;
        if (session_->source_file) {
            std::uint32_t count = 0;
            // A short write counts as a failure, because the reply states the full size.
            written = session_->source_file->Write(offset, bytes, &count) && count == size;
            if (written) {
                session_->file_size = session_->source_file->Size();
            }
        } else {
            // Writing past the end can lengthen the file, so its size is read back.
            written = WriteSaveFile(session_->file_path, offset, bytes, nullptr) &&
                      SaveFileSize(session_->file_path, &session_->file_size, nullptr);
        }
        if (!written) {
            return Fail(kHostFailure, "backend-write-failed", offset, size);
        }
        return Reply("Write", 0x08030082, {static_cast<std::uint32_t>(size), Descriptor(5), Descriptor(6)});
    }

    NativeA32HostResult Read(std::uint64_t offset, std::uint64_t requested) {
        std::uint64_t size = requested;
        if (romfs_) {
            // Clamped to the end of the file: with 100 bytes, offset 90 and a request for 32, 10
            // are read. At or past the end the size is 0 and the read still succeeds. The
            // comparison also keeps the subtraction from wrapping.
            size = offset < session_->file_size ? std::min(size, session_->file_size - offset) : 0;
        }
        const bool counting = romfs_ && config_.profile_a32_runtime;
        const auto started = std::chrono::steady_clock::now();
        if (counting) {
            ++profile_.romfs_read_calls;
        }
        // Taken before the guest buffer is written: the buffer may overlap the command buffer.
        const std::uint32_t descriptor = Descriptor(4);
        const std::uint32_t address = Descriptor(5);
        std::vector<std::uint8_t> buffer(size);
        // file_offset shifts the guest's offset to its place in the backing file: offset 0x10 with
        // file_offset 0x1000 reads from 0x1010.
        const std::uint64_t position = offset + session_->file_offset;
        std::uint64_t count = 0;
        bool ok = false;
        if (session_->source_file) {
            std::uint32_t got = 0;
            // A count larger than the buffer is rejected, since the copy to the guest below uses
            // it as a length.
            ok = session_->source_file->Read(position, buffer, &got) && got <= size;
            count = ok ? got : 0;
        } else if (romfs_) {
            // The backing file is created on the first read and kept by the session until Close,
            // so later reads reuse it.
            if (!session_->romfs_file) {
                session_->romfs_file = std::make_shared<RomFsBackingFile>(session_->file_path);
            }
            bool opened = false;
            ok = session_->romfs_file->Read(position, buffer, &opened);
            // The size was already clamped to the file, so a successful RomFS read counts as
            // complete.
            count = ok ? size : 0;
            if (opened && counting) {
                ++profile_.romfs_stream_opens;
            }
        } else {
            ok = ReadSaveFile(session_->file_path, position, buffer, &count, nullptr);
        }
        // Time is recorded for failed reads too, bytes only for successful ones. The copy into
        // guest memory falls outside the measured time.
        if (counting) {
            profile_.romfs_read_bytes += ok ? count : 0;
            profile_.romfs_read_ns += static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
                    .count());
        }
        if (!ok) {
            return Fail(kHostFailure, "backend-read-failed", offset, requested);
        }
        // Only the bytes actually read are copied, so after a short read the rest of the guest's
        // buffer keeps its contents.
        if (count > 0 && !memory_.WriteBytes(address, std::span(buffer).first(count))) {
            return Fail(kMalformed, "target-write-failed", offset, requested);
        }
        return Reply("Read", 0x08020082, {static_cast<std::uint32_t>(count), descriptor, address});
    }

    // Gives 0 for an unreadable word, so callers depend on ReadOrWrite having read the same words
    // beforehand.
    std::uint32_t Descriptor(std::uint32_t index) const {
        std::uint32_t value = 0;
        Word(index, &value);
        return value;
    }

    NativeA32HostResult SetSize() {
        std::uint32_t low = 0, high = 0;
        if (!Word(1, &low) || !Word(2, &high)) {
            return Fail(kMalformed, "unreadable-size");
        }
        const std::uint64_t size = low | (static_cast<std::uint64_t>(high) << 32);
        // The open mode is tested before the size, so a read-only session gets the mode error even
        // for an oversized request.
        if (romfs_ || (session_->file_open_mode & kOpenWrite) == 0) {
            return Fail(kOpenMode, "open-mode", 0, size);
        }
        if (size > kSignedMax) {
            return Fail(kOverflow, "size-overflow", 0, size);
        }
        const bool resized = session_->source_file ? session_->source_file->SetSize(size)
                                                   : ResizeSaveFile(session_->file_path, size, nullptr);
        if (!resized) {
            return Fail(kHostFailure, "backend-resize-failed", 0, size);
        }
        // Updated only after the backend has resized, so a failure leaves the recorded size as it
        // was.
        session_->file_size = size;
        return Reply("SetSize", 0x08050040, {});
    }

    NativeA32CtrHostServices& host_;
    GuestState& state_;
    NativeA32Memory& memory_;
    // A reference to the caller's value, which must outlive this object; HandleRomFsRequest
    // ensures that by using the object within one expression.
    const std::optional<std::string>& session_type_;
    std::uint32_t cb_;
    NativeA32CtrSvcEvent event_;
    const NativeA32CtrHostConfig& config_;
    NativeA32CtrHostRuntimeProfile& profile_;
    NativeA32CtrKernelObject* session_ = nullptr;
    bool romfs_ = false;
};

NativeA32HostResult NativeA32CtrHostServices::HandleRomFsRequest(GuestState& state, NativeA32Memory& memory,
                                                                 NativeA32HostContext&,
                                                                 const std::optional<std::string>& session_type,
                                                                 std::uint32_t command_buffer,
                                                                 NativeA32CtrSvcEvent event) {
    // Serves save files as well as RomFS; Serve tells them apart by the session type. The event is
    // moved in, so the request owns it from here on.
    return FileRequest(*this, state, memory, session_type, command_buffer, std::move(event)).Serve();
}

}  // namespace TavroNativeGame
