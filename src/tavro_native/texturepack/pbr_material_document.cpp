/*
 * Holds the editing cycle of one material: open it from the index, load images in the background,
 * poll them in, and save. Images live in slots, of which the first five become maps in the
 * descriptor and the last three are packed into the ORM map. Loads end up in a slot only through
 * PollMaterialEditorImages, so it has to run until nothing is pending before a save is accepted. A
 * save writes the images first and the descriptor last, and changes the document's slots only
 * after both succeeded. Paths to be written go through Inside, which keeps them under the pack
 * root.
 */
#include "tavro_native/texturepack/pbr_material_document.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/process_memory.h"
#include "tavro_native/texturepack/city_hash.h"
#include "tavro_native/texturepack/pbr_material_descriptor_writer.h"
#include "tavro_native/texturepack/pica_pbr_material_validation.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "tavro_native/texturepack/razizi_texture_png.h"
#include "vorn/config/Config.h"

namespace Fast::Tavro {
namespace {

namespace fs = std::filesystem;
using ::Tavro::Renderer::IndexedRaziziPbrMaterial;
using ::Tavro::Renderer::PbrMapKind;
using ::Tavro::Renderer::RaziziImageLoadResult;
using ::Tavro::Renderer::RaziziTexturePackRuntime;
using ::Tavro::Renderer::RaziziTextureReplacement;

// File name prefixes, indexed by descriptor slot, so the order must match PbrMaterialImageSlot 0
// to 4.
constexpr std::array<const char*, kPbrMaterialDescriptorSlots> kImportKinds{"normal", "orm", "emissive", "height",
                                                                            "base"};
// Channels 0, 1 and 2 of the ORM arrays belong to slots 5, 6 and 7, so the three source slots must
// stay adjacent and in this order.
constexpr std::size_t kFirstOrmChannelSlot = static_cast<std::size_t>(PbrMaterialImageSlot::Occlusion);

// Always 16 upper-case digits with leading zeros: 255 gives 00000000000000FF. The buffer has one
// more place for the terminator.
std::string Hex16(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

// Weakly canonical, without the empty last element that a trailing ".." or separator leaves.
fs::path Canonical(const fs::path& p) {
    fs::path canonical = fs::weakly_canonical(p);
    // "pack/" ends in an empty element and becomes "pack". A bare root such as "/" has no relative
    // part and is kept.
    if (!canonical.has_filename() && canonical.has_relative_path()) canonical = canonical.parent_path();
    return canonical;
}

// Symbolic links are judged by where they lead; the comparison is exact, on the platform's
// rule for absolute paths.
fs::path Inside(const fs::path& root, const fs::path& p) {
    const fs::path r = Canonical(root);
    fs::path canonical = Canonical(p);
    const fs::path relative = canonical.lexically_relative(r);
    // With root /p, the path /p/a/b.png gives a/b.png and passes, while /q/b.png gives ../q/b.png
    // and is refused. An empty result means the two have no common root, as with different drives.
    // Whole elements are compared, so a name that merely starts with two dots passes.
    if (relative.empty() || relative.is_absolute() || relative.has_root_name() || *relative.begin() == "..") {
        throw std::runtime_error("Material destination escapes its texture pack");
    }
    return canonical;
}

// The packing loop and the PNG writer work from width and height, so the buffer must match them
// exactly: 2 by 3 pixels need 24 bytes. The width is widened first, so the product is not cut to
// 32 bits.
bool ConsistentImage(const RaziziTextureReplacement& image) {
    return image.width != 0 && image.height != 0 && image.rgba8 &&
           image.rgba8->size() == static_cast<std::size_t>(image.width) * image.height * 4u;
}

// `pixelHash` is the CityHash of the pixels when the caller has it already (a packed map carries it).
fs::path ImportImage(const PbrMaterialDocument& document, std::size_t slot, const RaziziTextureReplacement& image,
                     std::optional<std::uint64_t> pixelHash = std::nullopt) {
    if (!ConsistentImage(image)) throw std::runtime_error("Invalid material image dimensions");
    // The name is made from kind, size and pixel hash, so saving the same pixels again leads to
    // the same file, while edited pixels get a new one and leave the old in place.
    const std::string name = std::string(kImportKinds.at(slot)) + "-" + std::to_string(image.width) + "x" +
                             std::to_string(image.height) + "-" +
                             Hex16(pixelHash ? *pixelHash : ::Tavro::Renderer::RaziziCityHash64(*image.rgba8)) +
                             ".png";
    const fs::path destination =
        Inside(document.packRoot, document.packRoot / "material-images" / Hex16(document.hash) / name);
    ::Tavro::Renderer::WriteRaziziTexturePng(destination, image.width, image.height, *image.rgba8);
    return destination;
}

// A zero wait only asks for the state and does not block. valid() has to come first, since waiting
// on an empty future is undefined.
bool Ready(const std::future<RaziziImageLoadResult>& load) {
    return load.valid() && load.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Rounds to nearest with halves away from zero: 0.5 gives 127.5 and so 128. The value must lie in
// 0 to 1, which CheckOrmChannels has made sure of.
std::uint8_t ConstantByte(float value) { return static_cast<std::uint8_t>(std::lround(static_cast<double>(value) * 255.0)); }

// The "texture" member of a slot: null without an image, else the path relative to the descriptor.
std::optional<std::string> TextureReference(const PbrMaterialDocument& document, const fs::path& destination,
                                            const fs::path& output) {
    if (output.empty()) return std::nullopt;
    const fs::path inside = Inside(document.packRoot, output);
    std::error_code ec;
    // With the error code overload a file system error counts as a missing file too, and gives the
    // message below with the path in it.
    if (!fs::is_regular_file(inside, ec)) {
        const std::u8string text = output.u8string();
        throw std::runtime_error("A material image no longer exists: " + std::string(text.begin(), text.end()));
    }
    // Both sides are canonical here, which the purely textual lexically_relative relies on. For a
    // descriptor directly in the pack the result looks like material-images/<hash>/<name>.png.
    const std::u8string relative = inside.lexically_relative(destination.parent_path()).u8string();
    std::string reference(relative.begin(), relative.end());
    for (char& c : reference) {
        // Windows paths use backslashes; the descriptor gets forward slashes there too, so the
        // text does not depend on the platform.
        if (c == '\\') c = '/';
    }
    return reference;
}

// The ORM map's size; throws what packing would refuse, before anything is made.
std::pair<std::uint32_t, std::uint32_t> CheckOrmChannels(const PbrMaterialDocument& document) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const PbrMaterialImage& source = document.images[kFirstOrmChannelSlot + channel];
        if (source.pendingLoad.valid() || !source.error.empty()) {
            throw std::runtime_error("An ORM channel is not ready");
        }
        const float constant = document.ormConstants[channel];
        // A channel above 3 would point past the pixel. The finite test is needed because NaN
        // passes both range comparisons. Constants are checked even where an image will be used
        // instead.
        if (document.ormChannels[channel] > 3 || !std::isfinite(constant) || constant < 0.0f || constant > 1.0f) {
            throw std::runtime_error("Invalid ORM source channel or constant");
        }
        if (!source.image) continue;
        if (!ConsistentImage(*source.image)) throw std::runtime_error("Invalid material image dimensions");
        // The first image found sets the size and later ones must equal it; zero means none was
        // found yet, as ConsistentImage refuses a zero width.
        if (width == 0) {
            width = source.image->width;
            height = source.image->height;
        } else if (source.image->width != width || source.image->height != height) {
            throw std::runtime_error(
                "ORM channel images must have identical dimensions; no implicit resizing is performed");
        }
    }
    // With constants alone a single pixel is enough. The default constants 1, 1, 0 then give the
    // pixel 255, 255, 0, 255.
    if (width == 0) width = height = 1;
    return {width, height};
}

// Packs the channels of a document CheckOrmChannels accepted into `packed` (its size already set), every
// pixel written once.
void FillOrm(const PbrMaterialDocument& document, RaziziTextureReplacement& packed) {
    const std::size_t pixels = static_cast<std::size_t>(packed.width) * packed.height;
    std::array<std::uint8_t, 3> constants{};
    std::array<const std::uint8_t*, 3> sources{};
    std::array<std::size_t, 3> steps{};  // 4 through an image's pixels, 0 on a constant
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const auto& source = document.images[kFirstOrmChannelSlot + channel].image;
        constants[channel] = ConstantByte(document.ormConstants[channel]);
        // A constant is read through a pointer like an image, with step 0, so the loop needs no
        // branch per pixel. For blue (channel 2) of an image, pixel 3 is read at byte 2 + 3 * 4 =
        // 14. The pointers go into `constants`, which must outlive the loop.
        sources[channel] = source ? source->rgba8->data() + document.ormChannels[channel] : &constants[channel];
        steps[channel] = source ? 4 : 0;
    }
    std::vector<std::uint8_t> rgba;
    // Reserving first gives the final address without touching the memory. The page advice has to
    // come before resize, which writes zeros and so brings the pages in; the reserved capacity
    // also keeps resize from moving the buffer.
    rgba.reserve(pixels * 4);
    tavro_platform::AdviseLargePages(rgba.data(), rgba.capacity());
    rgba.resize(pixels * 4);
    std::uint8_t* out = rgba.data();
    for (std::size_t i = 0; i < pixels; ++i, out += 4) {
        out[0] = sources[0][i * steps[0]];
        out[1] = sources[1][i * steps[1]];
        out[2] = sources[2][i * steps[2]];
        out[3] = 255;
    }
    // The hash must be taken before the move on the next line empties `rgba`. ImportImage reuses
    // it for the file name.
    packed.contentHash = ::Tavro::Renderer::RaziziCityHash64(rgba);
    packed.rgba8 = std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba));
}

}  // namespace

// Without a material the result is an empty document with default parameters, already marked
// dirty, at the default path named after the hash. With one, the parameters are copied and its
// images start loading; the caller gets the document before they are done.
PbrMaterialDocument OpenMaterialDocument(const fs::path& packFolder, std::uint64_t hash,
                                         const IndexedRaziziPbrMaterial* material) {
    PbrMaterialDocument document;
    document.packRoot = Canonical(packFolder);
    document.hash = hash;
    document.descriptorPath = document.packRoot / (Hex16(hash) + ".material.json");
    document.isNew = document.dirty = material == nullptr;
    if (material == nullptr) return document;

    if (!material->error.empty()) throw std::runtime_error(material->error);
    document.parameters = material->parameters;
    if (!material->descriptor.empty()) document.descriptorPath = Inside(document.packRoot, material->descriptor);
    // Translates from the index's map kinds to the editor's slot order; base colour is held apart
    // from the maps in the index.
    const std::array<fs::path, kPbrMaterialDescriptorSlots> sources{
        material->maps[static_cast<std::size_t>(PbrMapKind::Normal)],
        material->maps[static_cast<std::size_t>(PbrMapKind::Orm)],
        material->maps[static_cast<std::size_t>(PbrMapKind::Emission)],
        material->maps[static_cast<std::size_t>(PbrMapKind::Height)],
        material->baseColor,
    };
    for (std::size_t slot = 0; slot < sources.size(); ++slot) {
        PbrMaterialImage& image = document.images[slot];
        image.path = sources[slot];
        // exportWhenLoaded stays false here, so images the material already refers to are not
        // imported again on save.
        if (!image.path.empty()) image.pendingLoad = RaziziTexturePackRuntime::Instance().LoadEditorImage(image.path);
    }
    return document;
}

void LoadMaterialEditorImage(PbrMaterialDocument& document, std::size_t slot, const fs::path& file) {
    // at() throws for a bad slot before anything in the document has changed.
    PbrMaterialImage& image = document.images.at(slot);
    image.error.clear();
    image.exportWhenLoaded = true;
    // Replaces a load still pending in this slot, whose result is then never taken. The slot's
    // former path and image stay until the new load is polled in successfully.
    image.pendingLoad = RaziziTexturePackRuntime::Instance().LoadEditorImage(file);
    document.dirty = true;
}

void PollMaterialEditorImages(PbrMaterialDocument& document) {
    for (std::size_t slot = 0; slot < kPbrMaterialImageSlots; ++slot) {
        PbrMaterialImage& image = document.images[slot];
        if (!Ready(image.pendingLoad)) continue;
        RaziziImageLoadResult result = image.pendingLoad.get();
        image.pendingLoad = {};
        // After a failed load the former path and image remain, but the error makes a save refuse
        // the slot until another load clears it. The packed ORM slot is the exception when
        // separate channels are used.
        if (!result.image) {
            image.error = std::move(result.error);
            continue;
        }
        // Must be read before the path is overwritten. Slots filled by OpenMaterialDocument have
        // their path from the start, so their first load does not count as a new map.
        const bool wasEmpty = image.path.empty();
        image.path = result.image->source;
        image.image = std::move(result.image);
        image.exportOnSave = image.exportWhenLoaded;
        image.exportWhenLoaded = false;
        image.error.clear();
        if (!wasEmpty || !image.exportOnSave) continue;
        // A first map of its kind switches on what would otherwise leave it without effect.
        if (slot == static_cast<std::size_t>(PbrMaterialImageSlot::PackedOrm)) {
            document.parameters.metallicFactor = 1.0f;
        } else if (slot == static_cast<std::size_t>(PbrMaterialImageSlot::Emissive)) {
            auto& factor = document.parameters.emissiveFactor;
            // Only a fully black factor is raised to white; a tint with any channel set is the
            // user's choice and stays.
            if (factor[0] == 0.0f && factor[1] == 0.0f && factor[2] == 0.0f) factor = {1.0f, 1.0f, 1.0f};
        }
    }
}

// Tests valid() and not readiness, so a load that has finished but was not polled still counts as
// pending.
bool MaterialImagesPending(const PbrMaterialDocument& document) {
    for (const PbrMaterialImage& image : document.images) {
        if (image.pendingLoad.valid()) return true;
    }
    return false;
}

// Uses the same check and fill as a save, so its pixels are those a save would write. The document
// is not changed.
std::shared_ptr<const RaziziTextureReplacement> PackMaterialOrm(const PbrMaterialDocument& document) {
    auto packed = std::make_shared<RaziziTextureReplacement>();
    std::tie(packed->width, packed->height) = CheckOrmChannels(document);
    FillOrm(document, *packed);
    return packed;
}

// Any standard exception below ends in the catch, which keeps the message and returns false.
// `dirty` and the slots are then as before, so the save can be tried again, though images already
// written stay on disk.
bool SaveMaterialDocument(PbrMaterialDocument& document) {
    try {
        if (std::string invalid = ValidateMaterialParameters(document.parameters); !invalid.empty()) {
            throw std::runtime_error(invalid);
        }
        if (MaterialImagesPending(document)) {
            throw std::runtime_error("Wait for image imports to complete before saving");
        }
        const fs::path destination = Inside(document.packRoot, document.descriptorPath);
        // The channels are checked here, so a refused packing still writes nothing; the packing
        // itself runs on the ORM map's own thread beside the other maps' encoding.
        std::shared_ptr<RaziziTextureReplacement> packed;
        if (document.separateOrmChannels) {
            packed = std::make_shared<RaziziTextureReplacement>();
            // The size is set here because FillOrm, on its worker thread, takes it from the
            // record.
            std::tie(packed->width, packed->height) = CheckOrmChannels(document);
        }

        // Each map is encoded on a thread of its own. The slots are checked in order first, so a
        // failure stops the same slots as a save one map after another would: the maps before it
        // are written, none after it, and the first failure in slot order is the one reported.
        std::array<fs::path, kPbrMaterialDescriptorSlots> outputs;
        // Declared after `packed` on purpose: a future from std::async waits in its destructor, so
        // if this block is left early the workers end before the record they fill is released.
        std::array<std::future<fs::path>, kPbrMaterialDescriptorSlots> imports;
        std::string stop;
        // If slot 2 has an error, slots 0 and 1 are still encoded and 3 and 4 are never started.
        for (std::size_t slot = 0; slot < outputs.size() && stop.empty(); ++slot) {
            const PbrMaterialImage& image = document.images[slot];
            const RaziziTextureReplacement* source = nullptr;
            if (slot == static_cast<std::size_t>(PbrMaterialImageSlot::PackedOrm) && packed) {
                // The worker holds a plain pointer and a reference to the document. Both stay
                // valid because the futures are collected before the function goes on, and the
                // document is not changed until then.
                imports[slot] = std::async(std::launch::async, [&document, slot, made = packed.get()] {
                    FillOrm(document, *made);
                    return ImportImage(document, slot, *made, made->contentHash);
                });
            } else if (!image.error.empty()) {
                stop = image.error;
            } else if (image.exportOnSave && image.image) {
                source = image.image.get();
            } else {
                // An unchanged map keeps its path; an empty slot leaves an empty path, which later
                // becomes null in the descriptor.
                outputs[slot] = image.path;
            }
            if (source != nullptr && !ConsistentImage(*source)) {
                stop = "Invalid material image dimensions";
            } else if (source != nullptr) {
                imports[slot] = std::async(std::launch::async,
                                           [&document, slot, source] { return ImportImage(document, slot, *source); });
            }
        }
        std::exception_ptr failure;
        // Each started worker is waited for, even after one has failed. Going through the slots in
        // order makes the first stored exception the one with the lowest slot, whichever thread
        // failed first.
        for (std::size_t slot = 0; slot < outputs.size(); ++slot) {
            if (!imports[slot].valid()) continue;
            try {
                outputs[slot] = imports[slot].get();
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        // A worker's failure goes before `stop`, since workers were only started for slots ahead
        // of the one that stopped the loop.
        if (failure) std::rethrow_exception(failure);
        if (!stop.empty()) throw std::runtime_error(stop);
        std::array<std::optional<std::string>, kPbrMaterialDescriptorSlots> textures;
        for (std::size_t slot = 0; slot < outputs.size(); ++slot) {
            // Has to follow the imports, because TextureReference requires each file to exist
            // already.
            textures[slot] = TextureReference(document, destination, outputs[slot]);
        }
        // A first material may come before the pack folder does; the map images make theirs too.
        std::error_code folder;
        fs::create_directories(destination.parent_path(), folder);
        if (folder) {
            const std::u8string text = destination.parent_path().u8string();
            throw std::runtime_error("unable to create the pack folder " + std::string(text.begin(), text.end()) +
                                     ": " + folder.message());
        }
        // The descriptor is written after its images, so a failure up to here leaves the previous
        // descriptor in place and never one that names an image not yet written.
        const Vorn::ConfigWriteResult written =
            Vorn::WriteConfigFileAtomically(destination, BuildMaterialDescriptorText(document.parameters, textures));
        if (!written.Ok) throw std::runtime_error(written.Error);

        // From here the save has succeeded, and the slots take over the paths in the pack. With
        // exportOnSave cleared, the next save refers to these files instead of encoding them
        // again.
        for (std::size_t slot = 0; slot < outputs.size(); ++slot) {
            document.images[slot].path = outputs[slot];
            document.images[slot].exportOnSave = false;
        }
        // Shows the packed result in the ORM slot. separateOrmChannels is left on, so the next
        // save packs the three channels again.
        if (packed) document.images[static_cast<std::size_t>(PbrMaterialImageSlot::PackedOrm)].image = packed;
        document.descriptorPath = destination;
        document.isNew = false;
        document.dirty = false;
        document.error.clear();
        // Asked for last, so that the rescan can find the new descriptor and images on disk.
        RaziziTexturePackRuntime::Instance().Reload();
        return true;
    } catch (const std::exception& failure) {
        document.error = failure.what();
        return false;
    }
}

}  // namespace Fast::Tavro
