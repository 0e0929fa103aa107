/*
 * Builds a small working set of the parts a save state covers (process, host services, frontend,
 * submission queue and DSP) and runs the real save and load functions on them. A test typically
 * saves, calls Change, loads, and compares Capture results from before and after. The document
 * helpers read and write the file's JSON, so a test can edit a saved state between the two. Setup
 * and helper failures throw, while Save and Load return their result to the test.
 */
#include "savestate_parts_fixture.h"

#include <stdexcept>
#include <vector>

#include "tavro_native/savestate/native_a32_savestate_io.h"
#include "tavro_native/savestate/savestate_container.h"

namespace savestate_test {

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kLinearHeapBase = 0x14000000;
constexpr std::uint32_t kLinearPhysical = 0x20000000;
constexpr std::uint32_t kStackBase = 0x08000000;
constexpr std::uint32_t kTlsBase = 0x1FF82000;

NativeA32MemoryRegionConfig Region(const char* name, std::uint32_t base, std::uint64_t size, bool writable,
                                   bool executable) {
    NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base = base;
    config.size = size;
    config.writable = writable;
    config.executable = executable;
    return config;
}

// Takes the text by reference on purpose: callers pass the string that the call in the first
// argument fills. Argument order is unspecified, so a copy could be made before the error was
// written.
void Require(bool ok, const std::string& error) {
    if (!ok) throw std::runtime_error("savestate parts: " + error);
}

}  // namespace

// Order matters: the frontend's sink needs the queue, the host's config needs the frontend, and
// the process is built on the host. Regions are mapped before the thread that starts in them and
// before the data is written.
SavestateParts::SavestateParts() {
    guest_.ranges[kLinearHeapBase] = std::vector<std::uint8_t>(0x10000, 0);
    queue_ = std::make_unique<TavroNativePicaSubmissionQueue>(
        guest_.View({{kLinearPhysical, kLinearHeapBase, 0x10000}}), false);
    frontend_.SetPacketSink(queue_.get());

    NativeA32CtrHostConfig config;
    config.limit_values = {0x18, 0x4000000, 32, 32, 32, 8, 8, 8, 2, 0};
    config.linear_heap_base_address = kLinearHeapBase;
    config.linear_heap_size = 0x100000;
    config.heap_base_address = 0x08100000;
    config.heap_size = 0x100000;
    // Points into this object, so the fixture must stay at one address while the host is in use.
    config.pica_frontend = &frontend_;
    host_ = std::make_unique<NativeA32CtrHostServices>(std::move(config));
    process_ = std::make_unique<NativeA32Process>(registry_, *host_);
    std::string error;
    Require(process_->MapRegion(Region("code", kCodeBase, 0x10000, false, true), &error), error);
    Require(process_->MapRegion(Region("data", kDataBase, kDataSize, true, false), &error), error);
    NativeA32PrimaryThreadConfig primary;
    primary.entrypoint = kCodeBase;
    primary.stack_base_address = kStackBase;
    primary.stack_size = 0x10000;
    primary.tls_base_address = kTlsBase;
    primary.tls_size = 0x1000;
    primary.initial_cpsr = 0x10;
    primary.priority = 0x30;
    Require(process_->CreatePrimaryThread(primary, &error), error);
    std::vector<std::uint8_t> pattern(256);
    // Wraps at a byte: index 84 gives 253, 85 gives 0 and 86 gives 3. As 3 is odd, each of the 256
    // values appears once, so shifted or lost bytes show up.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 3 + 1);
    Require(process_->Memory().WriteBytes(kDataBase, pattern), "cannot write the data region");
    dsp_ = std::make_unique<NativeA32DspHle>(
        std::vector<NativeA32DspPhysicalRegion>{{kLinearPhysical, kLinearHeapBase, 0x100000}});
}

// The hash is just 64 hex digits, the length of a SHA-256. Timing mode 0 is a real value here,
// which is why the flag beside it is set.
NativeA32SavestateCompatibility SavestateParts::Compatibility() {
    NativeA32SavestateCompatibility compatibility;
    compatibility.code_bin_sha256 = std::string(64, 'a');
    compatibility.process_name = "sondrel";
    compatibility.a32_source_snapshot_id = kA32SourceSnapshotId;
    compatibility.gameplay_timing_mode = 0;
    compatibility.has_gameplay_timing_mode = true;
    return compatibility;
}

bool SavestateParts::Save(const std::filesystem::path& path, const NativeA32SavestateRuntimeState& runtime,
                          std::string* error, NativeA32SavestateIoResult* io) {
    return SaveNativeA32State(path, Compatibility(), runtime, *process_, *host_, frontend_, *queue_, *dsp_, io, error);
}

// Unlike Save, takes the compatibility from the caller, so a test can load with values that differ
// from the saved ones. It loads into the same live parts that Save reads.
bool SavestateParts::Load(const std::filesystem::path& path, NativeA32SavestateRuntimeState& runtime,
                          std::string* error, const NativeA32SavestateCompatibility& compatibility,
                          NativeA32SavestateIoResult* io, const NativeA32SavestateAdmission& admit) {
    return LoadNativeA32State(path, compatibility, runtime, *process_, *host_, frontend_, *queue_, *dsp_, io, error,
                              admit);
}

std::array<nlohmann::json, 5> SavestateParts::Capture() const {
    return {process_->CaptureState(), host_->CaptureState(), frontend_.CaptureState(), queue_->CaptureState(),
            dsp_->CaptureState()};
}

// The bytes go to offsets 0x100 to 0x13F, just past the 256-byte pattern, which stays as the
// constructor wrote it. The new handle and the register write alter the host and the frontend too.
void SavestateParts::Change() {
    const std::vector<std::uint8_t> bytes(64, 0xEE);
    Require(process_->Memory().WriteBytes(kDataBase + 0x100, bytes), "cannot write the data region");
    (void)host_->CreateHandle("mutex:guest");
    std::string error;
    const std::uint32_t value = 0x12345678;
    Require(frontend_.WriteHardwareRegisters(0x1000, std::span<const std::uint32_t>(&value, 1), &error), error);
    (void)frontend_.TakePendingWrites();
}

nlohmann::json ReadDocument(const std::filesystem::path& path) {
    nlohmann::json document;
    std::string error;
    if (!ReadNativeA32StateDocument(path, document, nullptr, &error)) throw std::runtime_error(error);
    return document;
}

// Takes the document by value, so the caller's copy stays as it was.
void WriteDocument(nlohmann::json document, const std::filesystem::path& path) {
    std::string error;
    if (!WriteNativeA32StateDocument(document, path, 0.0, nullptr, &error)) throw std::runtime_error(error);
}

}  // namespace savestate_test
