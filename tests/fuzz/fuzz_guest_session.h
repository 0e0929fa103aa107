#pragma once

// A guest process over the host services, the way the title runs: code, data and stack regions, a
// primary thread whose command buffer lies in its TLS, a PICA front end behind the GSP service and
// save data under a temporary save root. Beside the save root lies a RomFS image that no guest
// request may change; the session aborts on destruction when one did.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace tavro_fuzz {

class GuestSession {
public:
    static constexpr std::uint32_t kDataBase = 0x10000000;
    static constexpr std::uint32_t kDataSize = 0x00010000;
    static constexpr std::uint32_t kGspBlock = 0x10100000;
    static constexpr std::uint32_t kTlsBase = 0x1FF82000;
    static constexpr std::uint32_t kCommandBuffer = kTlsBase + 0x80;

    GuestSession();
    ~GuestSession();
    GuestSession(const GuestSession&) = delete;
    GuestSession& operator=(const GuestSession&) = delete;

    TavroNativeGame::NativeA32Process& Process() { return *process_; }
    TavroNativeGame::NativeA32CtrHostServices& Host() { return *host_; }
    TavroNativeGame::NativeA32Memory& Memory() { return process_->Memory(); }
    // The temporary folder holding "save" (the save root) and "romfs.bin" (the RomFS image).
    const std::filesystem::path& Root() const { return root_; }

    // A supervisor call of the primary thread; returns the host's action.
    std::uint8_t Svc(std::uint32_t svc, std::span<const std::uint32_t> registers);
    // SendSyncRequest on session with words in the command buffer.
    std::uint8_t Request(std::uint32_t session, std::span<const std::uint32_t> words);

private:
    std::filesystem::path root_;
    std::string romfs_image_;
    tavro::recomp::a32::Registry registry_{};
    TavroNativeGame::TavroNativePicaFrontend frontend_;
    std::unique_ptr<TavroNativeGame::NativeA32CtrHostServices> host_;
    std::unique_ptr<TavroNativeGame::NativeA32Process> process_;
};

}  // namespace tavro_fuzz
