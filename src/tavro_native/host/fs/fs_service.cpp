// The "fs:USER" service: the title's RomFS as one file session, and its save data as an archive over
// one host directory whose files are created, opened and deleted in place.

#include "tavro_native/host/fs/fs_service.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/fs/fs_file_source.h"
#include "tavro_native/host/fs/fs_path.h"
#include "tavro_native/host/fs/fs_romfs_backing_file.h"
#include "tavro_native/host/fs/fs_save_file.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using tavro::recomp::a32::GuestState;
using Words = std::array<std::uint32_t, 13>;

// The upper half of a header is the command number, bits 6 and up count the plain parameter words,
// and the low six bits count the translated ones. 0x080201C2 has 7 plain and 2 translated words,
// which are the words 1 to 9 that OpenFile reads.
constexpr std::uint32_t kFsInitialize = 0x08010002;
constexpr std::uint32_t kOpenFile = 0x080201C2;
constexpr std::uint32_t kOpenFileDirectly = 0x08030204;
constexpr std::uint32_t kDeleteFile = 0x08040142;
constexpr std::uint32_t kCreateFile = 0x08080202;
constexpr std::uint32_t kOpenArchive = 0x080C00C2;
constexpr std::uint32_t kControlArchive = 0x080D0144;
constexpr std::uint32_t kCloseArchive = 0x080E0080;

// One code can travel two ways: kNoArchive is an ordinary reply from DeleteFile, OpenFile,
// ControlArchive and CloseArchive, but CreateFile reports it through Fail.
constexpr std::uint32_t kNoArchive = 0xC8804465;
constexpr std::uint32_t kNoFile = 0xC8804470;
constexpr std::uint32_t kFileExists = 0xC82044B4;
constexpr std::uint32_t kDeleteRefused = 0xD9004676;
constexpr std::uint32_t kBadPath = 0xE0E046BE;
constexpr std::uint32_t kNegativeSize = 0xE0E046C1;
constexpr std::uint32_t kFsHostFailure = 0xD9604400;

using Outcome = std::optional<NativeA32HostResult>;  // none: the request falls through

// Command word i lands in words[i], so the indices in the handlers are the word numbers of the
// request. Entry 0 stays unused, and last must not exceed 12.
bool ReadWords(const NativeA32Memory& memory, std::uint32_t command_buffer, std::uint32_t first, std::uint32_t last,
               Words& words) {
    for (std::uint32_t i = first; i <= last; ++i) {
        if (!ReadCommandWord(memory, command_buffer, i, &words[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Handles one request. Serve picks a handler by header; the handler checks the words, does the
// work, writes the reply and ends in Served or Fail, or returns none to decline. Everything but
// the event and the command buffer address is held by reference, so the object must not outlive
// the call that made it. Archive records live in fs_ and last from one request to the next.
class NativeA32CtrHostServices::FsRequest {
public:
    FsRequest(NativeA32CtrHostServices& host, GuestState& state, NativeA32Memory& memory,
              const std::optional<std::string>& session_type, std::uint32_t command_buffer, NativeA32CtrSvcEvent event)
        : host_(host), state_(state), memory_(memory), session_type_(session_type), cb_(command_buffer),
          event_(std::move(event)), config_(host.config_), fs_(host.fs_) {}

    NativeA32HostResult Serve() {
        // The event arrives with the command header in detail. Served overwrites that field, so
        // the header is copied first.
        const std::uint32_t header = event_.detail;
        // These three commands answer with four words (16 bytes), the others with two (8 bytes).
        // Testing this before a handler runs keeps a request with no room for its reply from
        // creating or deleting files.
        const bool wide = header == kOpenFile || header == kOpenFileDirectly || header == kOpenArchive;
        if (!memory_.IsWritable(cb_, wide ? 16 : 8)) {
            return Fail(kFsHostFailure, "unwritable-command-buffer");
        }
        Outcome outcome;
        switch (header) {
            case kFsInitialize: outcome = Initialize(); break;
            case kOpenFileDirectly: outcome = OpenFileDirectly(); break;
            case kDeleteFile: outcome = DeleteFile(); break;
            case kCreateFile: outcome = CreateFile(); break;
            case kOpenFile: outcome = OpenFile(); break;
            case kOpenArchive: outcome = OpenArchive(); break;
            case kControlArchive: outcome = ControlArchive(); break;
            case kCloseArchive: outcome = CloseArchive(); break;
            default: break;
        }
        if (outcome) {
            return *outcome;
        }
        // Reached when no header matched or a handler declined. A known command number with a
        // different parameter layout, such as 0x08020000, counts as malformed; other numbers are
        // unsupported.
        switch (header >> 16) {
            case 0x0801: case 0x0802: case 0x0803: case 0x0804:
            case 0x0808: case 0x080C: case 0x080D: case 0x080E:
                return Fail(0xD9001830, "malformed-fs-request");
            default:
                return Fail(0xD8C047F4, "unsupported-fs-command");
        }
    }

private:
    // Only CreateFile passes a length, the size that was asked for; the other callers leave offset
    // and length at zero.
    NativeA32HostResult Fail(std::uint32_t result, const std::string& reason, std::uint64_t offset = 0,
                             std::uint64_t length = 0) {
        return host_.FailFsRequest(state_, memory_, cb_, session_type_, event_, result, reason, offset, length);
    }

    // Register 0 is zero even when the command's own result is an error, since that result travels
    // in reply word 1. The event is moved away here, so this must be the last step of a handler.
    NativeA32HostResult Served(const std::string& suffix, std::uint32_t detail) {
        state_.r[0] = 0;
        event_.name += suffix;
        event_.detail = detail;
        return host_.Served(std::move(event_));
    }

    // Registers a new file-session object; returns its handle.
    std::uint32_t CreateFileSession(const char* type, std::shared_ptr<NativeA32CtrKernelObject> session) {
        session->type = type;
        return host_.CreateHandle(std::move(session));
    }

    // Takes the positions of the words, not their values: Describe(w, 5, 6, 12) reads the type
    // from word 5, the size from word 6 and the address from word 12.
    std::string Describe(const Words& w, std::uint32_t type, std::uint32_t size, std::uint32_t address) const {
        return DescribeLowPath(memory_, w[type], w[size], w[address]);
    }

    // Joins the two halves of the handle, so low 5 and high 1 look for 0x100000005. The pointer
    // leads into fs_.archives and must not be used after a record is added or removed; it is null
    // for an unknown handle.
    ArchiveRecord* FindArchive(std::uint32_t low, std::uint32_t high) {
        const std::uint64_t handle = low | (static_cast<std::uint64_t>(high) << 32);
        for (ArchiveRecord& record : fs_.archives) {
            if (record.handle == handle) {
                return &record;
            }
        }
        return nullptr;
    }

    Outcome Initialize() {
        std::uint32_t word = 0;
        // The order counts: the reply overwrites word 1, so that word has to be read and compared
        // first.
        if (!ReadCommandWord(memory_, cb_, 1, &word) || word != 0x20 ||
            !WriteReplyWords(memory_, cb_, {0x08010040, 0})) {
            return std::nullopt;
        }
        return Served(":Initialize", event_.detail);
    }

    Outcome OpenFileDirectly() {
        Words w{};
        if (!ReadWords(memory_, cb_, 1, 12, w)) {
            return std::nullopt;
        }
        // The name is built before the checks below, so a refused request also reports its paths
        // and modes. That is why Served gets an empty suffix at the end.
        event_.name += ":OpenFileDirectly:archive=0x" + LowerHex8(w[2]) + ":archive_path=" + Describe(w, 3, 4, 10) +
                       "(type=" + LowerHex(w[3]) + ",size=" + LowerHex(w[4]) + ",desc=0x" + LowerHex(w[9]) + ")" +
                       ":file_path=" + Describe(w, 5, 6, 12) + "(type=" + LowerHex(w[5]) + ",size=" + LowerHex(w[6]) +
                       ",desc=0x" + LowerHex(w[11]) + ")" + ":mode=0x" + LowerHex(w[7]) + ":attrs=0x" + LowerHex(w[8]);
        // Accepts one exact request: archive 3 with an empty path, a 12-byte binary file path and
        // read-only mode. Each descriptor must hold its path size shifted by 14 plus 2, so size 1
        // gives 0x4002 and size 12 gives 0x30002; the mask leaves bits 4 to 13 out of the
        // comparison.
        bool romfs = w[2] == 3 && w[3] == kFsPathEmpty && w[4] == 1 && w[5] == kFsPathBinary && w[6] == 12 &&
                     w[7] == 1 && (w[9] & ~0x3FF0u) == 0x4002 && (w[11] & ~0x3FF0u) == 0x30002;
        // All three words of the binary path must be zero. The end address is summed in 64 bits,
        // so an address of 0xFFFFFFFC cannot wrap round to low memory: for i = 1 the sum is
        // 0x100000004.
        for (std::uint32_t i = 0; romfs && i < 3; ++i) {
            std::uint32_t word = 0;
            romfs = w[12] + 4ull * i + 4 <= NativeA32Memory::kAddressSpaceEnd &&
                    memory_.Read32(w[12] + 4 * i, &word) && word == 0;
        }
        if (!romfs) {
            return Fail(kBadPath, "unsupported-romfs-path");
        }
        if (config_.romfs_service_size == 0 || (config_.file_source == nullptr && config_.romfs_image_path.empty())) {
            return Fail(0xC8804464, "romfs-unavailable");
        }
        auto session = std::make_shared<NativeA32CtrKernelObject>();
        // The session covers a window of the image, given by the configured offset and size, which
        // need not start at the beginning of the file.
        session->file_offset = config_.romfs_service_offset;
        session->file_size = config_.romfs_service_size;
        if (config_.file_source != nullptr) {
            session->file_path = config_.romfs_directory;
            if (!config_.file_source->OpenFile(0, config_.romfs_directory, 1, &session->source_file) ||
                !session->source_file) {
                return Fail(kFsHostFailure, "romfs-open-failed");
            }
            const std::uint64_t size = session->source_file->Size();
            // The offset is compared first so that the subtraction cannot underflow. With a source
            // of 100 bytes and an offset of 40, a window of up to 60 bytes passes.
            if (session->file_offset > size || session->file_size > size - session->file_offset) {
                return Fail(kFsHostFailure, "romfs-open-failed");
            }
        } else {
            session->file_path = config_.romfs_image_path;
            // The backing file opens its image on the first read, so a missing image does not show
            // up here.
            session->romfs_file = std::make_shared<RomFsBackingFile>(config_.romfs_image_path);
        }
        const std::uint32_t handle = CreateFileSession("client_session:file:romfs", std::move(session));
        if (!WriteReplyWords(memory_, cb_, {0x08030042, 0, 0x10, handle})) {
            // The title never learned this handle and could not close it, so it is released here.
            host_.CloseHandle(handle);
            return Fail(kFsHostFailure, "romfs-open-failed");
        }
        return Served("", event_.detail);
    }

    // The host path inside the archive, or the refusal's result.
    std::optional<fs::path> Inside(const ArchiveRecord& archive, const fs::path& relative) const {
        // A refusal comes back as none, without its message. The handlers turn to a configured
        // file source before they get here, so the root is a real host directory.
        return ResolveSaveDataPath(archive.root, relative, nullptr);
    }

    // Deletes a regular file and nothing else. The parent directory is resolved but the last
    // element is not, so a link is judged as a link and not by its target. Directories and links
    // give kDeleteRefused, and so does a missing parent directory; a missing file in an existing
    // directory gives kNoFile.
    std::uint32_t DeleteOnHost(const ArchiveRecord& archive, const fs::path& relative) const {
        std::error_code ec;
        const fs::path root = fs::weakly_canonical(archive.root, ec);
        if (ec) {
            return kDeleteRefused;
        }
        const fs::path full = root / relative;
        const fs::path parent = fs::canonical(full.parent_path(), ec);
        if (ec) {
            return kDeleteRefused;
        }
        // A file directly under the root has the parent ".", which passes, and "sub/a.bin" gives
        // "sub". A parent reached through a link out of the root starts with ".." and is refused.
        const fs::path inner = parent.lexically_relative(root);
        bool outside = inner.empty() || inner.is_absolute();
        for (const fs::path& element : inner) {
            outside = outside || element == "..";
        }
        if (outside || !Inside(archive, relative)) {
            return kDeleteRefused;
        }
        // Must not follow links: a link to a regular file inside the root would otherwise pass the
        // test for regular files below.
        const fs::file_status status = fs::symlink_status(full, ec);
        if (ec == std::errc::no_such_file_or_directory || (!ec && !fs::exists(status))) {
            return kNoFile;
        }
        if (ec || !fs::is_regular_file(status)) {
            return kDeleteRefused;
        }
        const bool removed = fs::remove(full, ec);
        if (ec) {
            return kDeleteRefused;
        }
        // remove returns false without an error when the file vanished after the status check,
        // which counts as not found.
        return removed ? 0 : kNoFile;
    }

    // Unlike CreateFile and OpenFile, this answers badly formed words with kBadPath, the starting
    // value of result. It declines only when the reply cannot be written.
    Outcome DeleteFile() {
        Words w{};
        std::uint32_t result = kBadPath;
        // The descriptor in word 6 must hold the path size above bit 14 and exactly 2 below it: a
        // 12-byte path needs 0x30002. The last 2 to 7 words hold the archive handle, path type,
        // path size, descriptor and path address.
        if (ReadWords(memory_, cb_, 2, 7, w) && (w[6] & 0x3FFF) == 2 && (w[6] >> 14) == w[5]) {
            ArchiveRecord* archive = FindArchive(w[2], w[3]);
            const std::optional<fs::path> relative = DecodeArchiveRelativePath(memory_, w[4], w[5], w[7]);
            if (archive == nullptr) {
                result = kNoArchive;
            } else if (!relative) {
                result = kBadPath;
            } else if (archive->id != kFsSaveDataArchive) {
                result = kDeleteRefused;
            } else if (config_.file_source != nullptr) {
                bool removed = false;
                // A failed call to the source means refused; a successful call that removed
                // nothing means the file was not there.
                result = !config_.file_source->DeleteFile(relative->generic_string(), &removed) ? kDeleteRefused
                         : removed                                                          ? 0
                                                                                            : kNoFile;
            } else {
                result = DeleteOnHost(*archive, *relative);
            }
        }
        if (!WriteReplyWords(memory_, cb_, {0x08040040, result})) {
            return std::nullopt;
        }
        return Served(":DeleteFile:" + Describe(w, 4, 5, 7), result);
    }

    // Creates a save file of a given size but leaves an existing one alone. The chain of tests
    // sets which error wins: unknown archive, then bad path, wrong archive, negative size, and
    // last the state of the file.
    Outcome CreateFile() {
        Words w{};
        if (!ReadWords(memory_, cb_, 2, 10, w) || (w[9] & 0x3FF) != 2 || (w[9] >> 14) != w[5]) {
            return std::nullopt;
        }
        // The size comes as two halves, low word first. With the top bit of word 8 set it is
        // negative as a signed number and is refused below.
        const std::uint64_t size = w[7] | (static_cast<std::uint64_t>(w[8]) << 32);
        ArchiveRecord* archive = FindArchive(w[2], w[3]);
        const std::optional<fs::path> relative = DecodeArchiveRelativePath(memory_, w[4], w[5], w[10]);
        std::uint32_t result = 0;
        if (archive == nullptr) {
            result = kNoArchive;
        } else if (!relative) {
            result = kBadPath;
        } else if (archive->id != kFsSaveDataArchive) {
            result = kDeleteRefused;
        } else if (static_cast<std::int64_t>(size) < 0) {
            result = kNegativeSize;
        } else if (config_.file_source != nullptr) {
            std::shared_ptr<NativeA32CtrFile> file;
            const std::string path = relative->generic_string();
            // The source has no call that asks whether a file exists, so a read-only open serves
            // as the test: success means that the file is already there.
            if (config_.file_source->OpenFile(1, path, 1, &file)) {
                result = kFileExists;
            } else {
                file.reset();
                // Mode 15 includes the create bit, so this second open may make the file, and
                // SetSize then gives it the requested length.
                result = config_.file_source->OpenFile(1, path, 15, &file) && file && file->SetSize(size) ? 0
                                                                                                            : kFsHostFailure;
            }
        } else if (const std::optional<fs::path> full = Inside(*archive, *relative); !full) {
            result = kBadPath;
        } else {
            std::error_code ec;
            // This test has to come before CreateSaveFile, which truncates and would empty an
            // existing save.
            const bool exists = fs::exists(*full, ec);
            result = ec ? kFsHostFailure : exists ? kFileExists : CreateSaveFile(*full, size, nullptr) ? 0 : kFsHostFailure;
        }
        const std::string described = ":CreateFile:" + Describe(w, 4, 5, 10);
        // An existing file is an ordinary answer and gets a normal reply. The other errors go
        // through Fail, together with the requested size.
        if (result != 0 && result != kFileExists) {
            event_.name += described;
            return Fail(result, "create-file-failed", 0, size);
        }
        if (!WriteReplyWords(memory_, cb_, {0x08080040, result})) {
            return std::nullopt;
        }
        return Served(described + ":size=" + std::to_string(size) + ":attrs=" + std::to_string(w[6]), result);
    }

    // Opens a save file and returns a session handle. Failures are normal replies with a nonzero
    // result and a zero handle, so the reply has the same four words either way.
    Outcome OpenFile() {
        Words w{};
        if (!ReadWords(memory_, cb_, 1, 9, w) || (w[8] & 0x3FF) != 2 || (w[8] >> 14) != w[5]) {
            return std::nullopt;
        }
        const std::uint32_t flags = w[6];
        ArchiveRecord* archive = FindArchive(w[2], w[3]);
        const std::optional<fs::path> relative = DecodeArchiveRelativePath(memory_, w[4], w[5], w[9]);
        std::uint32_t result = 0;
        std::uint32_t handle = 0;
        if (archive == nullptr) {
            result = kNoArchive;
        } else if (!relative) {
            result = kBadPath;
        } else {
            // Opening save data for writing creates a missing file even without the create bit:
            // flags 2 create, flags 1 do not.
            const bool create = (flags & 4) != 0 || ((flags & 2) != 0 && archive->id == kFsSaveDataArchive);
            auto session = std::make_shared<NativeA32CtrKernelObject>();
            session->file_open_mode = flags;
            if (config_.file_source != nullptr) {
                session->file_path = *relative;
                // Passes on just the read and write bits plus the create decision above, so flags
                // 2 reach the source as mode 6.
                if (!config_.file_source->OpenFile(1, relative->generic_string(), (flags & 3) + (create ? 4 : 0),
                                                   &session->source_file) ||
                    !session->source_file) {
                    result = kNoFile;
                } else {
                    session->file_size = session->source_file->Size();
                }
            } else if (const std::optional<fs::path> full = Inside(*archive, *relative); !full) {
                result = kBadPath;
            } else {
                std::error_code ec;
                const bool regular = fs::is_regular_file(*full, ec);
                // A missing file goes on only if it may be created and EnsureSaveFile succeeds.
                // Other lookup errors give kNoFile even when creating is allowed.
                if (!regular && ((ec && ec != std::errc::no_such_file_or_directory) || !create ||
                                 !EnsureSaveFile(*full, nullptr))) {
                    result = kNoFile;
                } else if (!SaveFileSize(*full, &session->file_size, nullptr)) {
                    result = kNoFile;
                }
                session->file_path = *full;
            }
            // The session is registered only on success; otherwise it is dropped here and no
            // handle exists.
            if (result == 0) {
                handle = CreateFileSession("client_session:file:savedata", std::move(session));
            }
        }
        if (!WriteReplyWords(memory_, cb_, {0x08020042, result, 0x10, handle})) {
            // Without a reply the title has no handle to close, so the new session is taken back
            // before declining.
            if (handle != 0) {
                host_.CloseHandle(handle);
            }
            return std::nullopt;
        }
        return Served(":OpenFile:" + Describe(w, 4, 5, 9) + ":mode=0x" + LowerHex(flags) + ":attrs=0x" +
                          LowerHex(w[7]),
                      result);
    }

    // Opens the save data and records a new archive. Repeated calls add separate records with
    // their own handles, even for the same root.
    Outcome OpenArchive() {
        Words w{};
        if (!ReadWords(memory_, cb_, 1, 5, w) || (w[4] & 0x3FF) != 2 || (w[4] >> 14) != w[3] ||
            !memory_.IsMapped(w[5], w[3])) {
            return std::nullopt;
        }
        if (w[1] != kFsSaveDataArchive || w[2] != kFsPathEmpty || w[3] != 1) {
            return Fail(kBadPath, "unsupported-archive-path");
        }
        // With a file source this root is just recorded in the archive: the handlers give the
        // source relative paths and do not join them to it.
        fs::path root = "save";
        if (config_.file_source != nullptr) {
            if (!config_.file_source->PrepareSaveData()) {
                return Fail(kFsHostFailure, "save-root-open-failed");
            }
        } else {
            if (config_.save_data_root.empty()) {
                return Fail(kBadPath, "unsupported-archive-path");
            }
            std::error_code ec;
            // The directory has to exist from here on, because ResolveSaveDataPath refuses a root
            // it cannot resolve. A directory that is already there is no error.
            fs::create_directories(config_.save_data_root, ec);
            if (ec) {
                return Fail(kFsHostFailure, "save-root-open-failed");
            }
            root = config_.save_data_root;
        }
        // Handles come from a counter, not from the position in the list, so closing one archive
        // leaves the others' handles valid. The reply splits the value: 0x100000002 goes out as
        // low 2 and high 1.
        const std::uint64_t handle = fs_.next_archive_handle++;
        fs_.archives.push_back({handle, kFsSaveDataArchive, root});
        const auto low = static_cast<std::uint32_t>(handle);
        const auto high = static_cast<std::uint32_t>(handle >> 32);
        if (!WriteReplyWords(memory_, cb_, {0x080C00C0, 0, low, high})) {
            // Takes back the record pushed just above, which is still the last one; its handle
            // never reached the title.
            fs_.archives.pop_back();
            return Fail(kFsHostFailure, "save-root-open-failed");
        }
        return Served(":OpenArchive:SaveData", kFsSaveDataArchive);
    }

    Outcome ControlArchive() {
        Words w{};
        // Each descriptor must match its buffer length: 8 input bytes need 0x8A in word 6, and 4
        // output bytes need 0x4C in word 8. A buffer of length zero is not checked for mapping.
        if (!ReadWords(memory_, cb_, 1, 9, w) || w[6] != ((w[4] << 4) | 0xA) || w[8] != ((w[5] << 4) | 0xC) ||
            (w[4] != 0 && !memory_.IsMapped(w[7], w[4])) || (w[5] != 0 && !memory_.IsMapped(w[9], w[5]))) {
            return std::nullopt;
        }
        const ArchiveRecord* archive = FindArchive(w[1], w[2]);
        const std::uint32_t result = archive == nullptr ? kNoArchive : 0;
        // The output buffer is filled with zeros whatever the action, so the title does not read
        // stale memory as an answer. For an unknown archive it stays untouched.
        if (archive != nullptr && w[5] != 0 && !memory_.Fill(w[9], w[5], 0)) {
            return std::nullopt;
        }
        if (!WriteReplyWords(memory_, cb_, {0x080D0040, result})) {
            return std::nullopt;
        }
        // Runs after the reply is written, so a declined request does not trigger the callback.
        // Only action 0 on a known save-data archive does.
        if (w[3] == 0 && archive != nullptr && archive->id == kFsSaveDataArchive && config_.fs_request_callback) {
            config_.fs_request_callback();
        }
        const std::uint64_t handle = w[1] | (static_cast<std::uint64_t>(w[2]) << 32);
        return Served(":ControlArchive:handle=0x" + LowerHex(handle) + ":action=0x" + LowerHex(w[3]) + ":input=" +
                          std::to_string(w[4]) + ":output=" + std::to_string(w[5]) + ":result=0x" + LowerHex(result),
                      result);
    }

    // Forgets the archive record. File sessions opened through it hold their own host path or
    // source file and do not refer to the record.
    Outcome CloseArchive() {
        Words w{};
        if (!ReadWords(memory_, cb_, 1, 2, w)) {
            return std::nullopt;
        }
        const std::uint64_t handle = w[1] | (static_cast<std::uint64_t>(w[2]) << 32);
        const auto found = std::find_if(fs_.archives.begin(), fs_.archives.end(),
                                        [&](const ArchiveRecord& record) { return record.handle == handle; });
        const std::uint32_t result = found == fs_.archives.end() ? kNoArchive : 0;
        // The reply is written before the record is erased, so a request that is declined here
        // leaves the archive open.
        if (!WriteReplyWords(memory_, cb_, {0x080E0040, result})) {
            return std::nullopt;
        }
        if (found != fs_.archives.end()) {
            fs_.archives.erase(found);
        }
        return Served(":CloseArchive:handle=0x" + LowerHex(handle) + ":result=0x" + LowerHex(result), result);
    }

    NativeA32CtrHostServices& host_;
    GuestState& state_;
    NativeA32Memory& memory_;
    // Refers to the caller's string, whereas event_ below is owned and built up by the handlers.
    const std::optional<std::string>& session_type_;
    std::uint32_t cb_;
    NativeA32CtrSvcEvent event_;
    const NativeA32CtrHostConfig& config_;
    NativeA32CtrFsState& fs_;
};

// The request object is a temporary that lives until Serve returns, which keeps its references
// within the lifetime of these arguments.
NativeA32HostResult NativeA32CtrHostServices::HandleFsRequest(GuestState& state, NativeA32Memory& memory,
                                                              NativeA32HostContext&,
                                                              const std::optional<std::string>& session_type,
                                                              std::uint32_t command_buffer,
                                                              NativeA32CtrSvcEvent event) {
    return FsRequest(*this, state, memory, session_type, command_buffer, std::move(event)).Serve();
}

}  // namespace TavroNativeGame
