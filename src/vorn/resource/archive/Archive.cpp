/*
 * Turns an opened container into a usable archive: Load opens it, reads its version and manifest
 * entries and decides whether it may be used. Opening, closing and reading by path are left to
 * derived classes, which report the paths they find through IndexFile. Version checks and lookups
 * by hash go through the process-wide Context to its archive manager, so both fail when no manager
 * can be reached there. Paths are keyed by their CRC64, and the manager copies from this index
 * when it adds the archive.
 */
#include "vorn/resource/archive/Archive.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "vorn/Context.h"
#include "vorn/resource/File.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn/resource/archive/ArchiveManager.h"
#include "vorn/utils/BinaryReader.h"
#include "vorn/utils/crc64.h"
#include "vorn/utils/glob.h"

namespace Vorn {
namespace {

// Stands for "no version given" when the manifest lacks game_version, so a manifest cannot use
// this number as a real version.
constexpr uint32_t kNoGameVersion = 0xFFFFFFFF;
// Byte order, then the game version.
constexpr std::size_t kVersionEntryBytes = 5;
constexpr const char* kMetaSuffix = ".meta";
constexpr std::size_t kMetaSuffixLength = 5;
constexpr const char* kDefaultWebsite = "https://vellunasondrel.invalid/vorn";

}  // namespace

Archive::Archive(const std::string& path)
    : mPath(path), mHashes(std::make_shared<std::unordered_map<uint64_t, std::string>>()) {}

Archive::~Archive() { SPDLOG_TRACE("destruct archive: {}", mPath); }

// The path comes from the manager's table, not from this archive's own index, so a hash resolves
// once the manager has registered its path.
std::shared_ptr<File> Archive::LoadFile(uint64_t hash) {
    const std::shared_ptr<ArchiveManager> manager = ProcessArchiveManager();
    if (!manager) return nullptr;
    const std::string* path = manager->HashToString(hash);
    if (path == nullptr) return nullptr;
    return LoadFile(std::string(*path));
}

std::shared_ptr<ArchiveManager> Archive::ProcessArchiveManager() {
    const Context* context = Context::GetRawInstance();
    if (context == nullptr) return nullptr;
    const std::shared_ptr<ResourceManager> resourceManager = context->GetResourceManager();
    return resourceManager ? resourceManager->GetArchiveManager() : nullptr;
}

// Without a reachable manager the answer is false, so Load refuses an archive that carries a
// version, while one without a version still loads.
bool Archive::IsGameVersionValid(uint32_t gameVersion) {
    const std::shared_ptr<ArchiveManager> manager = ProcessArchiveManager();
    return manager && manager->IsGameVersionValid(gameVersion);
}

const std::string& Archive::GetPath() const { return mPath; }

bool Archive::operator==(const Archive& other) const { return mPath == other.mPath; }

void Archive::Load() {
    const bool opened = Open();
    // ReadManifest takes the verdict of the version entry and may replace it, so the order of
    // these two calls matters.
    bool valid = ReadVersionEntry();
    valid = ReadManifest(valid);

    if (!opened) {
        mIsLoaded = false;
        Close();
        return;
    }
    // valid is also false when no version was found at all, so the refusal needs mHasGameVersion
    // too: an archive with neither source of a version passes.
    if (mHasGameVersion && !valid) {
        Close();
        mIsLoaded = false;
        return;
    }
    mIsLoaded = true;
}

bool Archive::ReadVersionEntry() {
    const std::shared_ptr<File> file = LoadFile("version");
    if (!file || !file->IsLoaded) return false;
    const std::size_t size = file->Buffer ? file->Buffer->size() : 0;
    if (size < kVersionEntryBytes) {
        SPDLOG_WARN("Ignoring the version entry of archive \"{}\": {} bytes, at least {} expected", mPath, size,
                    kVersionEntryBytes);
        return false;
    }
    mHasGameVersion = true;
    BinaryReader reader(file->Buffer->data(), size);
    // The first byte picks the order of the next four: 00 02 00 00 00 and 01 00 00 00 02 both give
    // version 2.
    reader.SetEndianness(reader.ReadUByte() == 0 ? Endianness::LittleEndian : Endianness::BigEndian);
    mGameVersion = reader.ReadUInt32();
    const bool valid = IsGameVersionValid(mGameVersion);
    if (!valid) SPDLOG_WARN("Attempting to load Archive \"{}\" with invalid version {}", mPath, mGameVersion);
    return valid;
}

// Returns the verdict it was given unless the manifest names a version of its own. A missing or
// malformed manifest therefore does not by itself stop the archive from loading.
bool Archive::ReadManifest(bool valid) {
    const std::shared_ptr<File> file = LoadFile("manifest.json");
    if (!file || !file->IsLoaded || !file->Buffer) return valid;
    try {
        const nlohmann::json json = nlohmann::json::parse(file->Buffer->begin(), file->Buffer->end(), nullptr,
                                                          /*allow_exceptions=*/true, /*ignore_comments=*/false);
        // Each field is assigned as soon as it is read, so a bad value keeps the fields after it.
        mManifest.Name = json.at("name").get<std::string>();
        // The name is required, and its absence throws before the manifest changes. From here on a
        // missing key takes its default, while a value of the wrong type, such as text for a
        // number, throws and ends the reading.
        mManifest.Icon = json.value("icon", std::string());
        mManifest.Author = json.value("author", std::string("Unknown"));
        mManifest.Version = json.value("version", std::string("1.0"));
        mManifest.Website = json.value("website", std::string(kDefaultWebsite));
        mManifest.Description = json.value("description", std::string("No description provided."));
        mManifest.License = json.value("license", std::string("All rights reserved"));
        mManifest.CodeVersion = json.value("code_version", int32_t{1});
        mManifest.GameVersion = json.value("game_version", kNoGameVersion);
        mManifest.Main = json.value("main", std::string());
        mManifest.Binaries = json.value("binaries", std::unordered_map<std::string, std::string>());
        mManifest.Dependencies = json.value("dependencies", std::vector<std::string>());
        mManifest.Checksum = json.value("checksum", std::string());
        mManifest.Signature = json.value("signature", std::string());
        mManifest.PublicKey = json.value("public_key", std::string());

        // The manifest's game version overrides the version entry's.
        if (mManifest.GameVersion != kNoGameVersion) {
            mHasGameVersion = true;
            mGameVersion = mManifest.GameVersion;
            // Replaces the earlier verdict in both directions: an accepted manifest version
            // rescues an archive whose version entry was refused.
            valid = IsGameVersionValid(mGameVersion);
            if (!valid) SPDLOG_WARN("Attempting to load Archive \"{}\" with invalid version {}", mPath, mGameVersion);
        }
    } catch (const std::exception& e) {
        SPDLOG_ERROR("Failed to parse metadata.json for archive {}: {}", mPath, e.what());
    }
    return valid;
}

void Archive::Unload() {
    Close();
    mIsLoaded = false;
}

bool Archive::IsLoaded() const { return mIsLoaded; }

void Archive::SetLoaded(bool isLoaded) { mIsLoaded = isLoaded; }

bool Archive::HasGameVersion() const { return mHasGameVersion; }

uint32_t Archive::GetGameVersion() const { return mGameVersion; }

void Archive::SetGameVersion(uint32_t gameVersion) { mGameVersion = gameVersion; }

ArchiveManifest& Archive::GetManifest() { return mManifest; }

bool Archive::IsSigned() const { return mIsSigned; }

bool Archive::IsChecksumValid() const { return mIsChecksumValid; }

void Archive::Validate() {}

std::shared_ptr<std::unordered_map<uint64_t, std::string>> Archive::ListFiles() { return mHashes; }

std::shared_ptr<std::unordered_map<uint64_t, std::string>> Archive::ListFiles(const std::string& glob) {
    auto matches = std::make_shared<std::unordered_map<uint64_t, std::string>>();
    for (const auto& [hash, path] : *mHashes) {
        if (glob_match(glob.c_str(), path.c_str())) matches->emplace(hash, path);
    }
    return matches;
}

bool Archive::HasFile(const std::string& path) { return HasFile(CRC64(path.c_str())); }

// Answers from the index, where "a.png.meta" stands as "a.png", so a hit does not prove that an
// entry of exactly that name exists.
bool Archive::HasFile(uint64_t hash) { return mHashes->contains(hash); }

void Archive::IndexFile(const std::string& path) {
    // One level only: "x.meta.meta" is indexed as "x.meta".
    const bool isMeta = path.size() > kMetaSuffixLength && path.ends_with(kMetaSuffix);
    // The length test above keeps a bare ".meta" whole, since stripping it would leave an empty
    // name. "a.png.meta" has 10 characters and keeps the first 5, "a.png".
    const std::string indexed = isMeta ? path.substr(0, path.size() - kMetaSuffixLength) : path;
    (*mHashes)[CRC64(indexed.c_str())] = indexed;
}

}  // namespace Vorn
