// The kernel-object id tables of a capture and of a restore, and the strict value readers.

#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/state_document_numbers.h"
#include "tavro_native/host/state/host_state_document.h"

namespace TavroNativeGame {

using nlohmann::json;

// Ids follow first-seen order and start at 1, which leaves 0 free for null. A null or already
// collected pointer changes nothing. Identity is the address, so two alike objects at different
// addresses get two ids.
void CapturedKernelObjects::Collect(const std::shared_ptr<HostKernelObject>& object) {
    if (object == nullptr || ids_.contains(object.get())) {
        return;
    }
    objects_.push_back(object);
    // The size is taken after the push, so the first object gets id 1 and sits at objects_[0].
    // With the two lines swapped it would get 0, the id that Reference gives for null.
    ids_.emplace(object.get(), objects_.size());
}

// Only looks ids up and does not assign them, so collection has to be finished before the first
// reference is written.
std::uint64_t CapturedKernelObjects::Reference(const std::shared_ptr<HostKernelObject>& object) const {
    if (object == nullptr) {
        return 0;
    }
    const auto found = ids_.find(object.get());
    if (found == ids_.end()) {
        // Every holder is collected before it is written; a miss is a fault of the writer.
        throw std::logic_error("host state capture met a kernel object it did not collect");
    }
    return found->second;
}

// Inverse of Reference: 0 gives null and id n gives objects_[n - 1], so the table must be filled
// in id order. With three objects, 3 gives objects_[2] and 4 is rejected.
std::shared_ptr<HostKernelObject> RestoredKernelObjects::Resolve(const json& reference) const {
    const auto id = ReadHostUnsigned<std::uint64_t>(reference, "kernel object reference");
    if (id == 0) {
        return nullptr;
    }
    if (id > objects_.size()) {
        RejectHostState("kernel object reference is invalid");
    }
    return objects_[id - 1];
}

// For holders that cannot do without an object. A reference of 0 is rejected with the caller's
// message, while an id past the table is rejected inside Resolve with its own.
std::shared_ptr<HostKernelObject> RestoredKernelObjects::ResolveRequired(const json& reference,
                                                                         const char* message_if_none) const {
    std::shared_ptr<HostKernelObject> object = Resolve(reference);
    if (object == nullptr) {
        RejectHostState(message_if_none);
    }
    return object;
}

// A signed T fails the build. `key` is a label here, not a lookup, which lets callers read array
// elements under the name of their array.
template <typename T>
T ReadHostUnsigned(const json& value, const char* key) {
    static_assert(!std::numeric_limits<T>::is_signed);
    return ReadDocumentNumber<T>(value, key, DocumentNumberKinds::kAnyNumber);
}

template <typename T>
T ReadHostSigned(const json& value, const char* key) {
    static_assert(std::numeric_limits<T>::is_signed);
    return ReadDocumentNumber<T>(value, key, DocumentNumberKinds::kAnyNumber);
}

// json::at throws when the key is missing, so a field read this way is mandatory.
template <typename T>
T HostUnsigned(const json& object, const char* key) {
    return ReadHostUnsigned<T>(object.at(key), key);
}

template <typename T>
T HostSigned(const json& object, const char* key) {
    return ReadHostSigned<T>(object.at(key), key);
}

// The fallback covers absence only: a key that is present with an unsuitable value still goes
// through the strict reader.
template <typename T>
T HostUnsignedOr(const json& object, const char* key, T fallback) {
    return object.contains(key) ? HostUnsigned<T>(object, key) : fallback;
}

// The template bodies live in this source file, so other files can link only against the widths
// instantiated here. A new width needs its own lines.
template std::uint8_t ReadHostUnsigned<std::uint8_t>(const json&, const char*);
template std::uint8_t HostUnsigned<std::uint8_t>(const json&, const char*);
template std::uint8_t HostUnsignedOr<std::uint8_t>(const json&, const char*, std::uint8_t);
template std::uint16_t ReadHostUnsigned<std::uint16_t>(const json&, const char*);
template std::uint16_t HostUnsigned<std::uint16_t>(const json&, const char*);
template std::uint16_t HostUnsignedOr<std::uint16_t>(const json&, const char*, std::uint16_t);
template std::uint32_t ReadHostUnsigned<std::uint32_t>(const json&, const char*);
template std::uint32_t HostUnsigned<std::uint32_t>(const json&, const char*);
template std::uint32_t HostUnsignedOr<std::uint32_t>(const json&, const char*, std::uint32_t);
template std::uint64_t ReadHostUnsigned<std::uint64_t>(const json&, const char*);
template std::uint64_t HostUnsigned<std::uint64_t>(const json&, const char*);
template std::uint64_t HostUnsignedOr<std::uint64_t>(const json&, const char*, std::uint64_t);
template std::int16_t ReadHostSigned<std::int16_t>(const json&, const char*);
template std::int16_t HostSigned<std::int16_t>(const json&, const char*);
template std::int64_t ReadHostSigned<std::int64_t>(const json&, const char*);
template std::int64_t HostSigned<std::int64_t>(const json&, const char*);

// get<bool> throws on a number, so 0 and 1 are not taken for false and true.
bool HostBool(const json& object, const char* key) { return object.at(key).get<bool>(); }

bool HostBoolOr(const json& object, const char* key, bool fallback) {
    return object.contains(key) ? HostBool(object, key) : fallback;
}

// Returns a reference into the document, not a copy, so the document must outlive it. A value that
// is not an array throws.
const std::vector<json>& HostArray(const json& object, const char* key) {
    return object.at(key).get_ref<const json::array_t&>();
}

const json& HostArrayOfSize(const json& object, const char* key, std::size_t size, const char* message) {
    const json& array = object.at(key);
    if (!array.is_array() || array.size() != size) {
        RejectHostState(message);
    }
    return array;
}

// A lower bound, unlike HostArrayOfSize: extra elements are accepted and it is up to the caller to
// ignore them.
const json& HostArrayAtLeast(const json& object, const char* key, std::size_t size) {
    const json& array = object.at(key);
    if (!array.is_array() || array.size() < size) {
        throw std::out_of_range(std::string("value of ") + key + " is not an array of at least " +
                                std::to_string(size) + " elements");
    }
    return array;
}

// The checks that call this rely on it not returning; Resolve, for one, would go on to index past
// its table.
void RejectHostState(const char* message) { throw std::runtime_error(message); }

std::string HostPathText(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path HostPathFromText(const std::string& text) { return std::filesystem::path(text); }

}  // namespace TavroNativeGame
