/*
 * Reads both versions of the binary texture format and attaches the pixels that follow the fields.
 * Each reader takes its fields strictly in file order, since the position where it stops is taken
 * as the start of the image data. The pixels are not copied: the texture shares the file's buffer
 * and points into it.
 */
#include "fast/texture/ResourceFactoryBinaryTexture.h"

#include <spdlog/spdlog.h>

#include "fast/texture/Texture.h"
#include "vorn/resource/File.h"
#include "vorn/resource/ResourceInitData.h"
#include "vorn/utils/BinaryReader.h"

namespace Fast {
namespace {

// Points the texture at the bytes after its fields, inside the file buffer it now keeps. Fails
// when the declared size runs past the end of the file.
std::shared_ptr<Vorn::IResource> AttachImageData(std::shared_ptr<Texture> texture, const Vorn::File& file,
                                                 Vorn::BinaryReader& reader) {
    // Valid only once every field has been read, because the reader's position then marks the
    // first pixel byte.
    const std::uint64_t position = reader.GetBaseAddress();
    const std::uint64_t size = file.Buffer->size();
    // Avoids an unsigned wrap when the position is past the end. In a 100-byte file at position
    // 40, 60 bytes are available.
    const std::uint64_t available = position < size ? size - position : 0;
    if (texture->ImageDataSize > available) {
        SPDLOG_ERROR("Texture {} declares {} bytes of image data but only {} follow its fields",
                     texture->GetInitData()->Path, texture->ImageDataSize, available);
        return nullptr;
    }
    // Sharing the buffer keeps the pixels alive after the file object is gone, and it also tells
    // the destructor not to delete them.
    texture->Buffer = file.Buffer;
    texture->ImageData = reinterpret_cast<unsigned char*>(texture->Buffer->data()) + position;
    return texture;
}

}  // namespace

std::shared_ptr<Vorn::IResource> ResourceFactoryBinaryTextureV0::ReadResource(
    std::shared_ptr<Vorn::File> file, std::shared_ptr<Vorn::ResourceInitData> initData) {
    const std::shared_ptr<Vorn::BinaryReader> reader = Vorn::BinaryBodyReader(*this, file, initData);
    // Without a reader for the body there is nothing to parse, and the load yields null.
    if (!reader) return nullptr;
    auto texture = std::make_shared<Texture>(initData);
    texture->Type = reader->ReadUInt32();
    texture->Width = static_cast<std::uint16_t>(reader->ReadUInt32());
    texture->Height = static_cast<std::uint16_t>(reader->ReadUInt32());
    // This version has no flags or scales, so those keep the defaults of 0 and 1.0.
    texture->ImageDataSize = reader->ReadUInt32();
    return AttachImageData(std::move(texture), *file, *reader);
}

std::shared_ptr<Vorn::IResource> ResourceFactoryBinaryTextureV1::ReadResource(
    std::shared_ptr<Vorn::File> file, std::shared_ptr<Vorn::ResourceInitData> initData) {
    const std::shared_ptr<Vorn::BinaryReader> reader = Vorn::BinaryBodyReader(*this, file, initData);
    if (!reader) return nullptr;
    auto texture = std::make_shared<Texture>(initData);
    texture->Type = reader->ReadUInt32();
    texture->Width = static_cast<std::uint16_t>(reader->ReadUInt32());
    texture->Height = static_cast<std::uint16_t>(reader->ReadUInt32());
    texture->Flags = reader->ReadUInt32();
    texture->HByteScale = reader->ReadFloat();
    texture->VByteScale = reader->ReadFloat();
    texture->ImageDataSize = reader->ReadUInt32();
    return AttachImageData(std::move(texture), *file, *reader);
}

// Both registrations run before the results are combined, so a refused version 0 does not keep
// version 1 from being registered.
bool RegisterTextureFactories(Vorn::ResourceLoader& loader) {
    const bool v0 = loader.RegisterResourceFactory(std::make_shared<ResourceFactoryBinaryTextureV0>(), 0, "Texture",
                                                   kTextureResourceType, 0);
    const bool v1 = loader.RegisterResourceFactory(std::make_shared<ResourceFactoryBinaryTextureV1>(), 0, "Texture",
                                                   kTextureResourceType, 1);
    return v0 && v1;
}

}  // namespace Fast
