/*
 * Lets a factory decode a file only if the init data says format 0 and the file holds a live
 * binary reader; BinaryBodyReader turns that check into a reader or null, so a caller needs just
 * one null test.
 */
#include "vorn/resource/factory/ResourceFactoryBinary.h"

#include <spdlog/spdlog.h>

#include "vorn/resource/File.h"
#include "vorn/resource/ResourceInitData.h"

namespace Vorn {

bool ResourceFactoryBinary::FileHasValidFormatAndReader(std::shared_ptr<File> file,
                                                        std::shared_ptr<ResourceInitData> initData) {
    if (initData->Format != 0) {
        SPDLOG_ERROR("resource file format does not match factory format.");
        return false;
    }
    // Index 1 is the alternative the factories read from; testing the index first keeps std::get
    // from throwing.
    if (file->Reader.index() == 1 && std::get<1>(file->Reader)) return true;
    SPDLOG_ERROR("Failed to load resource: File has Reader ({} - {})", initData->Type, initData->Path);
    return false;
}

std::shared_ptr<BinaryReader> BinaryBodyReader(ResourceFactoryBinary& factory, const std::shared_ptr<File>& file,
                                               const std::shared_ptr<ResourceInitData>& initData) {
    if (!factory.FileHasValidFormatAndReader(file, initData)) return nullptr;
    return std::get<1>(file->Reader);
}

}  // namespace Vorn
