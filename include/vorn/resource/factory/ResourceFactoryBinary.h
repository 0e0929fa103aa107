#pragma once

#include <memory>

#include "vorn/resource/ResourceLoader.h"

namespace Vorn {

// A factory of format 0, reading the file's body through its binary reader.
class ResourceFactoryBinary : public ResourceFactory {
public:
    // Logs why and returns false unless the description is binary and the file has a binary reader.
    virtual bool FileHasValidFormatAndReader(std::shared_ptr<File> file, std::shared_ptr<ResourceInitData> initData);

protected:
    ~ResourceFactoryBinary() = default;
};

// The reader a factory reads the body with, or null after logging why there is none.
std::shared_ptr<BinaryReader> BinaryBodyReader(ResourceFactoryBinary& factory, const std::shared_ptr<File>& file,
                                               const std::shared_ptr<ResourceInitData>& initData);

}  // namespace Vorn
