#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace tinyxml2 {
class XMLDocument;
}

namespace Vorn {

struct File;
struct ResourceInitData;
class IResource;
class BinaryReader;

struct ResourceFactoryKey {
    std::uint32_t Format;
    std::uint32_t Type;
    std::uint32_t Version;

    bool operator==(const ResourceFactoryKey& other) const = default;
};

struct ResourceFactoryKeyHash {
    std::size_t operator()(const ResourceFactoryKey& key) const { return key.Format ^ key.Type ^ key.Version; }
};

// Makes one resource from a described file; empty on failure. Owned through shared pointers only.
class ResourceFactory {
public:
    virtual std::shared_ptr<IResource> ReadResource(std::shared_ptr<File> file,
                                                    std::shared_ptr<ResourceInitData> initData) = 0;

protected:
    ~ResourceFactory() = default;
};

// Turns one file into one typed resource: works out the file's description, prepares its reader
// and hands both to the registered factory. Factories are registered on the main thread at
// start-up; loads may then run on several threads at once and only read the tables.
class ResourceLoader {
public:
    ResourceLoader();
    virtual ~ResourceLoader();
    ResourceLoader(const ResourceLoader&) = delete;
    ResourceLoader& operator=(const ResourceLoader&) = delete;

    std::shared_ptr<IResource> LoadResource(const std::string& filePath, std::shared_ptr<File> fileToLoad,
                                            std::shared_ptr<ResourceInitData> initData = nullptr);
    bool RegisterResourceFactory(std::shared_ptr<ResourceFactory> factory, std::uint32_t format,
                                 const std::string& typeName, std::uint32_t type, std::uint32_t version);
    std::shared_ptr<ResourceFactory> GetFactory(std::uint32_t format, std::uint32_t type, std::uint32_t version);
    std::shared_ptr<ResourceFactory> GetFactory(std::uint32_t format, const std::string& typeName,
                                                std::uint32_t version);
    // 0 when the name is not registered.
    std::uint32_t GetResourceType(const std::string& type);
    // Four characters, the most significant byte first.
    static std::string DecodeASCII(std::uint32_t value);

    std::shared_ptr<ResourceInitData> ReadResourceInitData(const std::string& filePath,
                                                           std::shared_ptr<File> metaFileToLoad);
    // From the file itself (XML root or 64-byte binary header); null when it cannot be read.
    std::shared_ptr<ResourceInitData> ReadResourceInitDataLegacy(const std::string& filePath,
                                                                 std::shared_ptr<File> fileToLoad);
    std::shared_ptr<ResourceInitData> ReadResourceInitDataXml(const std::string& filePath,
                                                              std::shared_ptr<tinyxml2::XMLDocument> document);
    std::shared_ptr<ResourceInitData> ReadResourceInitDataBinary(const std::string& filePath,
                                                                 std::shared_ptr<BinaryReader> headerReader);
    std::shared_ptr<BinaryReader> CreateBinaryReader(std::shared_ptr<File> fileToLoad,
                                                     std::shared_ptr<ResourceInitData> initData);
    // Null after a parse error.
    std::shared_ptr<tinyxml2::XMLDocument> CreateXMLReader(std::shared_ptr<File> fileToLoad,
                                                           std::shared_ptr<ResourceInitData> initData);
    static std::shared_ptr<ResourceInitData> CreateDefaultResourceInitData();

protected:
    void RegisterGlobalResourceFactories();

private:
    std::unordered_map<std::string, std::uint32_t> mResourceTypes;
    std::unordered_map<ResourceFactoryKey, std::shared_ptr<ResourceFactory>, ResourceFactoryKeyHash> mFactories;
};

}  // namespace Vorn
