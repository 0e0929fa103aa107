#pragma once

// The five live parts a savestate holds, wired the way a run wires them: a process with code, data
// and a primary thread over the OS services, the PICA front end feeding the submission queue, and
// the DSP over the linear heap. Helpers write a state, read its document back and rewrite it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/audio/native_a32_dsp_hle.h"
#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"
#include "tavro_native/savestate/savestate_records.h"
#include "tavro_test/pica_fake_guest.h"

namespace savestate_test {

class SavestateParts {
public:
    static constexpr std::uint32_t kCodeBase = 0x00100000;
    static constexpr std::uint32_t kDataBase = 0x10000000;
    static constexpr std::uint32_t kDataSize = 0x00010000;

    SavestateParts();
    SavestateParts(const SavestateParts&) = delete;
    SavestateParts& operator=(const SavestateParts&) = delete;

    TavroNativeGame::NativeA32Process& Process() { return *process_; }
    TavroNativeGame::NativeA32CtrHostServices& Host() { return *host_; }
    TavroNativeGame::TavroNativePicaFrontend& Frontend() { return frontend_; }
    TavroNativeGame::TavroNativePicaSubmissionQueue& Queue() { return *queue_; }
    TavroNativeGame::NativeA32DspHle& Dsp() { return *dsp_; }

    static TavroNativeGame::NativeA32SavestateCompatibility Compatibility();

    bool Save(const std::filesystem::path& path, const TavroNativeGame::NativeA32SavestateRuntimeState& runtime,
              std::string* error, TavroNativeGame::NativeA32SavestateIoResult* io = nullptr);
    bool Load(const std::filesystem::path& path, TavroNativeGame::NativeA32SavestateRuntimeState& runtime,
              std::string* error, const TavroNativeGame::NativeA32SavestateCompatibility& compatibility = Compatibility(),
              TavroNativeGame::NativeA32SavestateIoResult* io = nullptr,
              const TavroNativeGame::NativeA32SavestateAdmission& admit = {});

    // The five CaptureState() documents, in restore order.
    std::array<nlohmann::json, 5> Capture() const;
    // Moves every part away from what it was: guest bytes, a new handle, a DSP frame.
    void Change();

private:
    std::filesystem::path root_;
    tavro_test::PicaFakeGuest guest_;
    tavro::recomp::a32::Registry registry_{};
    std::unique_ptr<TavroNativeGame::TavroNativePicaSubmissionQueue> queue_;
    TavroNativeGame::TavroNativePicaFrontend frontend_;
    std::unique_ptr<TavroNativeGame::NativeA32CtrHostServices> host_;
    std::unique_ptr<TavroNativeGame::NativeA32Process> process_;
    std::unique_ptr<TavroNativeGame::NativeA32DspHle> dsp_;
};

// The document of a state file (throws when it cannot be read).
nlohmann::json ReadDocument(const std::filesystem::path& path);
// Writes `document` as a state file through the container stage (throws when it cannot).
void WriteDocument(nlohmann::json document, const std::filesystem::path& path);

}  // namespace savestate_test
