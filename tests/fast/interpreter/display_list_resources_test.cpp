/*
 * Runs display lists whose parts come from a folder archive and checks what reaches the recording
 * graphics API. SetUp writes a list and two textures as resource files, opens the folder,
 * registers the factories that read them and fills segments 1 and 2 with matrices and vertices.
 * The tests add path texts in segment 5, build a list that names resources by path or CRC, run it,
 * and compare the recorded draws, uploads and calls. Blob and BlobFactory exist so that a raw list
 * can be loaded as a resource.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display_list_support.h"
#include "fast/texture/ResourceFactoryBinaryTexture.h"
#include "vorn/Context.h"
#include "vorn/resource/File.h"
#include "vorn/resource/Resource.h"
#include "vorn/resource/ResourceLoader.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn/resource/factory/ResourceFactoryBinary.h"
#include "vorn/utils/BinaryReader.h"
#include "vorn/utils/crc64.h"
#include "vorn_test_support.h"

// Lists, vertices and textures loaded from a folder archive by path and by path CRC.

namespace {

using namespace dl_test;
using Fast::F3DGfx;

constexpr std::uint32_t kBlobType = 0x44424C42;  // "DBLB": the bytes of the body as they are

class Blob final : public Vorn::Resource<std::uint8_t> {
public:
    using Resource::Resource;
    // The pointer leads into the vector, so bytes must not change size once the list may be
    // running.
    std::uint8_t* GetPointer() override { return bytes.data(); }
    std::size_t GetPointerSize() override { return bytes.size(); }
    std::vector<std::uint8_t> bytes;
};

class BlobFactory final : public Vorn::ResourceFactoryBinary {
public:
    std::shared_ptr<Vorn::IResource> ReadResource(std::shared_ptr<Vorn::File> file,
                                                  std::shared_ptr<Vorn::ResourceInitData> initData) override {
        const auto reader = Vorn::BinaryBodyReader(*this, file, initData);
        // A null resource passes the reader's failure on to the loader.
        if (!reader) return nullptr;
        auto blob = std::make_shared<Blob>(initData);
        const auto* data = reinterpret_cast<const std::uint8_t*>(file->Buffer->data());
        // The base address is where the body starts, so the header is dropped and the first byte
        // of the blob is the first command.
        blob->bytes.assign(data + reader->GetBaseAddress(), data + file->Buffer->size());
        return blob;
    }
};

// The 64-byte header: little-endian, not custom, type, version, identifier.
std::vector<std::uint8_t> Header(std::uint32_t type, std::uint32_t version) {
    std::vector<std::uint8_t> header(64, 0);
    // memcpy writes in the host's byte order, which matches the header's little-endian mark on a
    // little-endian machine.
    std::memcpy(header.data() + 4, &type, 4);
    std::memcpy(header.data() + 8, &version, 4);
    return header;
}

void Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything opens the archive.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

template <typename T>
void Append(std::vector<std::uint8_t>& bytes, const T& value) {
    // The object's bytes are copied as they lie in memory, so T must be trivially copyable and
    // free of padding that matters.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

class DisplayListResourceTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        const auto root = Dir() / "res";
        // A list that loads three vertices from segment 2 and draws them.
        std::vector<std::uint8_t> list = Header(kBlobType, 0);
        // The commands hold segment addresses, not pointers, so the file stays valid although the
        // vertices get their place in memory later.
        for (const F3DGfx& command : {Vtx(3, 0, Seg(2, 0)), Tri1(0, 1, 2), EndDl()}) Append(list, command);
        Write(root / "lists" / "tri.dl", list);
        // Four red 16-bit texels, texture version 1: type, width, height, flags, scales, size.
        std::vector<std::uint8_t> texture = Header(0x51544558, 1);
        for (const std::uint32_t word : {0u, 4u, 1u, 0u}) Append(texture, word);
        for (const float scale : {1.0f, 1.0f}) Append(texture, scale);
        // The data size in bytes: four texels of two bytes. The 32-bit texture below needs 16.
        Append(texture, std::uint32_t{8});
        // Big-endian 0xF801 is 11111 00000 00000 1 in 5-5-5-1 form: full red, opaque.
        for (int i = 0; i < 4; ++i) texture.insert(texture.end(), {0xF8, 0x01});
        Write(root / "textures" / "red.tex", texture);
        // Four blue 32-bit texels, the replacement image of a blended texture.
        std::vector<std::uint8_t> blue = Header(0x51544558, 1);
        for (const std::uint32_t word : {0u, 4u, 1u, 0u}) Append(blue, word);
        for (const float scale : {1.0f, 1.0f}) Append(blue, scale);
        Append(blue, std::uint32_t{16});
        for (int i = 0; i < 4; ++i) blue.insert(blue.end(), {0, 0, 255, 255});
        Write(root / "textures" / "blue.tex", blue);

        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("List Test", "list_test", "c.json");
        // The files above must exist before the folder is opened here, and the factories below
        // must be registered before a list asks for a resource.
        ASSERT_TRUE(context->InitResourceManager({root.string()}, {}, 1, false));
        const auto loader = context->GetResourceManager()->GetResourceLoader();
        ASSERT_TRUE(Fast::RegisterTextureFactories(*loader));
        ASSERT_TRUE(loader->RegisterResourceFactory(std::make_shared<BlobFactory>(), 0, "Blob", kBlobType, 0));

        x_ = std::make_unique<Executor>();
        // The first matrix is loaded as the projection and the second, at offset sizeof(MtxS), as
        // the modelview. Identities leave the vertices where they are.
        matrices_ = {Identity(), Identity()};
        x_->Segment(1, matrices_);
        vertices_ = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
        x_->Segment(2, vertices_);
    }
    void TearDown() override {
        // The executor goes first, while what the base class set up still exists.
        x_.reset();
        AppDirectoryTest::TearDown();
    }

    std::unique_ptr<Executor> x_;
    std::vector<Fast::MtxS> matrices_;
    std::vector<Fast::F3DVtx> vertices_;
};

TEST_F(DisplayListResourceTest, AListAndATextureFromTheArchiveDrawByPathAndByCrc) {
    std::string paths = std::string("lists/tri.dl") + '\0' + "textures/red.tex" + '\0';
    std::vector<char> text(paths.begin(), paths.end());
    x_->Segment(5, text);
    const std::uint64_t listPath = Seg(5, 0);
    const std::uint64_t texturePath = Seg(5, 13);
    struct Case {
        const char* name;
        bool listByCrc;
        bool textureByCrc;
    };
    // The two passes swap which resource goes by CRC, so both forms of both commands are covered.
    for (const Case& c : {Case{"list by path, texture by CRC", false, true}, Case{"list by CRC, texture by path", true, false}}) {
        SCOPED_TRACE(c.name);
        // Clearing the records makes the counts below belong to this pass, so the second pass has
        // to draw and upload by itself.
        x_->api_.draws.clear();
        x_->api_.uploads.clear();
        std::vector<F3DGfx> list = {Mtx(kProjectionLoad, Seg(1, 0)), Mtx(kModelviewLoad, Seg(1, sizeof(Fast::MtxS))),
                                    CombineTexel0(), {Op(0x34), 0}};
        // The CRC form takes two commands, the second carrying the 64-bit hash, where the path
        // form fits in one. In the low word, 2 is the 16-bit texel size and 3 the width less one.
        if (c.textureByCrc) {
            list.push_back({Op(0x20, (2u << 19) | 3u), 0});
            list.push_back({0, ::CRC64("textures/red.tex")});
        } else {
            list.push_back({Op(0x25, (2u << 19) | 3u), texturePath});
        }
        list.push_back(SetTile(0, 2, 0, 0, 7));
        // Tile 7 is used for loading, and 3 is the index of the last texel, so four are loaded.
        // Tile 0 then describes the same texels for drawing.
        list.push_back(LoadBlock(7, 3));
        list.push_back(SetTile(0, 2, 0, 0, 0));
        list.push_back(SetTileSize(0, 4, 1));
        if (c.listByCrc) {
            list.push_back({Op(0x31), 0});
            list.push_back({0, ::CRC64("lists/tri.dl")});
        } else {
            list.push_back({Op(0x27), listPath});
        }
        list.push_back(EndDl());
        x_->Run(list);
        // The outer list has no triangle command, so this one can come only from the archived
        // list.
        EXPECT_EQ(x_->api_.Triangles(), 1u);
        ASSERT_EQ(x_->api_.uploads.size(), 1u);
        EXPECT_EQ(x_->api_.uploads[0].rgba,
                  (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
    }
}

TEST_F(DisplayListResourceTest, ABlendedTextureImportsItsMaskAndItsReplacement) {
    // Segmented offsets are even: the texts start at 0, 18 and 42.
    std::string names = std::string("textures/red.tex") + '\0' + '\0' + "__VKA__textures/red.tex" + '\0' +
                        "__VKA__textures/blue.tex" + '\0';
    // The first text has 16 characters and a NUL, and a second NUL pads it from 17 to 18. The next
    // has 23 and a NUL, which ends at 42 without padding.
    std::vector<char> text(names.begin(), names.end());
    x_->Segment(5, text);
    std::vector<std::uint8_t> mask = {1, 0, 1, 0};
    x_->Segment(6, mask);
    // The 0x3F command spans two entries: the first names the texture to blend, the second gives
    // the mask's address and the replacement's name. It comes before that texture is set and
    // drawn.
    std::vector<F3DGfx> list = {Mtx(kProjectionLoad, Seg(1, 0)), Mtx(kModelviewLoad, Seg(1, sizeof(Fast::MtxS))),
                                Vtx(3, 0, Seg(2, 0)), CombineTexel0(),
                                {Op(0x3F), Seg(5, 18)}, {Seg(6, 0), Seg(5, 42)},
                                {Op(0x25, (2u << 19) | 3u), Seg(5, 0)},
                                SetTile(0, 2, 0, 0, 7), LoadBlock(7, 3), SetTile(0, 2, 0, 0, 0), SetTileSize(0, 4, 1),
                                Tri1(0, 1, 2), EndDl()};
    x_->Run(list);
    ASSERT_EQ(x_->api_.uploads.size(), 3u);
    // A mask byte of 1 becomes opaque black and 0 becomes fully transparent, so 1, 0, 1, 0
    // alternates.
    EXPECT_EQ(x_->api_.uploads[1].rgba, (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0}));
    EXPECT_EQ(x_->api_.uploads[2].rgba,
              (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}));
    std::vector<std::string> units;
    for (const auto& call : x_->api_.CallTexts()) {
        // "SelectTexture(" has 14 characters, so this takes the first digit of the argument,
        // enough for units below 10.
        if (call.starts_with("SelectTexture(")) units.push_back(call.substr(14, 1));
    }
    EXPECT_EQ(units, (std::vector<std::string>{"0", "2", "4"}));
    // The mask and blend bits of texture 0 reach the shader's option word.
    bool optioned = false;
    for (const auto& call : x_->api_.Calls()) {
        if (call.name != "CreateAndLoadNewShader") continue;
        // The options are the second argument, printed in hexadecimal, so parsing starts after the
        // first comma and space.
        const std::uint64_t options = std::stoull(call.arguments.substr(call.arguments.find(", ") + 2), nullptr, 16);
        // Both bits must be set, and as each new shader overwrites the flag, the last one created
        // decides.
        optioned = (options & 0x5000) == 0x5000;
    }
    EXPECT_TRUE(optioned);
}

TEST_F(DisplayListResourceTest, ABackgroundImageNamedByItsArchivePathDrawsThatTexture) {
    std::string names = std::string("__VKA__textures/red.tex") + '\0';
    std::vector<char> text(names.begin(), names.end());
    x_->Segment(5, text);
    // The background record: image, width 4, height 1, x and y 0, scale 0 (1.0), RGBA, 16-bit.
    std::vector<std::uint8_t> record(24, 0);
    const std::uint64_t image = Seg(5, 0);
    std::memcpy(record.data(), &image, sizeof(image));
    // Width and height are 16-bit fields at offsets 8 and 10. Writing just their first byte works
    // for small values on a little-endian host.
    record[8] = 4;
    record[10] = 1;
    record[19] = 2;
    x_->Segment(6, record);
    std::vector<F3DGfx> list = {CombineTexel0(), {Op(0x34), 0}, LoadUcode(5), {Op(0x09), Seg(6, 0)}, EndDl()};
    x_->Run(list);
    // The background command needed another microcode, and that choice outlives the executor's
    // run, so it is put back for the tests that follow.
    Fast::gfx_set_target_ucode(Fast::UcodeHandlers::F3dex2);
    // The image is drawn as a rectangle, which takes two triangles.
    EXPECT_EQ(x_->api_.Triangles(), 2u);
    ASSERT_EQ(x_->api_.uploads.size(), 1u);
    EXPECT_EQ(x_->api_.uploads[0].rgba,
              (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
}

TEST_F(DisplayListResourceTest, MissingResourcesLogAndTheWalkGoesOn) {
    std::string missing = std::string("textures/none.tex") + '\0';
    std::vector<char> text(missing.begin(), missing.end());
    x_->Segment(5, text);
    vorn_test::LogCapture log;
    // Four lookups miss in a row, a texture and a list each by CRC and by path. The CRC forms must
    // still consume their second entry, or 12345 and 999 would be run as commands.
    std::vector<F3DGfx> list = {{Op(0x20), 0}, {0, 12345}, {Op(0x25), Seg(5, 0)}, {Op(0x27), Seg(5, 0)},
                                {Op(0x31), 0}, {0, 999}, {Op(0x21), 4}, EndDl()};
    x_->Run(list);
    EXPECT_EQ(log.Count("G_SETTIMG_VKA_HASH: Texture is null"), 1u);
    EXPECT_EQ(log.Count("G_SETTIMG_VKA_FILEPATH: Texture is null"), 1u);
    bool reached = false;
    // The framebuffer command stands after all the misses, so its call proves that none of them
    // ended the walk.
    for (const auto& call : x_->api_.CallTexts()) reached = reached || call == "StartDrawToFramebuffer(4, 1)";
    EXPECT_TRUE(reached);
}

}  // namespace
