/*
 * Parses the text from the reader's position up to the first zero byte, or to the end of the
 * stream, into a JSON tree.
 */
#include "vorn/resource/factory/ResourceFactoryBinaryJsonV0.h"

#include "vorn/resource/File.h"
#include "vorn/resource/type/Json.h"
#include "vorn/utils/BinaryReader.h"

namespace Vorn {

std::shared_ptr<IResource> ResourceFactoryBinaryJsonV0::ReadResource(std::shared_ptr<File> file,
                                                                     std::shared_ptr<ResourceInitData> initData) {
    const std::shared_ptr<BinaryReader> reader = BinaryBodyReader(*this, file, initData);
    if (!reader) return nullptr;
    auto json = std::make_shared<Json>(initData);
    // Counts the whole buffer, with any header and whatever follows the text.
    json->DataSize = file->Buffer->size();
    const std::string text = reader->ReadCString();
    // The text ends at its zero byte; the parser must not see it.
    const std::size_t length = !text.empty() && text.back() == '\0' ? text.size() - 1 : text.size();
    // Malformed text throws out of this method instead of giving null; comments in the text are
    // skipped.
    json->Data = nlohmann::json::parse(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), nullptr,
                                       /*allow_exceptions=*/true, /*ignore_comments=*/true);
    return json;
}

}  // namespace Vorn
