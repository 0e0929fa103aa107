// The memory state document "tavro_native_a32_memory_state_v1" and the two fingerprints.

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/process_memory.h"
#include "platform/spare_buffers.h"

#include "tavro_native/guest/memory/fnv1a64.h"
#include "tavro_native/guest/state_document_numbers.h"
#include "tavro_native/guest/memory/memory_detail.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

using namespace memory_detail;

namespace {

constexpr const char* kStateFormat = "tavro_native_a32_memory_state_v1";

// Names, bases, flags and bytes enter the hash in the order the regions are stored, so the same
// regions held in another order give another fingerprint.
void HashRegions(Fnv1a64& hash, const std::vector<NativeA32Memory::Region>& regions) {
    for (const NativeA32Memory::Region& region : regions) {
        hash.Add(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(region.name.data()),
                                               region.name.size()));
        hash.AddLe(region.base, 4);
        hash.AddByte(region.writable ? 1 : 0);
        hash.AddByte(region.executable ? 1 : 0);
        hash.Add(region.bytes);
    }
}

// A copy of a region in kept storage when there is some; fresh storage is advised for large pages
// before the copy faults it in.
template <typename Bytes>
std::vector<std::uint8_t> CopyOf(const Bytes& bytes) {
    // The insert below appends, so the copy matches the region only if this vector arrives without
    // elements. That is also why the advice is given for capacity, not size.
    std::vector<std::uint8_t> copy = tavro_platform::TakeSpareBytes(bytes.size());
    tavro_platform::AdviseLargePages(copy.data(), copy.capacity());
    copy.insert(copy.end(), bytes.begin(), bytes.end());
    return copy;
}

}  // namespace

nlohmann::json NativeA32Memory::CaptureState() const {
    return Capture(nullptr);
}

nlohmann::json NativeA32Memory::CaptureState(std::vector<std::span<const std::uint8_t>>& images) const {
    return Capture(&images);
}

// With no list, each region's bytes are copied into the document. With a list, the document gets a
// one-byte placeholder per region and the list gets a view of the live storage, appended in region
// order. Those views own nothing: they end with the storage they point into, for instance when a
// restore replaces this memory.
nlohmann::json NativeA32Memory::Capture(std::vector<std::span<const std::uint8_t>>* images) const {
    // Must come before the loop, since both the copies and the views are taken straight from
    // region.bytes.
    ProduceAllDeferredOrThrow("cannot capture deferred guest memory");
    nlohmann::json regions = nlohmann::json::array();
    for (const Region& region : regions_) {
        nlohmann::json bytes;
        if (images != nullptr) {
            // Restore recognises a placeholder by its length of one and the address of its byte;
            // the 0 itself is not looked at.
            bytes = nlohmann::json::binary(std::vector<std::uint8_t>{0});
            images->emplace_back(region.bytes.data(), region.bytes.size());
        } else {
            bytes = nlohmann::json::binary(CopyOf(region.bytes));
        }
        regions.push_back({{"name", region.name},
                           {"base_address", region.base},
                           {"writable", region.writable},
                           {"executable", region.executable},
                           {"bytes", std::move(bytes)}});
    }
    return {{"format", kStateFormat}, {"write_generation", write_generation_}, {"regions", std::move(regions)}};
}

// Nothing is moved out of the document on this path, so the caller can restore from it again.
bool NativeA32Memory::RestoreState(const nlohmann::json& document, std::string* error) {
    return Restore(document, false, nullptr, error);
}

// Region bytes may be moved out of the document and out of the image while regions are still being
// decoded, so after a failure neither can be counted on to be whole.
bool NativeA32Memory::RestoreState(nlohmann::json&& document, std::string* error, RegionImage* image) {
    return Restore(document, true, image, error);
}

// Everything is decoded into a separate memory that replaces this one in the last step, so each
// earlier return leaves the current regions in place.
bool NativeA32Memory::Restore(const nlohmann::json& document, bool takeImages, RegionImage* image,
                              std::string* error) {
    if (!document.is_object()) {
        return SetError(error, "native A32 memory state format is invalid");
    }
    try {
        // A format that is present but not a string makes value() throw, which ends in the handler
        // below like other decoding errors.
        const std::string format = document.value("format", std::string());
        const auto regions = document.find("regions");
        if (format != kStateFormat || regions == document.end() || !regions->is_array()) {
            return SetError(error, "native A32 memory state format is invalid");
        }
        NativeA32Memory fresh;
        for (const nlohmann::json& element : *regions) {
            const auto bytes = element.is_object() ? element.find("bytes") : element.end();
            if (!element.is_object() || bytes == element.end() || !bytes->is_binary()) {
                return SetError(error, "native A32 memory region state is invalid");
            }
            const auto& binary = bytes->get_binary();
            NativeA32MemoryRegionConfig config;
            // at() throws for a missing key and get() for a wrong type, so these fields need no
            // checks of their own.
            config.name = element.at("name").get<std::string>();
            config.base = ReadDocumentNumber<std::uint32_t>(element.at("base_address"), "base_address");
            config.writable = element.at("writable").get<bool>();
            config.executable = element.at("executable").get<bool>();
            config.size = binary.size();
            config.initial_image = std::span<const std::uint8_t>(binary.data(), binary.size());
            // The caller handed the document over, so its images may be taken; one with much more
            // room than bytes is copied rather than kept at that size for the life of the region.
            RegionBytes taken;
            // Allows a sixteenth of the size as spare room: 4096 bytes may sit in a capacity of up
            // to 4352. Below 16 bytes the capacity must match exactly. The subtraction is unsigned
            // and needs capacity to be at least size.
            const auto fits = [](std::size_t capacity, std::size_t size) { return capacity - size <= size / 16; };
            // Comparing addresses keeps a real one-byte region apart from the placeholder,
            // whatever value its byte has.
            const bool standIn = image != nullptr && image->stand_in != nullptr && binary.size() == 1 &&
                                 binary.data() == image->stand_in;
            if (standIn) {
                config.size = image->size;
                // The view is built before the storage is moved. Moving a vector hands over its
                // buffer, so the view still points at the right bytes afterwards, while
                // image->storage.data() no longer would.
                config.initial_image = std::span<const std::uint8_t>(image->storage.data() + image->offset, image->size);
                if (fits(image->storage.capacity(), image->size)) {
                    taken = RegionBytes(std::move(image->storage), image->offset, image->size);
                }
            } else if (takeImages && fits(binary.capacity(), binary.size())) {
                // Casting const away is allowed here because takeImages is true only for the
                // overload that received a non-const document to consume.
                taken = RegionBytes(std::move(const_cast<nlohmann::json::binary_t&>(binary)));
            }
            // A null pointer means no storage was taken, and the region then has only
            // config.initial_image to start from.
            if (!fresh.MapRegion(config, taken.empty() ? nullptr : &taken, error)) {
                return false;
            }
        }
        const auto generation = ReadDocumentNumber<std::uint64_t>(document.at("write_generation"), "write_generation");
        if (generation == 0) {
            return SetError(error, "native A32 memory write generation is invalid");
        }
        fresh.write_generation_ = generation;
        // The trace switch and the observers are not part of the document, so they are carried
        // over from the current memory. This has to happen before the assignment below overwrites
        // it.
        fresh.write_trace_enabled_ = write_trace_enabled_;
        fresh.PreserveAccessObserversFrom(*this);
        *this = std::move(fresh);
        return true;
    } catch (const std::exception& exception) {
        // Decoding errors and allocation failures alike: restore never throws, the memory is unchanged.
        return SetError(error, std::string("native A32 memory state decode failed: ") + exception.what());
    }
}

// Leaves the write generation out, so two memories with equal regions agree even if they were
// written a different number of times.
std::uint64_t NativeA32Memory::ContentFingerprint() const {
    ProduceAllDeferredOrThrow("cannot fingerprint deferred guest memory");
    Fnv1a64 hash;
    HashRegions(hash, regions_);
    return hash.Value();
}

std::uint64_t NativeA32Memory::StateFingerprint() const {
    ProduceAllDeferredOrThrow("cannot fingerprint deferred guest memory");
    Fnv1a64 hash;
    // Mixing in the generation makes memories with equal contents but different write counts
    // differ.
    hash.AddLe(write_generation_, 8);
    HashRegions(hash, regions_);
    return hash.Value();
}

}  // namespace TavroNativeGame
