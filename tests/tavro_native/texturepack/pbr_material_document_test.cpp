/*
 * Drives the PBR material editor's document from opening to saving: a descriptor is opened for a
 * texture hash, images are loaded in the background and polled in, separate ORM channels are
 * packed, and the save writes PNG maps and then the JSON descriptor. Most tests go through one
 * fixture that gives them a temporary pack folder and a few source images, and change the
 * document's fields directly to set up a case. Loads finish on other threads, so a test must wait
 * for them before it looks at a slot or saves. Results are checked by python3 scripts, by
 * comparing folder listings before and after, and in the last test by the shared texture pack
 * runtime indexing the pack again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <cstdint>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tavro_native/texturepack/city_hash.h"
#include "tavro_native/texturepack/pbr_material_descriptor_writer.h"
#include "tavro_native/texturepack/pbr_material_document.h"
#include "tavro_native/texturepack/razizi_texture_identity.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "tavro_test/temp_dir.h"
#include "texture_pack_test_support.h"

namespace Fast::Tavro {
namespace {

namespace fs = std::filesystem;
using ::Tavro::Renderer::IndexedRaziziPbrMaterial;
using ::Tavro::Renderer::RaziziImageLoadResult;
using ::Tavro::Renderer::RaziziMaterialCatalogEntry;
using ::Tavro::Renderer::RaziziTexturePackConfiguration;
using ::Tavro::Renderer::RaziziTexturePackRuntime;
using ::Tavro::Renderer::RaziziTextureReplacement;
using namespace ::Tavro::Renderer::TexturePackTest;

constexpr std::uint64_t kHash = 0x00ABCDEF01234567ull;
// The same hash as file and folder names spell it: upper case, with leading zeros up to 16 digits.
// It must change together with kHash.
constexpr const char* kHashText = "00ABCDEF01234567";

// Document images are kept by number, so the enum value serves directly as the index. Some tests
// below also use the bare numbers 5, 6 and 7 for the ORM channel slots.
std::size_t Slot(PbrMaterialImageSlot slot) { return static_cast<std::size_t>(slot); }

// The given bytes are repeated once per pixel and their count is not checked. Four bytes make a
// valid RGBA image; a shorter list, such as {1, 2} for a 1 x 1 image, gives a buffer that does not
// match its size, which the refusal cases need.
std::shared_ptr<const RaziziTextureReplacement> Image(std::uint32_t width, std::uint32_t height,
                                                      std::vector<std::uint8_t> pixel) {
    auto image = std::make_shared<RaziziTextureReplacement>();
    image->width = width;
    image->height = height;
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < width * height; ++i) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    image->rgba8 = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return image;
}

// Pixels are four bytes each, stored without gaps, so pixel 3 is bytes 12 to 15. The index must
// lie inside the image, as nothing here checks it.
std::vector<std::uint8_t> Pixel(const RaziziTextureReplacement& image, std::size_t index = 0) {
    return {image.rgba8->begin() + static_cast<std::ptrdiff_t>(index * 4),
            image.rgba8->begin() + static_cast<std::ptrdiff_t>(index * 4 + 4)};
}

// Every file below the folder with its contents: what a refused save must leave as it was.
std::set<std::pair<std::string, std::string>> Listing(const fs::path& folder) {
    std::set<std::pair<std::string, std::string>> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders are listed too, with a fixed marker in place of contents, so a refused save that
        // left only an empty folder behind would still change the listing.
        files.emplace(entry.path().string(), entry.is_regular_file() ? ReadText(entry.path()) : "<folder>");
    }
    return files;
}

// The load stays pending only while the caller keeps the promise: destroying it makes the future
// ready with a broken promise error. A promise hands out its future once, so each pending slot
// needs a promise of its own.
std::future<RaziziImageLoadResult> NeverReady(std::promise<RaziziImageLoadResult>& promise) {
    return promise.get_future();
}

// Loaded images reach the document only through the poll, so sleeping alone would not end the
// wait. The deadline turns a stuck load into a failure after 60 seconds instead of a hang.
void WaitForImages(PbrMaterialDocument& document) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (MaterialImagesPending(document) && std::chrono::steady_clock::now() < deadline) {
        PollMaterialEditorImages(document);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT leaves only this helper; the calling test records the failure and runs on.
    ASSERT_FALSE(MaterialImagesPending(document));
}

// Waits until the shared runtime reports that it is idle. Reading the material catalog earlier
// could show the state before the indexing that was just started.
void WaitForIndexing() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (RaziziTexturePackRuntime::Instance().Snapshot().busy && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(RaziziTexturePackRuntime::Instance().Snapshot().busy);
}

// Each test gets a new fixture object and so its own folder: "images" holds the source pictures a
// user would pick, "pack" starts empty. They lie side by side, so a picture from "images" is
// outside the pack until a save brings it in.
class MaterialDocument : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MakeImages(dir.Path() / "images"));
        fs::create_directories(Pack());
    }
    fs::path Pack() const { return dir.Path() / "pack"; }
    fs::path Images() const { return dir.Path() / "images"; }
    // Where a save puts the maps for kHash. The path is resolved as the document resolves its pack
    // root; without that, comparing it with saved image paths could fail when the temporary folder
    // is reached through a link.
    fs::path ImagesFolder() const { return fs::weakly_canonical(Pack()) / "material-images" / kHashText; }
    // Checks the saved descriptor with python3.
    int CheckDescriptor(const fs::path& file, const std::string& expectations) const {
        return RunPython(FixtureScript("check_material_descriptor.py").string() + " '" + file.string() + "' " +
                         expectations);
    }

    tavro_test::TempDir dir;
};

TEST_F(MaterialDocument, NewDocumentStartsFromDefaultsAndSavesTheGoldenText) {
    // The path goes through "." and a "sub" folder that does not exist, yet the document must end
    // up with the plain resolved pack folder. A null material means the hash has no descriptor
    // yet.
    PbrMaterialDocument document = OpenMaterialDocument(Pack() / "." / "sub" / "..", kHash, nullptr);
    EXPECT_EQ(document.packRoot, fs::weakly_canonical(Pack()));
    EXPECT_EQ(document.descriptorPath, document.packRoot / "00ABCDEF01234567.material.json");
    EXPECT_TRUE(document.isNew);
    // A new document counts as changed before any edit, because its defaults are not on disk yet.
    // The first save clears both flags.
    EXPECT_TRUE(document.dirty);
    EXPECT_EQ(document.parameters, Renderer3ds::PicaPbrMaterialParameters{});
    // The constants stand in for missing channel images, in the order occlusion, roughness,
    // metallic: fully unoccluded, fully rough, not metallic.
    EXPECT_EQ(document.ormConstants, (std::array<float, 3>{1.0f, 1.0f, 0.0f}));
    EXPECT_FALSE(MaterialImagesPending(document));

    ASSERT_TRUE(SaveMaterialDocument(document)) << document.error;
    EXPECT_FALSE(document.isNew);
    EXPECT_FALSE(document.dirty);
    const std::string text = ReadText(document.descriptorPath);
    EXPECT_EQ(text, ReadText(FixtureScript("default_material.json")));
    EXPECT_EQ(CheckDescriptor(document.descriptorPath,
                              "seamSoftening.width=float:0.05 version=1 textureSlot=absent normal.convention='\"+Y\"' "
                              "orm.texture=null seamSoftening.channels.emissive=false"),
              0);

    // A second save without changes writes the same text.
    ASSERT_TRUE(SaveMaterialDocument(document)) << document.error;
    EXPECT_EQ(ReadText(document.descriptorPath), text);
}

TEST_F(MaterialDocument, DescriptorNumbersSlotAndConvention) {
    // The float is printed as the double it widens to, which is why 0.05f does not come out as
    // 0.05. Reading the text back gives the identical float. Whole numbers keep a ".0", so they
    // stay floating-point in JSON.
    EXPECT_EQ(FormatDescriptorNumber(0.05f), "0.05000000074505806");
    EXPECT_EQ(FormatDescriptorNumber(1.0f), "1.0");
    EXPECT_EQ(FormatDescriptorNumber(65504.0f), "65504.0");
    EXPECT_EQ(FormatDescriptorNumber(0.5f), "0.5");

    Renderer3ds::PicaPbrMaterialParameters parameters;
    parameters.textureSlot = 2;
    parameters.normalConvention = -1.0f;
    // One bit alone is set, so the check can tell that it switches the emissive channel on and
    // leaves the normal channel off.
    parameters.seamChannels = 0x10;
    // The five names are listed in slot order, normal first and base color last. The quotes and
    // the backslash must be escaped in the JSON, while the UTF-8 letters must come back unchanged
    // when python3 reads the file.
    const std::string text =
        BuildMaterialDescriptorText(parameters, {std::string("a \"b\"\\c.png"), std::nullopt, std::nullopt,
                                                 std::nullopt, std::string("\xc3\xa9t\xc3\xa9.png")});
    const fs::path file = dir.Path() / "slot.material.json";
    WriteText(file, text);
    EXPECT_EQ(CheckDescriptor(file, "textureSlot=2 normal.convention='\"-Y\"' seamSoftening.channels.emissive=true "
                                    "seamSoftening.channels.normal=false 'normal.texture=\"a \\\"b\\\"\\\\c.png\"' "
                                    "'baseColor.texture=\"\xc3\xa9t\xc3\xa9.png\"'"),
              0);
}

TEST_F(MaterialDocument, OpeningRefusesBrokenOrEscapingMaterials) {
    // The index records why a material could not be used. Opening such an entry throws with that
    // same text, so the user sees the cause found while indexing.
    IndexedRaziziPbrMaterial broken;
    broken.error = "ambiguous normal maps; select one explicitly in JSON";
    try {
        (void)OpenMaterialDocument(Pack(), kHash, &broken);
        // Reached only when opening did not throw; without it a document that opened would pass
        // unnoticed.
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "ambiguous normal maps; select one explicitly in JSON");
    }

    // Outside by "..", and by a link inside the pack that leads out of it.
    fs::create_directories(dir.Path() / "elsewhere");
    // By its spelling, "pack/link/x.material.json" is inside the pack. It is refused only if links
    // are resolved before the comparison.
    fs::create_directory_symlink(dir.Path() / "elsewhere", Pack() / "link");
    for (const fs::path& descriptor : {Pack() / ".." / "x.material.json", Pack() / "link" / "x.material.json",
                                       fs::path("/x.material.json")}) {
        IndexedRaziziPbrMaterial escaping;
        escaping.descriptor = descriptor;
        try {
            (void)OpenMaterialDocument(Pack(), kHash, &escaping);
            ADD_FAILURE() << descriptor;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Material destination escapes its texture pack") << descriptor;
        }
    }

    // The pack folder itself counts as inside; so does ".." that stays in it.
    IndexedRaziziPbrMaterial inside;
    // The folder "a" does not exist, so the ".." has to be worked out from the path text:
    // "pack/a/../b.material.json" becomes "pack/b.material.json".
    inside.descriptor = Pack() / "a" / ".." / "b.material.json";
    EXPECT_EQ(OpenMaterialDocument(Pack(), kHash, &inside).descriptorPath,
              fs::weakly_canonical(Pack()) / "b.material.json");
    inside.descriptor = Pack();
    EXPECT_EQ(OpenMaterialDocument(Pack(), kHash, &inside).descriptorPath, fs::weakly_canonical(Pack()));

    // Slot 7 is in use elsewhere in these tests, so 8 checks the upper bound. The index must be
    // refused before the array is touched, even on a default document that was never opened.
    EXPECT_THROW(LoadMaterialEditorImage(*std::make_unique<PbrMaterialDocument>(), 8, "x.png"), std::out_of_range);
}

TEST_F(MaterialDocument, OrmPacking) {
    PbrMaterialDocument document = OpenMaterialDocument(Pack(), kHash, nullptr);
    // With no channel image present there is no size to take over, so the constants fill a single
    // pixel. Red, green and blue hold occlusion, roughness and metallic, and alpha is opaque.
    auto packed = PackMaterialOrm(document);
    ASSERT_EQ(packed->width, 1u);
    ASSERT_EQ(packed->height, 1u);
    EXPECT_EQ(Pixel(*packed), (std::vector<std::uint8_t>{255, 255, 0, 255}));
    // A packed map is computed, not read from a file, so it names no source.
    EXPECT_TRUE(packed->source.empty());

    struct Case {
        float constant;
        std::uint8_t byte;
    };
    // The middle value shows the rounding: 0.5 times 255 is 127.5, which goes up to 128. Negative
    // zero must pass the range check and give 0.
    for (const Case& c : {Case{0.5f, 128}, Case{1.0f, 255}, Case{0.0f, 0}, Case{-0.0f, 0}}) {
        document.ormConstants = {c.constant, c.constant, c.constant};
        EXPECT_EQ(Pixel(*PackMaterialOrm(document)), (std::vector<std::uint8_t>{c.byte, c.byte, c.byte, 255}))
            << c.constant;
    }

    // Images choose their byte per channel; selector 3 takes alpha.
    document.ormConstants = {1.0f, 1.0f, 0.0f};
    document.images[Slot(PbrMaterialImageSlot::Occlusion)].image = Image(2, 2, {10, 20, 30, 40});
    document.images[Slot(PbrMaterialImageSlot::Metallic)].image = Image(2, 2, {50, 60, 70, 80});
    // Occlusion takes channel 3 of {10, 20, 30, 40}, which is 40; metallic takes channel 1 of {50,
    // 60, 70, 80}, which is 60. Roughness has no image, so its selector is not used and its
    // constant 1.0 gives 255.
    document.ormChannels = {3, 0, 1};
    packed = PackMaterialOrm(document);
    ASSERT_EQ(packed->width, 2u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Pixel(*packed, i), (std::vector<std::uint8_t>{40, 255, 60, 255}));

    // One change that spoils an otherwise packable document, with the exact message it must lead
    // to.
    struct Refusal {
        std::function<void(PbrMaterialDocument&)> change;
        const char* message;
    };
    // Declared before the rows and kept to the end of the test, so the pending metallic load
    // cannot become ready while the rows run.
    std::promise<RaziziImageLoadResult> never;
    const std::vector<Refusal> refusals{
        {[](PbrMaterialDocument& d) { d.ormChannels[1] = 4; }, "Invalid ORM source channel or constant"},
        {[](PbrMaterialDocument& d) { d.ormConstants[2] = 1.5f; }, "Invalid ORM source channel or constant"},
        {[](PbrMaterialDocument& d) { d.ormConstants[0] = std::nanf(""); }, "Invalid ORM source channel or constant"},
        {[](PbrMaterialDocument& d) { d.images[6].error = "unable to decode"; }, "An ORM channel is not ready"},
        {[&](PbrMaterialDocument& d) { d.images[7].pendingLoad = NeverReady(never); }, "An ORM channel is not ready"},
        {[](PbrMaterialDocument& d) { d.images[6].image = Image(1, 1, {1, 2}); }, "Invalid material image dimensions"},
        {[](PbrMaterialDocument& d) { d.images[7].image = Image(1, 1, {1, 2, 3, 4}); },
         "ORM channel images must have identical dimensions; no implicit resizing is performed"},
    };
    // Each row starts from a new document with the valid 2 x 2 occlusion and metallic images. The
    // row with two bytes for a 1 x 1 image also differs in size from its neighbours, so its
    // message shows that the byte count is checked before the sizes are compared. The row after it
    // has enough bytes and fails on the size alone.
    for (const Refusal& refusal : refusals) {
        PbrMaterialDocument changed = OpenMaterialDocument(Pack(), kHash, nullptr);
        changed.images[5].image = document.images[5].image;
        changed.images[7].image = document.images[7].image;
        refusal.change(changed);
        try {
            (void)PackMaterialOrm(changed);
            ADD_FAILURE() << refusal.message;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), refusal.message);
        }
    }
}

TEST_F(MaterialDocument, SeparateChannelsSaveAPackedMapPythonReadsBack) {
    PbrMaterialDocument document = OpenMaterialDocument(Pack(), kHash, nullptr);
    // No channel has an image, so the save has to pack the three constants into a 1 x 1 map and
    // write that one file.
    document.separateOrmChannels = true;
    ASSERT_TRUE(SaveMaterialDocument(document)) << document.error;
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(ImagesFolder())) written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u);
    const std::string name = written[0].filename().string();
    // The name is 28 characters long: 8 for "orm-1x1-", 16 hash digits and 4 for ".png". The first
    // character from position 8 on that is not an upper-case hex digit must therefore be the dot
    // at position 24.
    ASSERT_EQ(name.size(), std::string("orm-1x1-").size() + 16 + 4) << name;
    EXPECT_EQ(name.substr(0, 8), "orm-1x1-");
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 8), name.size() - 4) << name;
    EXPECT_EQ(RunPython(FixtureScript("check_png.py").string() + " '" + written[0].string() + "' 1 1 ffff00ff"), 0);
    // The save also puts the packed map's new path into its slot, so the document and the
    // descriptor refer to the same file.
    EXPECT_EQ(document.images[Slot(PbrMaterialImageSlot::PackedOrm)].path, written[0]);
    EXPECT_EQ(CheckDescriptor(document.descriptorPath,
                              "'orm.texture=\"material-images/" + std::string(kHashText) + "/" + name + "\"'"),
              0);

    // 64 x 64 beside 32 x 32 is refused and writes nothing.
    const auto before = Listing(Pack());
    // The successful save above has already left a map and a descriptor in the pack, so the
    // comparison also proves that the refused save did not alter them.
    document.images[Slot(PbrMaterialImageSlot::Occlusion)].image = Image(64, 64, {1, 1, 1, 1});
    document.images[Slot(PbrMaterialImageSlot::Roughness)].image = Image(32, 32, {1, 1, 1, 1});
    EXPECT_FALSE(SaveMaterialDocument(document));
    EXPECT_EQ(document.error, "ORM channel images must have identical dimensions; no implicit resizing is performed");
    EXPECT_EQ(Listing(Pack()), before);
}

// Noisy bytes with runs, so the encoder meets literals, short and long matches; 300 x 90 pixels
// (108 kB) are more than the compressor's 32 kB window.
std::shared_ptr<const RaziziTextureReplacement> Pattern(std::uint32_t seed) {
    auto image = std::make_shared<RaziziTextureReplacement>();
    image->width = 300;
    image->height = 90;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(image->width) * image->height * 4);
    // Unsigned arithmetic wraps, so a seed gives the same bytes on every platform. The pinned file
    // hashes below depend on that; changing a constant here invalidates them.
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // The top four bits are below 5 in 5 of 16 cases, so roughly a third of the bytes are
        // copies. The copy distance is 4 plus 0 to 47, at most 51, so waiting until i is above 64
        // keeps the read inside the buffer.
        const bool repeat = (x >> 28) < 5 && i > 64;
        // The remainder is taken before the shift, so the seed picks a mask of 0x3F, 0x1F or 0x0F.
        // Fewer possible values make the image compress better, which is how the saved files come
        // to differ in size.
        bytes[i] = repeat ? bytes[i - 4 - (x >> 20) % 48] : static_cast<std::uint8_t>((x >> 24) & (0x3Fu >> seed % 3));
    }
    image->rgba8 = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return image;
}

// The exact bytes of every map a save writes, packed ORM map included: names and file contents pinned.
TEST_F(MaterialDocument, SavedMapsKeepTheirExactBytes) {
    PbrMaterialDocument document = OpenMaterialDocument(Pack(), kHash, nullptr);
    document.separateOrmChannels = true;
    // Occlusion and metallic feed the packed map and get no files of their own, although they are
    // marked for export as well. Six images therefore lead to five files.
    for (const PbrMaterialImageSlot slot : {PbrMaterialImageSlot::Normal, PbrMaterialImageSlot::Emissive,
                                            PbrMaterialImageSlot::Height, PbrMaterialImageSlot::BaseColor,
                                            PbrMaterialImageSlot::Occlusion, PbrMaterialImageSlot::Metallic}) {
        document.images[Slot(slot)].image = Pattern(static_cast<std::uint32_t>(slot));
        document.images[Slot(slot)].exportOnSave = true;
    }
    document.ormChannels = {2, 0, 3};
    document.ormConstants = {1.0f, 0.25f, 0.0f};  // roughness has no image: its constant
    ASSERT_TRUE(SaveMaterialDocument(document)) << document.error;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(ImagesFolder())) {
        const std::string bytes = ReadText(entry.path());
        // Sixteen hex digits and the closing zero.
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llX",
                      static_cast<unsigned long long>(::Tavro::Renderer::RaziziCityHash64(
                          std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))));
        files[entry.path().filename().string()] = std::to_string(bytes.size()) + " " + hash;
    }
    // Each row pins a file's name, its length and the hash of its bytes, so a change in the PNG
    // encoder shows up even when the pixels stay the same. The hash in the name is a different
    // value from the hash of the file's bytes. Using a map makes the comparison independent of the
    // order in which the folder is read.
    const std::map<std::string, std::string> expected{
        {"base-300x90-4E47CB905A79630A.png", "73714 7E9B1F1A8BD02B41"},
        {"emissive-300x90-AFD4F02A8F0C0146.png", "63479 16EF814A0EF606D8"},
        {"height-300x90-3454AAC0CF7573BF.png", "83148 9565B0280BDE9378"},
        {"normal-300x90-D904F983C12EEEBA.png", "83178 586BA384024B565C"},
        {"orm-300x90-53F81FAF3AE2C148.png", "44955 4D14CA8C6934C30F"},
    };
    EXPECT_EQ(files, expected);
    const auto& packed = *document.images[Slot(PbrMaterialImageSlot::PackedOrm)].image;
    // The green byte is the roughness constant: 0.25 times 255 is 63.75, rounded to 64.
    EXPECT_EQ(Pixel(packed, 0)[1], 64);
    EXPECT_EQ(Pixel(packed, 0)[3], 255);
}

TEST_F(MaterialDocument, RefusedSavesWriteNothing) {
    PbrMaterialDocument document = OpenMaterialDocument(Pack(), kHash, nullptr);
    std::promise<RaziziImageLoadResult> never;
    const auto before = Listing(Pack());

    // Each refusal is undone before the next one is set up, so that every message comes from a
    // single cause.
    document.parameters.specularLevel = 3.0f;
    EXPECT_FALSE(SaveMaterialDocument(document));
    EXPECT_FALSE(document.error.empty());
    EXPECT_TRUE(document.dirty);
    EXPECT_TRUE(document.isNew);
    document.parameters.specularLevel = 1.0f;

    document.images[Slot(PbrMaterialImageSlot::Height)].pendingLoad = NeverReady(never);
    EXPECT_FALSE(SaveMaterialDocument(document));
    EXPECT_EQ(document.error, "Wait for image imports to complete before saving");
    // An empty future means that no load is running, so the slot no longer blocks the save.
    document.images[Slot(PbrMaterialImageSlot::Height)].pendingLoad = {};

    // A slot's load error becomes the document's error word for word.
    document.images[Slot(PbrMaterialImageSlot::Normal)].error = "unable to decode custom texture x";
    EXPECT_FALSE(SaveMaterialDocument(document));
    EXPECT_EQ(document.error, "unable to decode custom texture x");
    document.images[Slot(PbrMaterialImageSlot::Normal)].error.clear();

    // The path is changed after opening, so the save has to check the destination itself and
    // cannot rely on the check made when the document was opened.
    document.descriptorPath = dir.Path() / "outside.material.json";
    EXPECT_FALSE(SaveMaterialDocument(document));
    EXPECT_EQ(document.error, "Material destination escapes its texture pack");
    EXPECT_EQ(Listing(Pack()), before);
    // The listing covers only the pack, so the file outside it needs its own check.
    EXPECT_FALSE(fs::exists(dir.Path() / "outside.material.json"));
}

TEST_F(MaterialDocument, UserImagesAreImportedOnceAndFirstMapsSwitchTheirFactorsOn) {
    PbrMaterialDocument document = OpenMaterialDocument(Pack(), kHash, nullptr);
    LoadMaterialEditorImage(document, Slot(PbrMaterialImageSlot::PackedOrm), Images() / "blue_2x2.png");
    LoadMaterialEditorImage(document, Slot(PbrMaterialImageSlot::Emissive), Images() / "yellow_2x2.png");
    // A file that does not exist is not refused at the call; the error turns up in the slot once
    // the load has been polled.
    LoadMaterialEditorImage(document, Slot(PbrMaterialImageSlot::Height), Images() / "missing.png");
    EXPECT_TRUE(MaterialImagesPending(document));
    WaitForImages(document);
    // These are the first images in their slots, so the factors that scale them go to 1. A factor
    // of 0 would multiply the new map away.
    EXPECT_EQ(document.parameters.metallicFactor, 1.0f);
    EXPECT_EQ(document.parameters.emissiveFactor, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(document.images[Slot(PbrMaterialImageSlot::PackedOrm)].exportOnSave);
    EXPECT_EQ(document.images[Slot(PbrMaterialImageSlot::PackedOrm)].path, Images() / "blue_2x2.png");
    // This is a reference to the live slot, not a copy, so the comparison after the failed save
    // reads the slot's error as it is then.
    const PbrMaterialImage& failed = document.images[Slot(PbrMaterialImageSlot::Height)];
    EXPECT_FALSE(failed.error.empty());
    EXPECT_TRUE(failed.path.empty());
    EXPECT_EQ(failed.image, nullptr);

    // The failed slot blocks the save; after a good image replaces it, the images go into the pack.
    EXPECT_FALSE(SaveMaterialDocument(document));
    EXPECT_EQ(document.error, failed.error);
    LoadMaterialEditorImage(document, Slot(PbrMaterialImageSlot::Height), Images() / "rows3.png");
    WaitForImages(document);

    // A replacement of an existing image leaves the factors alone.
    document.parameters.metallicFactor = 0.25f;
    // Zero is the telling value: a first emissive image would raise it to 1, while a replacement
    // must leave it, since the user may have turned emission off on purpose.
    document.parameters.emissiveFactor = {0.0f, 0.0f, 0.0f};
    LoadMaterialEditorImage(document, Slot(PbrMaterialImageSlot::PackedOrm), Images() / "yellow_2x2.png");
    LoadMaterialEditorImage(document, Slot(PbrMaterialImageSlot::Emissive), Images() / "blue_2x2.png");
    WaitForImages(document);
    EXPECT_EQ(document.parameters.metallicFactor, 0.25f);
    EXPECT_EQ(document.parameters.emissiveFactor, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));

    ASSERT_TRUE(SaveMaterialDocument(document)) << document.error;
    // After the save the slot points at the copy in the pack, no longer at the user's file. The
    // path is copied here because the file is deleted further down.
    const fs::path height = document.images[Slot(PbrMaterialImageSlot::Height)].path;
    EXPECT_EQ(height.parent_path(), ImagesFolder());
    EXPECT_EQ(height.filename().string().substr(0, 11), "height-1x3-");
    // With the mark cleared, later saves refer to the file in the pack and do not import it again.
    EXPECT_FALSE(document.images[Slot(PbrMaterialImageSlot::Height)].exportOnSave);
    EXPECT_EQ(RunPython(FixtureScript("check_png.py").string() + " '" + height.string() +
                        "' 1 3 ff0000ff00ff00ff0000ffff"),
              0);
    EXPECT_EQ(CheckDescriptor(document.descriptorPath, "'height.texture=\"material-images/" + std::string(kHashText) +
                                                           "/" + height.filename().string() + "\"'"),
              0);

    // Saving again rewrites the same names and text.
    const auto listing = Listing(Pack());
    document.dirty = true;
    ASSERT_TRUE(SaveMaterialDocument(document)) << document.error;
    EXPECT_EQ(Listing(Pack()), listing);

    // A referenced image deleted from the pack fails the next save.
    fs::remove(height);
    // A slot that only refers to a file still needs that file on disk; otherwise the descriptor
    // would point at nothing.
    EXPECT_FALSE(SaveMaterialDocument(document));
    EXPECT_EQ(document.error, "A material image no longer exists: " + height.string());
}

// A player's first material may come before the pack folder: the save makes it, and names it when a
// file stands where it should be.
TEST_F(MaterialDocument, AFirstSaveMakesThePackFolder) {
    // Both "new" and "pack" are missing, so opening must work without a folder and the save has to
    // create two levels.
    const fs::path missing = dir.Path() / "new" / "pack";
    PbrMaterialDocument document = OpenMaterialDocument(missing, kHash, nullptr);
    ASSERT_TRUE(SaveMaterialDocument(document)) << document.error;
    EXPECT_EQ(ReadText(missing / "00ABCDEF01234567.material.json"), ReadText(FixtureScript("default_material.json")));

    const fs::path blocked = dir.Path() / "blocked";
    // The temporary stream is closed at the end of the statement, so the file is on disk before
    // the save tries to create a folder below it.
    std::ofstream(blocked) << "a file";
    PbrMaterialDocument refused = OpenMaterialDocument(blocked / "pack", kHash, nullptr);
    EXPECT_FALSE(SaveMaterialDocument(refused));
    // Searching backwards from position 0 is a test for a prefix. The system's own error text
    // follows the colon and differs between platforms, so it is left out of the comparison.
    EXPECT_EQ(refused.error.rfind("unable to create the pack folder " + (fs::weakly_canonical(blocked) / "pack").string() +
                                      ": ",
                                  0),
              0u)
        << refused.error;
    EXPECT_TRUE(refused.dirty);
}

TEST_F(MaterialDocument, AFailedSaveKeepsTheDocumentAndEarlierImports) {
    PbrMaterialDocument document = OpenMaterialDocument(Pack(), kHash, nullptr);
    LoadMaterialEditorImage(document, Slot(PbrMaterialImageSlot::Normal), Images() / "blue_2x2.png");
    WaitForImages(document);
    // The normal slot comes before the height slot, so its map is already written when the save
    // reaches this error.
    document.images[Slot(PbrMaterialImageSlot::Height)].error = "unable to decode custom texture h";
    EXPECT_FALSE(SaveMaterialDocument(document));
    EXPECT_EQ(document.error, "unable to decode custom texture h");
    // The document is as it was; the normal map's PNG stays in the pack, named by its content.
    EXPECT_EQ(document.images[Slot(PbrMaterialImageSlot::Normal)].path, Images() / "blue_2x2.png");
    EXPECT_TRUE(document.images[Slot(PbrMaterialImageSlot::Normal)].exportOnSave);
    EXPECT_TRUE(document.dirty);
    EXPECT_TRUE(document.isNew);
    // The descriptor is written only after the maps have succeeded, so a failed save never leaves
    // one that names missing images.
    EXPECT_FALSE(fs::exists(document.descriptorPath));
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(ImagesFolder())) written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].filename().string().substr(0, 11), "normal-2x2-");

    document.images[Slot(PbrMaterialImageSlot::Height)].error.clear();
    ASSERT_TRUE(SaveMaterialDocument(document)) << document.error;
    // The second save arrives at the same name because the image is the same, so the PNG left by
    // the failed save is used and not orphaned.
    EXPECT_EQ(document.images[Slot(PbrMaterialImageSlot::Normal)].path, written[0]);
    EXPECT_TRUE(document.error.empty());
}

// The maps are written side by side, yet a save that fails at one slot writes the maps before it and
// none after it, and reports that slot's failure before a later slot's.
TEST_F(MaterialDocument, AMapThatCannotBeWrittenStopsTheSlotsAfterIt) {
    // One save with a spoiled slot. The broken image fails while it is being written, whereas a
    // load error is known beforehand, which makes their order worth testing.
    struct Row {
        const char* name;
        PbrMaterialImageSlot broken;  // an image whose bytes do not match its size
        const char* loadError;        // on the height slot, or none
        // Kinds of map expected on disk, taken from the part of the file name before the first
        // "-".
        std::set<std::string> written;
    };
    // Slots are handled in the order normal, emissive, height, base color. With emissive broken
    // only the normal map may remain, although the later images are valid. In the second row the
    // emissive failure must win over the height error that was known from the start.
    const Row rows[] = {
        {"emissive broken", PbrMaterialImageSlot::Emissive, nullptr, {"normal"}},
        {"emissive broken before a height load error", PbrMaterialImageSlot::Emissive, "unable to decode h",
         {"normal"}},
        {"normal broken", PbrMaterialImageSlot::Normal, nullptr, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so maps from the row before would otherwise be counted
        // again.
        fs::remove_all(Pack());
        fs::create_directories(Pack());
        PbrMaterialDocument document = OpenMaterialDocument(Pack(), kHash, nullptr);
        for (const PbrMaterialImageSlot slot : {PbrMaterialImageSlot::Normal, PbrMaterialImageSlot::Emissive,
                                                PbrMaterialImageSlot::Height, PbrMaterialImageSlot::BaseColor}) {
            document.images[Slot(slot)].image = Image(2, 2, {10, 20, 30, 255});
            document.images[Slot(slot)].exportOnSave = true;
        }
        // The slot holds a pointer to a constant image, so a copy is changed and put in its place.
        // A width of 3 calls for 3 x 2 x 4 = 24 bytes, while the buffer still has 16.
        auto broken = std::make_shared<RaziziTextureReplacement>(*document.images[Slot(row.broken)].image);
        broken->width = 3;
        document.images[Slot(row.broken)].image = broken;
        if (row.loadError != nullptr) document.images[Slot(PbrMaterialImageSlot::Height)].error = row.loadError;

        EXPECT_FALSE(SaveMaterialDocument(document));
        EXPECT_EQ(document.error, "Invalid material image dimensions");
        std::set<std::string> written;
        // When the first slot fails, nothing has been written and the folder may not exist;
        // iterating over it would then throw.
        if (fs::exists(ImagesFolder())) {
            for (const auto& entry : fs::directory_iterator(ImagesFolder())) {
                const std::string name = entry.path().filename().string();
                written.insert(name.substr(0, name.find('-')));
            }
        }
        EXPECT_EQ(written, row.written);
        EXPECT_FALSE(fs::exists(document.descriptorPath));
    }
}

// The maps' folder leading out of the pack through a link: the maps encoded meanwhile, the packed
// one included, are dropped, and nothing lands outside the pack.
TEST_F(MaterialDocument, MapsWhoseFolderLeavesThePackAreNotWritten) {
    // The target folder really exists, so a write through the link would succeed and be noticed.
    // Were it missing, an empty result would prove little.
    fs::create_directories(dir.Path() / "elsewhere" / kHashText);
    fs::create_directory_symlink(dir.Path() / "elsewhere", Pack() / "material-images");
    PbrMaterialDocument document = OpenMaterialDocument(Pack(), kHash, nullptr);
    document.separateOrmChannels = true;
    document.images[Slot(PbrMaterialImageSlot::Normal)].image = Pattern(1);
    document.images[Slot(PbrMaterialImageSlot::Normal)].exportOnSave = true;
    // With separate channels switched on, this image makes the save pack an ORM map as well, so
    // both kinds of map are on their way when the folder is refused.
    document.images[Slot(PbrMaterialImageSlot::Roughness)].image = Pattern(2);

    EXPECT_FALSE(SaveMaterialDocument(document));
    EXPECT_EQ(document.error, "Material destination escapes its texture pack");
    EXPECT_TRUE(fs::is_empty(dir.Path() / "elsewhere" / kHashText));
    EXPECT_FALSE(fs::exists(document.descriptorPath));
    // The document keeps its state from before the save: the normal map is still waiting for
    // export and the packed map has not been put into its slot.
    EXPECT_TRUE(document.images[Slot(PbrMaterialImageSlot::Normal)].exportOnSave);
    EXPECT_EQ(document.images[Slot(PbrMaterialImageSlot::PackedOrm)].image, nullptr);
}

TEST_F(MaterialDocument, EmissionFactorsAlreadySetStayOnAFirstImage) {
    PbrMaterialDocument document = OpenMaterialDocument(Pack(), kHash, nullptr);
    // One component above zero is enough to count as set. The zeros beside it must stay too, or a
    // red glow would turn white.
    document.parameters.emissiveFactor = {0.5f, 0.0f, 0.0f};
    LoadMaterialEditorImage(document, Slot(PbrMaterialImageSlot::Emissive), Images() / "blue_2x2.png");
    WaitForImages(document);
    EXPECT_EQ(document.parameters.emissiveFactor, (std::array<float, 3>{0.5f, 0.0f, 0.0f}));
}

// The whole path: a python3-made pack, the index's material opened, changed, saved and re-read.
TEST_F(MaterialDocument, RoundTripThroughThePackIndex) {
    const std::uint64_t hash = 0x0123456789ABCDEFull;
    ASSERT_EQ(RunPython(FixtureScript("make_pbr_pack.py").string() + " '" + Pack().string() +
                        "' 0123456789ABCDEF 1.5"),
              0);
    // The runtime is one instance shared by the whole process, so what is configured here stays in
    // force until the end of the test replaces it.
    RaziziTexturePackRuntime& runtime = RaziziTexturePackRuntime::Instance();
    RaziziTexturePackConfiguration configuration;
    configuration.loadCustomTextures = true;
    configuration.userDirectory = dir.Path();
    configuration.loadDirectory = Pack();
    runtime.Configure(configuration);
    WaitForIndexing();
    // Returns a copy of the material, so the result of the first search stays usable while the
    // save and the new indexing change the catalog.
    const auto find = [&]() -> std::optional<IndexedRaziziPbrMaterial> {
        for (const RaziziMaterialCatalogEntry& entry : runtime.MaterialCatalog()) {
            if (entry.hash == hash) return entry.material;
        }
        return std::nullopt;
    };
    const std::optional<IndexedRaziziPbrMaterial> indexed = find();
    // These must be ASSERTs, as the lines after them dereference the result.
    ASSERT_TRUE(indexed.has_value());
    ASSERT_EQ(indexed->error, "");

    PbrMaterialDocument document = OpenMaterialDocument(Pack(), hash, &*indexed);
    // Opened from an existing descriptor, the document matches the disk, so it starts neither new
    // nor changed.
    EXPECT_FALSE(document.isNew);
    EXPECT_FALSE(document.dirty);
    EXPECT_EQ(document.parameters.specularLevel, 1.5f);
    // Opening has already started loading the images the descriptor names, so they have to be
    // waited for like the user's own.
    WaitForImages(document);
    ASSERT_NE(document.images[Slot(PbrMaterialImageSlot::Normal)].image, nullptr);
    // The file lies in the pack already, so a save has nothing to import.
    EXPECT_FALSE(document.images[Slot(PbrMaterialImageSlot::Normal)].exportOnSave);

    document.parameters.specularLevel = 0.75f;
    document.parameters.seamWidth = 0.1f;
    document.parameters.textureSlot = 1;
    document.parameters.normalConvention = -1.0f;
    LoadMaterialEditorImage(document, Slot(PbrMaterialImageSlot::Emissive), Images() / "blue_2x2.png");
    LoadMaterialEditorImage(document, Slot(PbrMaterialImageSlot::BaseColor), Images() / "yellow_2x2.png");
    WaitForImages(document);
    ASSERT_TRUE(SaveMaterialDocument(document)) << document.error;
    EXPECT_EQ(CheckDescriptor(document.descriptorPath, "textureSlot=1 normal.convention='\"-Y\"' "
                                                       "seamSoftening.width=float:0.1 specularLevel=0.75"),
              0);
    // The normal map loaded at opening is referenced, not copied.
    EXPECT_EQ(CheckDescriptor(document.descriptorPath, "'normal.texture=\"0123456789ABCDEF_n.png\"'"), 0);

    // The test does not configure the runtime again: it relies on the save itself having started a
    // new indexing run. Otherwise the search would return the material as it was before the edits.
    WaitForIndexing();
    const std::optional<IndexedRaziziPbrMaterial> reread = find();
    ASSERT_TRUE(reread.has_value());
    ASSERT_EQ(reread->error, "");
    // An exact comparison is possible because the descriptor carries enough digits to restore each
    // float: 0.1f is written as 0.10000000149011612 and not as 0.1.
    EXPECT_EQ(reread->parameters, document.parameters);
    // The first four document slots have the same numbers as the indexed maps, while base color is
    // kept in a field of its own. Slots without an image are compared as well, and must be empty
    // on both sides.
    for (std::size_t slot = 0; slot < 4; ++slot) EXPECT_EQ(reread->maps[slot], document.images[slot].path) << slot;
    EXPECT_EQ(reread->baseColor, document.images[Slot(PbrMaterialImageSlot::BaseColor)].path);

    // Leaves the shared runtime without this test's load folder, and waits until it is idle, so
    // that later tests in the process do not start with this pack configured or an indexing run
    // still going.
    RaziziTexturePackConfiguration off;
    off.userDirectory = dir.Path();
    runtime.Configure(off);
    WaitForIndexing();
}

}  // namespace
}  // namespace Fast::Tavro
