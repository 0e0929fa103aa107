/*
 * Copies shader source out of the file, from the reader's position through the first zero byte,
 * which stays in Text, or to the stream's end when there is none.
 */
#include "vorn/resource/factory/ResourceFactoryBinaryShaderV0.h"

#include "vorn/resource/type/Shader.h"
#include "vorn/utils/BinaryReader.h"

namespace Vorn {

std::shared_ptr<IResource> ResourceFactoryBinaryShaderV0::ReadResource(std::shared_ptr<File> file,
                                                                       std::shared_ptr<ResourceInitData> initData) {
    const std::shared_ptr<BinaryReader> reader = BinaryBodyReader(*this, file, initData);
    if (!reader) return nullptr;
    auto shader = std::make_shared<Shader>(initData);
    shader->Text = reader->ReadCString();
    return shader;
}

}  // namespace Vorn
