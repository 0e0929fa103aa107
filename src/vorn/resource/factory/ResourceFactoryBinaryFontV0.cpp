#include "vorn/resource/factory/ResourceFactoryBinaryFontV0.h"

#include <climits>

#include <spdlog/spdlog.h>

#include "vorn/resource/File.h"
#include "vorn/resource/ResourceInitData.h"
#include "vorn/resource/type/Font.h"
#include "vorn/utils/BinaryReader.h"

namespace Vorn {

std::shared_ptr<IResource> ResourceFactoryBinaryFontV0::ReadResource(std::shared_ptr<File> file,
                                                                     std::shared_ptr<ResourceInitData> initData) {
    const std::shared_ptr<BinaryReader> reader = BinaryBodyReader(*this, file, initData);
    if (!reader) return nullptr;
    auto font = std::make_shared<Font>(initData);
    // The bytes from the reader's position to the end: behind a binary header that is fewer than
    // the whole file holds.
    const std::uint64_t size = file->Buffer->size();
    font->DataSize = file->ReaderOffset < size ? size - file->ReaderOffset : 0;
    if (font->DataSize > static_cast<std::uint64_t>(INT_MAX)) {
        SPDLOG_ERROR("Font file {} is too large: {} bytes", initData->Path, font->DataSize);
        return nullptr;
    }
    font->Data = new char[font->DataSize];
    reader->Read(font->Data, static_cast<int>(font->DataSize));
    return font;
}

}  // namespace Vorn
