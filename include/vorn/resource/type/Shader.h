#pragma once

#include <string>

#include "vorn/resource/Resource.h"

namespace Vorn {

// A shader's source text; it keeps the terminating zero byte when the file had one.
class Shader final : public Resource<void> {
public:
    using Resource::Resource;

    void* GetPointer() override { return &Text; }
    std::size_t GetPointerSize() override { return Text.size(); }

    std::string Text;
};

}  // namespace Vorn
