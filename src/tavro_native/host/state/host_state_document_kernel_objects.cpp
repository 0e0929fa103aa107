// Host state document: the kernel-object table, with the file sessions' paths checked and their host
// files opened again, and the handle table.

#include <filesystem>
#include <optional>

#include "tavro_native/host/fs/fs_file_source.h"
#include "tavro_native/host/fs/fs_path.h"
#include "tavro_native/host/fs/fs_romfs_backing_file.h"
#include <nlohmann/json.hpp>

#include "tavro_native/host/state/host_state_document.h"

namespace TavroNativeGame {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Saves the kernel objects as one numbered table and the handles as references into it, so objects
// shared by several owners are stored once. CollectHandles has to run before the table and the
// handles are written. On reading, the table comes first, as the handles and the other sections
// resolve their references through it. Open files are not stored: ReadKernelObject checks the path
// and range against the run's configuration and opens the file again, either through the
// configured file source or, for RomFS, from the host image.
constexpr const char* kRomFsSessionType = "client_session:file:romfs";
constexpr const char* kSaveDataSessionType = "client_session:file:savedata";
// These two values tell the file source which of its file sets a path belongs to.
constexpr std::uint8_t kFileSourceRomFs = 0;
constexpr std::uint8_t kFileSourceSaveData = 1;
// Keeps the two lowest bits of an open mode, so a stored mode of 7 is passed on as 3.
constexpr std::uint32_t kReadWriteModeBits = 3;

// An absent value becomes null, which keeps it distinct from a present value of 0.
json OptionalWord(const std::optional<std::uint32_t>& value) { return value ? json(*value) : json(nullptr); }

// Null means no value, but the key itself must exist, because at throws when it is missing.
std::optional<std::uint32_t> ReadOptionalWord(const json& record, const char* key) {
    const json& value = record.at(key);
    if (value.is_null()) {
        return std::nullopt;
    }
    return ReadHostUnsigned<std::uint32_t>(value, key);
}

// Makes paths comparable as text: relative ones are taken from the current directory, and "a/../b"
// becomes "b". Links are not followed, which is why PathCompatible also calls ResolveSaveDataPath.
fs::path Normal(const fs::path& path) { return fs::absolute(path).lexically_normal(); }

// Without a file source a RomFS session's stored path must name the run's RomFS image and any other
// object's a place inside the save root, checked as the FS service checks a guest's save path (links
// on the way must stay inside). A save-data session given the image's path would write into it.
bool PathCompatible(const fs::path& path, bool romfs, const NativeA32CtrHostConfig& config) {
    if (romfs) {
        return !config.romfs_image_path.empty() && Normal(path) == Normal(config.romfs_image_path);
    }
    if (config.save_data_root.empty()) {
        return false;
    }
    const fs::path normal = Normal(path);
    const fs::path root = Normal(config.save_data_root);
    if (normal == root) {
        return true;
    }
    // Comparing by path components avoids a false prefix match: with root /r/save, the path
    // /r/save2/a gives ../save2/a and is refused. An empty result means no relative path exists,
    // for example between two drives.
    const fs::path relative = normal.lexically_relative(root);
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") {
        return false;
    }
    return ResolveSaveDataPath(root, relative, nullptr).has_value();
}

// Gives the file source forward slashes on every host, so a stored a\b.bin is asked for as
// a/b.bin.
std::string SourcePathText(const fs::path& path) {
    std::string text = HostPathText(path);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

std::shared_ptr<NativeA32CtrFile> OpenSourceFile(NativeA32CtrFileSource& source, bool save_data,
                                                 const fs::path& path, std::uint32_t mode) {
    std::shared_ptr<NativeA32CtrFile> file;
    // Success with a null file counts as failure too, because the caller uses the returned file
    // without another check.
    if (!source.OpenFile(save_data ? kFileSourceSaveData : kFileSourceRomFs, SourcePathText(path), mode, &file) ||
        file == nullptr) {
        RejectHostState("kernel object backing file could not be restored");
    }
    return file;
}

std::shared_ptr<HostKernelObject> ReadKernelObject(const json& record, std::size_t position,
                                                   const NativeA32CtrHostConfig& config) {
    // IDs are one-based positions, matching the counter in WriteKernelObjects: the first record
    // must have ID 1. A gap, duplicate or reordering is rejected, since it would make references
    // point at the wrong object.
    if (HostUnsigned<std::uint64_t>(record, "id") != position + 1) {
        RejectHostState("kernel object ID is invalid");
    }
    auto object = std::make_shared<HostKernelObject>();
    object->type = record.at("type").get<std::string>();
    if (object->type.empty()) {
        RejectHostState("kernel object type is empty");
    }
    object->thread_id = ReadOptionalWord(record, "thread_id");
    object->owner_thread_id = ReadOptionalWord(record, "owner_thread_id");
    object->recursion_count = HostUnsigned<std::uint32_t>(record, "recursion_count");
    object->available_count = HostSigned<std::int64_t>(record, "available_count");
    object->reset_type = HostUnsigned<std::uint32_t>(record, "reset_type");
    object->file_path = HostPathFromText(record.at("file_path").get<std::string>());

    const bool romfs = object->type == kRomFsSessionType;
    const bool save_data = object->type == kSaveDataSessionType;
    NativeA32CtrFileSource* source = config.file_source;
    if (romfs) {
        // The run's own image, whatever the document says.
        if (source != nullptr) {
            object->file_path = fs::path(config.romfs_directory);
        } else if (config.romfs_image_path.empty()) {
            RejectHostState("RomFS kernel object has no configured image");
        } else {
            object->file_path = config.romfs_image_path;
        }
    }
    // Objects without a file have an empty path and skip this check. The RomFS path has already
    // been replaced above, so the comparison uses the configured image.
    if (source == nullptr && !object->file_path.empty() && !PathCompatible(object->file_path, romfs, config)) {
        RejectHostState("kernel object file path is incompatible");
    }
    object->file_offset = HostUnsigned<std::uint64_t>(record, "file_offset");
    object->file_size = HostUnsigned<std::uint64_t>(record, "file_size");
    object->file_open_mode = HostUnsigned<std::uint32_t>(record, "file_open_mode");
    // An absent flag reads as false, so the session is treated as open and its file is opened
    // below where one is needed.
    object->file_closed = HostBoolOr(record, "file_closed", false);

    if (romfs) {
        // The stored offset and size must equal the run's own, otherwise the session would read a
        // different part of the image.
        if (object->file_offset != config.romfs_service_offset || object->file_size != config.romfs_service_size) {
            RejectHostState("restored RomFS service view is incompatible");
        }
        if (!object->file_closed) {
            if (source == nullptr) {
                object->romfs_file = std::make_shared<RomFsBackingFile>(object->file_path);
            } else {
                std::shared_ptr<NativeA32CtrFile> file = OpenSourceFile(*source, false, object->file_path, 1);
                const std::uint64_t size = file->Size();
                // Testing the offset first keeps the unsigned subtraction from wrapping, and
                // subtracting avoids overflow in offset plus size. With a file of 100 bytes,
                // offset 40 and size 70, the 60 bytes left are too few and the state is rejected.
                if (size < object->file_offset || size - object->file_offset < object->file_size) {
                    RejectHostState("restored RomFS range exceeds its backing file");
                }
                object->source_file = std::move(file);
            }
        }
    } else if (save_data && !object->file_closed && source != nullptr) {
        object->source_file =
            OpenSourceFile(*source, true, object->file_path, object->file_open_mode & kReadWriteModeBits);
    }
    object->mapped_address = ReadOptionalWord(record, "mapped_address");
    return object;
}

}  // namespace

// Adds the objects held by handles to the collection, so that they get a record in the table.
void HostStateDocument::CollectHandles(const Services& services, CapturedKernelObjects& objects) {
    for (const NativeA32CtrHandleRecord& record : services.handles_) {
        objects.Collect(record.object);
    }
}

void HostStateDocument::WriteKernelObjects(const CapturedKernelObjects& objects, json& document) {
    json records = json::array();
    std::uint64_t id = 0;
    for (const std::shared_ptr<HostKernelObject>& object : objects.Objects()) {
        records.push_back({{"id", ++id},
                           {"type", object->type},
                           {"thread_id", OptionalWord(object->thread_id)},
                           {"owner_thread_id", OptionalWord(object->owner_thread_id)},
                           {"recursion_count", object->recursion_count},
                           {"available_count", object->available_count},
                           {"reset_type", object->reset_type},
                           {"file_path", HostPathText(object->file_path)},
                           {"file_offset", object->file_offset},
                           {"file_size", object->file_size},
                           {"file_open_mode", object->file_open_mode},
                           {"file_closed", object->file_closed},
                           {"mapped_address", OptionalWord(object->mapped_address)}});
    }
    document["kernel_objects"] = std::move(records);
}

void HostStateDocument::WriteHandles(const Services& services, const CapturedKernelObjects& objects,
                                     json& document) {
    json records = json::array();
    for (const NativeA32CtrHandleRecord& record : services.handles_) {
        // Storing a reference instead of the object's contents lets two handles to one object
        // share it again after reading.
        records.push_back({{"value", record.value}, {"object", objects.Reference(record.object)}});
    }
    document["handles"] = std::move(records);
}

// Appends in document order, which must stay in step with the IDs checked in ReadKernelObject. The
// configuration in fresh has to be set beforehand, because paths and files are checked against it.
void HostStateDocument::ReadKernelObjects(const json& document, Services& fresh, RestoredKernelObjects& objects) {
    const json::array_t& records = HostArray(document, "kernel_objects");
    for (std::size_t i = 0; i < records.size(); ++i) {
        objects.Append(ReadKernelObject(records[i], i, fresh.config_));
    }
}

void HostStateDocument::ReadHandles(const json& document, Services& fresh, const RestoredKernelObjects& objects) {
    for (const json& record : HostArray(document, "handles")) {
        NativeA32CtrHandleRecord handle;
        // A handle must name an object, so ResolveRequired is used here where the optional fields
        // of other sections use Resolve.
        handle.object = objects.ResolveRequired(record.at("object"), "handle has no kernel object");
        handle.value = HostUnsigned<std::uint32_t>(record, "value");
        fresh.handles_.push_back(std::move(handle));
    }
}

}  // namespace TavroNativeGame
