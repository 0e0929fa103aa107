#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Vorn {

// The contents of an archive's "manifest.json", stored as read. Nothing verifies the checksum,
// signature or key.
struct ArchiveManifest {
    std::string Name;
    std::string Icon;
    std::string Author;
    std::string Version;
    std::string Website;
    std::string Description;
    std::string License;
    std::int32_t CodeVersion = 0;
    std::uint32_t GameVersion = 0;
    std::string Main;
    std::unordered_map<std::string, std::string> Binaries;
    std::vector<std::string> Dependencies;
    std::string Checksum;
    std::string Signature;
    std::string PublicKey;
};

}  // namespace Vorn
