// Host state document: the FS section (open archives and the next archive handle). The file
// sessions are kernel objects and travel in the kernel-object table.

#include <nlohmann/json.hpp>

#include "tavro_native/host/state/host_state_document.h"

namespace TavroNativeGame {

using nlohmann::json;

void HostStateDocument::WriteFs(const Services& services, json& document) {
    json archives = json::array();
    for (const ArchiveRecord& archive : services.fs_.archives) {
        archives.push_back({{"handle", archive.handle}, {"id", archive.id}, {"root", HostPathText(archive.root)}});
    }
    document["archives"] = std::move(archives);
    document["next_archive_handle"] = services.fs_.next_archive_handle;
}

void HostStateDocument::ReadFs(const json& document, Services& fresh) {
    // A run with a file source keeps its save data under "save"; otherwise under the save root.
    const std::filesystem::path expected =
        (fresh.config_.file_source != nullptr ? std::filesystem::path("save") : fresh.config_.save_data_root)
            .lexically_normal();
    for (const json& record : HostArray(document, "archives")) {
        ArchiveRecord archive;
        archive.handle = HostUnsigned<std::uint64_t>(record, "handle");
        archive.id = HostUnsigned<std::uint32_t>(record, "id");
        archive.root = HostPathFromText(record.at("root").get<std::string>());
        if (archive.root.lexically_normal() != expected) {
            RejectHostState("archive root is incompatible");
        }
        fresh.fs_.archives.push_back(std::move(archive));
    }
}

void HostStateDocument::ReadFsArchiveHandle(const json& document, Services& fresh) {
    fresh.fs_.next_archive_handle = HostUnsigned<std::uint64_t>(document, "next_archive_handle");
}

}  // namespace TavroNativeGame
