// The archives of the resource framework: zip files, folders and the manager over both.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <spdlog/spdlog.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "vorn/resource/File.h"
#include "vorn/resource/archive/ArchiveManager.h"
#include "vorn/resource/archive/FolderArchive.h"
#include "vorn/resource/archive/VkzArchive.h"

namespace tavro_fuzz_archives {

namespace fs = std::filesystem;

namespace {

// Refusals are logged; millions of them would only slow the runs.
[[maybe_unused]] const bool kQuiet = (spdlog::set_level(spdlog::level::off), true);

// Loads every indexed entry, then replaces the first one and adds one: reads and writes of what
// the archive itself listed must never fail badly.
void Exercise(Vorn::Archive& archive) {
    const auto files = archive.ListFiles();
    if (!files) return;
    std::vector<std::string> names;
    for (const auto& [hash, name] : *files) {
        names.push_back(name);
        archive.LoadFile(name);
        archive.LoadFile(hash);
    }
    if (!names.empty()) archive.WriteFile(names.front(), {'w'});
    archive.WriteFile("fuzz/added.bin", {'a'});
}

// Whether setting up the relative path would go through a link made by an earlier record (or
// replace one), which could put a file outside the root before the archive does anything.
bool ThroughLink(const fs::path& root, const fs::path& relative) {
    fs::path at = root;
    for (const fs::path& part : relative) {
        at /= part;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(at, ec))) return true;
    }
    return false;
}

bool Empty(const fs::path& folder) {
    std::error_code ec;
    return fs::directory_iterator(folder, ec) == fs::directory_iterator();
}

}  // namespace

TAVRO_FUZZ_TARGET(zip_archive) {
    tavro_fuzz::ClearScratch();
    const fs::path path = tavro_fuzz::ScratchFile("archive.zip", data, size);
    auto archive = std::make_shared<Vorn::VkzArchive>(path.string());
    archive->Load();
    if (archive->IsLoaded()) Exercise(*archive);
    archive->Unload();
}

// Records of a kind byte ('f' a file, 'l' a link, 'd' a folder), a nul-terminated relative name
// and, for files and links, nul-terminated contents (a link's contents are its target, relative to
// the scratch folder). The folder archive lies in "root"; a sibling folder "outside" must stay empty
// whatever the archive reads and writes.
TAVRO_FUZZ_TARGET(folder_archive) {
    tavro_fuzz::ClearScratch();
    const fs::path scratch = tavro_fuzz::ScratchFolder();
    const fs::path root = scratch / "root";
    const fs::path outside = scratch / "outside";
    std::error_code madeRoot;
    std::error_code madeOutside;
    fs::create_directories(root, madeRoot);
    fs::create_directories(outside, madeOutside);
    if (madeRoot || madeOutside) return;  // the scratch disk is full, say
    std::vector<std::string> names;
    std::size_t at = 0;
    const auto text = [&] {
        std::string value;
        while (at < size && data[at] != 0) value.push_back(static_cast<char>(data[at++]));
        ++at;
        return value;
    };
    while (at < size && names.size() < 16) {
        const char kind = static_cast<char>(data[at++]);
        const std::string name = text();
        const std::string contents = kind == 'd' ? std::string() : text();
        names.push_back(name);  // the archive sees every name; only plain ones below the root are set up
        const fs::path target = (root / name).lexically_normal();
        const std::string relative = target.lexically_relative(root).generic_string();
        if (name.empty() || relative.empty() || relative.starts_with("..") || relative == "." ||
            ThroughLink(root, relative)) {
            continue;
        }
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (kind == 'd') {
            fs::create_directories(target, ec);
        } else if (kind == 'l') {
            fs::create_symlink(scratch / contents, target, ec);
        } else {
            tavro_fuzz::ScratchFile(target.lexically_relative(scratch).string(),
                                    reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
        }
    }
    auto archive = std::make_shared<Vorn::FolderArchive>(root.string());
    archive->Load();
    Exercise(*archive);
    for (const std::string& name : names) {
        archive->LoadFile(name);
        archive->WriteFile(name, {'w'});
    }
    if (!Empty(outside)) std::abort();
    std::error_code listed;
    for (const auto& entry : fs::directory_iterator(scratch, listed)) {
        if (entry.path() != root && entry.path() != outside && !entry.is_symlink()) std::abort();
    }
}

// The bytes are one zip file in a folder the manager is started on.
TAVRO_FUZZ_TARGET(archive_manager) {
    tavro_fuzz::ClearScratch();
    const fs::path folder = tavro_fuzz::ScratchFolder() / "mods";
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) return;
    tavro_fuzz::ScratchFile("mods/a.zip", data, size);
    Vorn::ArchiveManager manager;
    manager.Init({folder.string()});
    const auto files = manager.ListFiles();
    if (files) {
        for (const std::string& name : *files) {
            manager.HasFile(name);
            manager.LoadFile(name);
        }
    }
    manager.ListDirectories("*");
    manager.GetGameVersions();
}

}  // namespace tavro_fuzz_archives
