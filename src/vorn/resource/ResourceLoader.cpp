/*
 * Turns a raw file into a resource in three steps: find its init data, attach a reader that suits
 * the format, and pass both to the factory registered for that format, type and version. Init data
 * comes from the caller, else from a JSON companion beside the file, else from the start of the
 * file itself, which is either an XML root element or a binary header. Registration fills two
 * maps, type name to type code and key to factory, which the lookups read without a lock, so
 * factories have to be registered before loads run on other threads.
 */
#include "vorn/resource/ResourceLoader.h"

#include <algorithm>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <tinyxml2.h>

#include "vorn/Context.h"
#include "vorn/resource/File.h"
#include "vorn/resource/ResourceInitData.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn/resource/archive/Archive.h"
#include "vorn/resource/archive/ArchiveManager.h"
#include "vorn/resource/factory/ResourceFactoryBinaryJsonV0.h"
#include "vorn/resource/factory/ResourceFactoryBinaryShaderV0.h"
#include "vorn/utils/BinaryReader.h"
#include "vorn/utils/MemoryStream.h"

namespace Vorn {
namespace {

// Room set aside for the header at the start of a binary file. Only the first 20 bytes are read,
// but the payload begins after all 64.
constexpr std::size_t kBinaryHeaderBytes = 64;
// Stands in for the id wherever the init data has none, as with companions and XML; a binary
// header overwrites it.
constexpr std::uint64_t kDefaultId = 0xDEADBEEFDEADBEEF;
constexpr std::uint32_t kFormatBinary = 0;
constexpr std::uint32_t kFormatXml = 1;
constexpr const char* kMetaFileSuffix = ".meta";

// The text before the buffer's first zero byte (or all of it).
std::string TextUpToZero(const std::vector<char>& buffer) {
    // Stopping at the zero keeps padding after the text away from the JSON and XML parsers. An
    // empty buffer gives an empty string.
    return std::string(buffer.begin(), std::find(buffer.begin(), buffer.end(), '\0'));
}

// A file record with no buffer has nothing a reader could read.
void EnsureBuffer(File& file) {
    if (!file.Buffer) file.Buffer = std::make_shared<std::vector<char>>();
}

// Null when there is no context; the helpers below then report the file as not found instead of
// failing.
std::shared_ptr<ResourceManager> ContextResourceManager() {
    const Context* context = Context::GetRawInstance();
    return context != nullptr ? context->GetResourceManager() : nullptr;
}

std::shared_ptr<File> LoadFileThroughContext(const std::string& path) {
    const std::shared_ptr<ResourceManager> manager = ContextResourceManager();
    return manager ? manager->LoadFileProcess(path) : nullptr;
}

// The archive index folds "x.meta" into "x", so the virtual file system never serves a companion
// by its own path: it is read from the archive that serves the data file.
std::shared_ptr<File> LoadCompanion(const std::string& path) {
    // Any missing link in this chain counts as "no companion", which sends LoadResource on to the
    // file's own header. For "a/b" the archive that serves "a/b" is asked for "a/b.meta".
    const std::shared_ptr<ResourceManager> manager = ContextResourceManager();
    const std::shared_ptr<ArchiveManager> archives = manager ? manager->GetArchiveManager() : nullptr;
    const std::shared_ptr<Archive> archive = archives ? archives->GetArchiveFromFile(path) : nullptr;
    return archive ? archive->LoadFile(path + kMetaFileSuffix) : nullptr;
}

}  // namespace

ResourceLoader::ResourceLoader() {
    mResourceTypes.max_load_factor(1.0f);
    mFactories.max_load_factor(1.0f);
    RegisterGlobalResourceFactories();
}

ResourceLoader::~ResourceLoader() { SPDLOG_TRACE("destruct resource loader"); }

void ResourceLoader::RegisterGlobalResourceFactories() {
    RegisterResourceFactory(std::make_shared<ResourceFactoryBinaryJsonV0>(), kFormatBinary, "Json", 0x4A534F4E, 0);
    RegisterResourceFactory(std::make_shared<ResourceFactoryBinaryShaderV0>(), kFormatBinary, "Shader", 0x53484144,
                            0);
}

// A type name is bound to one type code: using it again with the same code adds a further format
// or version, while a different code is refused. "Json" could thus gain a version 1 beside its
// version 0. An existing factory is not replaced; the call returns false and the first one stays.
bool ResourceLoader::RegisterResourceFactory(std::shared_ptr<ResourceFactory> factory, std::uint32_t format,
                                             const std::string& typeName, std::uint32_t type, std::uint32_t version) {
    const auto [entry, inserted] = mResourceTypes.try_emplace(typeName, type);
    if (!inserted && entry->second != type) {
        SPDLOG_ERROR("Failed to register resource factory: conflicting types for name {}", typeName);
        return false;
    }
    const ResourceFactoryKey key{format, type, version};
    if (mFactories.contains(key)) {
        SPDLOG_ERROR("Failed to register resource factory: factory with key {}{}{} already exists", format, type,
                     version);
        return false;
    }
    mFactories.emplace(key, std::move(factory));
    return true;
}

// Format, type and version must all match exactly; there is no fallback to a neighbouring version.
std::shared_ptr<ResourceFactory> ResourceLoader::GetFactory(std::uint32_t format, std::uint32_t type,
                                                            std::uint32_t version) {
    const auto found = mFactories.find(ResourceFactoryKey{format, type, version});
    if (found == mFactories.end()) {
        SPDLOG_ERROR("GetFactory failed to find an import factory for resource of type {} as hex: 0x{:X}. Format: {}, "
                     "Version: {}",
                     DecodeASCII(type), type, format, version);
        return nullptr;
    }
    return found->second;
}

std::shared_ptr<ResourceFactory> ResourceLoader::GetFactory(std::uint32_t format, const std::string& typeName,
                                                            std::uint32_t version) {
    const auto found = mResourceTypes.find(typeName);
    if (found == mResourceTypes.end()) {
        SPDLOG_ERROR("Could not find resource type for name {}", typeName);
        return nullptr;
    }
    return GetFactory(format, found->second, version);
}

// An unknown name gives 0 without an error here. The failure shows later, when GetFactory finds
// nothing under type 0.
std::uint32_t ResourceLoader::GetResourceType(const std::string& type) {
    const auto found = mResourceTypes.find(type);
    return found == mResourceTypes.end() ? 0 : found->second;
}

std::string ResourceLoader::DecodeASCII(std::uint32_t value) {
    std::string text(4, '\0');
    // The highest byte comes first: 0x41424344 is shifted by 24, 16, 8 and 0 bits and gives
    // "ABCD". The text has four characters in all cases, zero bytes included.
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    return text;
}

// Init data passed by the caller is used as it is: neither the companion nor the header is looked
// at, and the file's ReaderOffset stays as it was handed in. An exception from the companion's
// JSON passes through to the caller.
std::shared_ptr<IResource> ResourceLoader::LoadResource(const std::string& filePath, std::shared_ptr<File> fileToLoad,
                                                        std::shared_ptr<ResourceInitData> initData) {
    if (!fileToLoad) {
        SPDLOG_ERROR("Failed to load resource: File not loaded");
        return nullptr;
    }
    // Has to come before the legacy path, which dereferences the buffer without a check.
    EnsureBuffer(*fileToLoad);
    if (!initData) {
        if (const std::shared_ptr<File> metaFile = LoadCompanion(filePath)) {
            initData = ReadResourceInitData(filePath, metaFile);
            // The companion may name another file as the data, so the file passed in is dropped
            // and the named one is loaded. If that fails, the null check below ends the load.
            fileToLoad = LoadFileThroughContext(initData->Path);
        } else {
            initData = ReadResourceInitDataLegacy(filePath, fileToLoad);
        }
    }
    if (!fileToLoad) {
        SPDLOG_ERROR("Failed to load file at path {}.", filePath);
        return nullptr;
    }
    if (!initData) return nullptr;
    // Done a second time because the companion branch may have put a different file record in
    // place.
    EnsureBuffer(*fileToLoad);

    // The reader must be in place before the factory runs, as the factory is given only the file
    // and the init data. A format other than these two leaves the reader untouched.
    if (initData->Format == kFormatXml) {
        fileToLoad->Reader = CreateXMLReader(fileToLoad, initData);
    } else if (initData->Format == kFormatBinary) {
        fileToLoad->Reader = CreateBinaryReader(fileToLoad, initData);
    }

    const std::shared_ptr<ResourceFactory> factory =
        GetFactory(initData->Format, initData->Type, static_cast<std::uint32_t>(initData->ResourceVersion));
    if (!factory) {
        SPDLOG_ERROR("LoadResource failed to find factory for the resource at path: {}", initData->Path);
        return nullptr;
    }
    return factory->ReadResource(fileToLoad, initData);
}

// "path" and "format" may be left out of a companion, "type" and "version" may not: at() throws
// when a key is missing, get() when its value has the wrong kind, and parse() on malformed text.
// ResourceManager::LoadResourceProcess catches these and records a failed load.
std::shared_ptr<ResourceInitData> ResourceLoader::ReadResourceInitData(const std::string& filePath,
                                                                       std::shared_ptr<File> metaFileToLoad) {
    std::shared_ptr<ResourceInitData> initData = CreateDefaultResourceInitData();
    const std::string text = metaFileToLoad->Buffer ? TextUpToZero(*metaFileToLoad->Buffer) : std::string();
    const nlohmann::json meta = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/true,
                                                      /*ignore_comments=*/false);
    initData->Path = meta.contains("path") ? meta["path"].get<std::string>() : filePath;
    // Only the exact string "XML" changes the format; other strings, and values that are not
    // strings, leave the default.
    if (meta.contains("format") && meta["format"].is_string() && meta["format"].get<std::string>() == "XML") {
        initData->Format = kFormatXml;
    }
    initData->Type = GetResourceType(meta.at("type").get<std::string>());
    initData->ResourceVersion = meta.at("version").get<std::int32_t>();
    return initData;
}

std::shared_ptr<ResourceInitData> ResourceLoader::ReadResourceInitDataLegacy(const std::string& filePath,
                                                                             std::shared_ptr<File> fileToLoad) {
    const std::vector<char>& buffer = *fileToLoad->Buffer;
    // The first byte alone picks the branch, so an XML file has to begin with '<'. A leading space
    // or a byte order mark would send it to the binary header path.
    if (!buffer.empty() && buffer.front() == '<') {
        // This document serves only to read the root element; CreateXMLReader parses the text
        // again for the factory.
        auto document = std::make_shared<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
        const std::string text = TextUpToZero(buffer);
        if (document->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
            SPDLOG_ERROR("Failed to parse XML file {}. Error: {}", filePath, document->ErrorStr());
            return nullptr;
        }
        return ReadResourceInitDataXml(filePath, document);
    }
    if (buffer.size() < kBinaryHeaderBytes) {
        SPDLOG_ERROR("Failed to parse ResourceInitData, buffer size too small. File: {}. Got {} bytes and needed {} "
                     "bytes.",
                     filePath, buffer.size(), kBinaryHeaderBytes);
        return nullptr;
    }
    // Stored on the file because CreateBinaryReader later opens its own stream there. Without it
    // the factory would read the header as payload.
    fileToLoad->ReaderOffset = kBinaryHeaderBytes;
    return ReadResourceInitDataBinary(filePath,
                                      std::make_shared<BinaryReader>(std::make_shared<MemoryStream>(fileToLoad->Buffer)));
}

std::shared_ptr<ResourceInitData> ResourceLoader::ReadResourceInitDataXml(
    const std::string& filePath, std::shared_ptr<tinyxml2::XMLDocument> document) {
    std::shared_ptr<ResourceInitData> initData = CreateDefaultResourceInitData();
    initData->Path = filePath;
    if (!document) {
        SPDLOG_ERROR("Error reading VKA header from XML: No XML document for file {}", filePath);
        return initData;
    }
    initData->IsCustom = true;
    initData->Format = kFormatXml;
    // The root element's tag is the type name and has to match a registered one. A declaration or
    // comment before the root is passed over, and a root without a "Version" attribute counts as
    // version 0.
    if (const tinyxml2::XMLElement* root = document->FirstChildElement()) {
        initData->Type = GetResourceType(root->Name());
        initData->ResourceVersion = root->IntAttribute("Version", 0);
    }
    return initData;
}

// Reads the fields in their stored order, so no read may be moved or dropped: byte order at 0,
// custom flag at 1, two skipped bytes, type at 4, version at 8 and id at 12.
std::shared_ptr<ResourceInitData> ResourceLoader::ReadResourceInitDataBinary(const std::string& filePath,
                                                                             std::shared_ptr<BinaryReader> headerReader) {
    std::shared_ptr<ResourceInitData> initData = CreateDefaultResourceInitData();
    initData->Path = filePath;
    if (!headerReader) {
        SPDLOG_ERROR("Error reading VKA header from Binary: No header buffer document for file {}", filePath);
        return initData;
    }
    initData->Format = kFormatBinary;
    initData->ByteOrder = headerReader->ReadInt8() == 0 ? Endianness::LittleEndian : Endianness::BigEndian;
    // Must precede the reads of more than one byte: the bytes 01 00 00 00 are 1 in little endian
    // but 16777216 in big endian.
    headerReader->SetEndianness(initData->ByteOrder);
    initData->IsCustom = headerReader->ReadInt8() != 0;
    headerReader->ReadInt8();
    headerReader->ReadInt8();
    initData->Type = headerReader->ReadUInt32();
    initData->ResourceVersion = static_cast<std::int32_t>(headerReader->ReadUInt32());
    initData->Id = headerReader->ReadUInt64();
    // The reader belongs to the caller as well, so it is handed back at the start of the header.
    headerReader->Seek(0, SeekOffsetType::FromStart);
    return initData;
}

// Opens a new stream over the file's buffer from ReaderOffset, which is 64 once the legacy path
// has read a header. The byte order comes from the init data: little endian by default, or
// whatever the header said.
std::shared_ptr<BinaryReader> ResourceLoader::CreateBinaryReader(std::shared_ptr<File> fileToLoad,
                                                                 std::shared_ptr<ResourceInitData> initData) {
    auto reader =
        std::make_shared<BinaryReader>(std::make_shared<MemoryStream>(fileToLoad->Buffer, fileToLoad->ReaderOffset));
    reader->SetEndianness(initData->ByteOrder);
    return reader;
}

std::shared_ptr<tinyxml2::XMLDocument> ResourceLoader::CreateXMLReader(std::shared_ptr<File> fileToLoad,
                                                                       std::shared_ptr<ResourceInitData> initData) {
    // Uses the same parse settings as the legacy path, so the factory sees the document that the
    // type and version were read from, with its white space kept.
    auto document = std::make_shared<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    const std::string text = TextUpToZero(*fileToLoad->Buffer);
    if (document->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        SPDLOG_ERROR("Failed to parse XML file {}. Error: {}", initData->Path, document->ErrorStr());
        return nullptr;
    }
    return document;
}

std::shared_ptr<ResourceInitData> ResourceLoader::CreateDefaultResourceInitData() {
    auto initData = std::make_shared<ResourceInitData>();
    initData->Id = kDefaultId;
    initData->IsCustom = false;
    initData->ByteOrder = Endianness::LittleEndian;
    return initData;
}

}  // namespace Vorn
