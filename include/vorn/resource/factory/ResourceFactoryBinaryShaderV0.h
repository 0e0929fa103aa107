/*
 * Declares a final factory for binary (format 0) files, whose ReadResource returns an empty
 * pointer when it fails.
 */
#pragma once

#include "vorn/resource/factory/ResourceFactoryBinary.h"

namespace Vorn {

class ResourceFactoryBinaryShaderV0 final : public ResourceFactoryBinary {
public:
    std::shared_ptr<IResource> ReadResource(std::shared_ptr<File> file,
                                            std::shared_ptr<ResourceInitData> initData) override;
};

}  // namespace Vorn
