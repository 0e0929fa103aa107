#pragma once

// Pieces of the host state document shared by its sections: the kernel-object id table of a capture
// and of a restore, and the strict readers of document values. Each section (kernel objects and
// handles, waiters and clock, one per service) writes its members into the document and reads them
// back into a fresh services object.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {

inline constexpr const char* kHostStateFormat = "tavro_native_a32_ctr_host_state_v1";

using HostKernelObject = NativeA32CtrKernelObject;

// Capture side: each collected object once, numbered from 1 in collection order; the owners keep
// every collected object alive while the document is built.
class CapturedKernelObjects {
public:
    void Collect(const std::shared_ptr<HostKernelObject>& object);
    // 0 for an empty holder; every other holder was collected first.
    std::uint64_t Reference(const std::shared_ptr<HostKernelObject>& object) const;
    const std::vector<std::shared_ptr<HostKernelObject>>& Objects() const { return objects_; }

private:
    std::unordered_map<const HostKernelObject*, std::uint64_t> ids_;
    std::vector<std::shared_ptr<HostKernelObject>> objects_;
};

// Restore side: entry n - 1 is the object with id n.
class RestoredKernelObjects {
public:
    void Append(std::shared_ptr<HostKernelObject> object) { objects_.push_back(std::move(object)); }
    // 0 gives no object; past the table fails with "kernel object reference is invalid".
    std::shared_ptr<HostKernelObject> Resolve(const nlohmann::json& reference) const;
    // As Resolve, but 0 fails with `message_if_none`.
    std::shared_ptr<HostKernelObject> ResolveRequired(const nlohmann::json& reference,
                                                      const char* message_if_none) const;

private:
    std::vector<std::shared_ptr<HostKernelObject>> objects_;
};

// Readers throw std::exception (the document library's or a range error) on a missing key, a value
// of another kind or one that does not fit the field: a wider value is never truncated into range.
template <typename T>
T ReadHostUnsigned(const nlohmann::json& value, const char* key);
template <typename T>
T ReadHostSigned(const nlohmann::json& value, const char* key);
// The member `key` of an object.
template <typename T>
T HostUnsigned(const nlohmann::json& object, const char* key);
template <typename T>
T HostSigned(const nlohmann::json& object, const char* key);
// As HostUnsigned, but `fallback` when the member is absent (members added to the format later).
template <typename T>
T HostUnsignedOr(const nlohmann::json& object, const char* key, T fallback);
bool HostBool(const nlohmann::json& object, const char* key);
// An array member of any length; another kind fails with the library's type error.
const std::vector<nlohmann::json>& HostArray(const nlohmann::json& object, const char* key);
bool HostBoolOr(const nlohmann::json& object, const char* key, bool fallback);
// An array member with exactly `size` elements, else `message`.
const nlohmann::json& HostArrayOfSize(const nlohmann::json& object, const char* key, std::size_t size,
                                      const char* message);
// An array member with at least `size` elements (extra ones ignored), else a range error.
const nlohmann::json& HostArrayAtLeast(const nlohmann::json& object, const char* key, std::size_t size);

// A check of the document's meaning failed: the message follows the decode-failed prefix.
[[noreturn]] void RejectHostState(const char* message);

// Host paths in the document: the platform's narrow text for file names.
std::string HostPathText(const std::filesystem::path& path);
std::filesystem::path HostPathFromText(const std::string& text);

// The sections, run in document order by CaptureState and RestoreState. Capture sections first
// collect the kernel objects they hold (in the fixed collection order), then write their members.
struct HostStateDocument {
    using Services = NativeA32CtrHostServices;

    // kernel objects and handles (host_state_document_kernel_objects.cpp)
    static void CollectHandles(const Services& services, CapturedKernelObjects& objects);
    static void WriteKernelObjects(const CapturedKernelObjects& objects, nlohmann::json& document);
    static void WriteHandles(const Services& services, const CapturedKernelObjects& objects,
                             nlohmann::json& document);
    static void ReadKernelObjects(const nlohmann::json& document, Services& fresh, RestoredKernelObjects& objects);
    static void ReadHandles(const nlohmann::json& document, Services& fresh, const RestoredKernelObjects& objects);

    // waiters, handle counters, fallback record, heap cursor, clock (host_state_document_waiters.cpp)
    static void CollectWaiters(const Services& services, CapturedKernelObjects& objects);
    static void WriteWaiters(const Services& services, const CapturedKernelObjects& objects,
                             nlohmann::json& document);
    static void WriteCoreScalars(const Services& services, nlohmann::json& document);
    static void ReadWaiters(const nlohmann::json& document, Services& fresh, const RestoredKernelObjects& objects,
                            NativeA32Process& process);
    static void ReadCoreScalars(const nlohmann::json& document, Services& fresh);

    // DSP audio-frame clock kept by the core (host_state_document_waiters.cpp)
    static void WriteDspFrameClock(const Services& services, nlohmann::json& document);
    static void ReadDspFrameClock(const nlohmann::json& document, Services& fresh);

    // The services' own kernel objects in the fixed collection order (host_state_document.cpp).
    static void CollectServiceObjects(const Services& services, CapturedKernelObjects& objects);

    // One section per service (host_state_document_<service>.cpp).
    static void WriteApt(const Services& services, const CapturedKernelObjects& objects, nlohmann::json& document);
    static void ReadAptObjects(const nlohmann::json& document, Services& fresh, const RestoredKernelObjects& objects);
    static void ReadAptScalars(const nlohmann::json& document, Services& fresh);
    static void WriteGsp(const Services& services, const CapturedKernelObjects& objects, nlohmann::json& document);
    static void ReadGsp(const nlohmann::json& document, Services& fresh, const RestoredKernelObjects& objects);
    static void WriteDsp(const Services& services, const CapturedKernelObjects& objects, nlohmann::json& document);
    static void ReadDsp(const nlohmann::json& document, Services& fresh, const RestoredKernelObjects& objects);
    static void ReadDspPipes(const nlohmann::json& document, Services& fresh);
    static void WriteY2r(const Services& services, const CapturedKernelObjects& objects, nlohmann::json& document);
    static void ReadY2r(const nlohmann::json& document, Services& fresh, const RestoredKernelObjects& objects);
    static void WriteHid(const Services& services, const CapturedKernelObjects& objects, nlohmann::json& document);
    static void ReadHid(const nlohmann::json& document, Services& fresh, const RestoredKernelObjects& objects);
    static void WriteFs(const Services& services, nlohmann::json& document);
    static void ReadFs(const nlohmann::json& document, Services& fresh);
    static void ReadFsArchiveHandle(const nlohmann::json& document, Services& fresh);
    static void WriteNdm(const Services& services, nlohmann::json& document);
    static void ReadNdm(const nlohmann::json& document, Services& fresh);
};

}  // namespace TavroNativeGame
