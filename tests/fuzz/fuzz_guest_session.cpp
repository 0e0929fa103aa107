/*
 * Builds a guest process over the host services in a fresh temporary folder and hands supervisor
 * calls straight to the host. The constructor writes a patterned RomFS image, then creates the
 * host, the process and its primary thread, in that order. Request fills the thread's command
 * buffer and goes through Svc, which sets up the registers. The destructor compares the image on
 * disk with the copy kept in memory.
 */
#include "fuzz_guest_session.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tavro_fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kCodeBase = 0x00100000;
constexpr std::uint32_t kStackBase = 0x08000000;
constexpr std::uint32_t kRomfsSize = 0x1000;

TavroNativeGame::NativeA32MemoryRegionConfig Region(const char* name, std::uint32_t base, std::uint64_t size,
                                                    bool writable, bool executable) {
    TavroNativeGame::NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base = base;
    config.size = size;
    config.writable = writable;
    config.executable = executable;
    return config;
}

// A file that cannot be opened reads as an empty string, so a deleted RomFS image also counts as
// changed.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "guest session: %s\n", what);
    std::abort();
}

}  // namespace

GuestSession::GuestSession() {
    char pattern[] = "/tmp/tavro_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        Fail("cannot create the temporary root");
    }
    root_ = pattern;
    fs::create_directories(root_ / "save");
    romfs_image_.assign(kRomfsSize, '\0');
    for (std::uint32_t i = 0; i < kRomfsSize; ++i) {
        romfs_image_[i] = static_cast<char>(i * 7 + 1);
    }
    // The temporary stream closes at the end of this statement, so the image is written out before
    // the host gets its path.
    std::ofstream(root_ / "romfs.bin", std::ios::binary) << romfs_image_;

    TavroNativeGame::NativeA32CtrHostConfig config;
    config.limit_values = {0x18, 0x4000000, 32, 32, 32, 8, 8, 8, 2, 0};
    config.linear_heap_base_address = 0x14000000;
    config.linear_heap_size = 0x100000;
    config.heap_base_address = 0x08100000;
    config.heap_size = 0x100000;
    config.romfs_image_path = root_ / "romfs.bin";
    config.romfs_service_size = kRomfsSize;
    config.save_data_root = root_ / "save";
    config.pica_frontend = &frontend_;
    host_ = std::make_unique<TavroNativeGame::NativeA32CtrHostServices>(std::move(config));
    process_ = std::make_unique<TavroNativeGame::NativeA32Process>(registry_, *host_);
    std::string error;
    if (!process_->MapRegion(Region("code", kCodeBase, 0x10000, false, true), &error) ||
        !process_->MapRegion(Region("data", kDataBase, kDataSize, true, false), &error)) {
        Fail("cannot map the regions");
    }
    TavroNativeGame::NativeA32PrimaryThreadConfig primary;
    primary.entrypoint = kCodeBase;
    primary.stack_base_address = kStackBase;
    primary.stack_size = 0x10000;
    primary.tls_base_address = kTlsBase;
    primary.tls_size = 0x1000;
    primary.initial_cpsr = 0x10;
    primary.priority = 0x30;
    if (!process_->CreatePrimaryThread(primary, &error)) {
        Fail("cannot create the primary thread");
    }
}

GuestSession::~GuestSession() {
    // The process was built on a reference to the host, so it goes first.
    process_.reset();
    host_.reset();
    // The image is read before its folder is removed, and a change is reported only after the
    // removal, because abort would leave the folder behind.
    const bool romfs_unchanged = ReadFile(root_ / "romfs.bin") == romfs_image_;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    if (!romfs_unchanged) {
        Fail("a guest request changed the RomFS image outside the save root");
    }
}

std::uint8_t GuestSession::Svc(std::uint32_t svc, std::span<const std::uint32_t> registers) {
    tavro::recomp::a32::GuestState state;
    // Arguments fill r0 to r14 and further ones are ignored; r15 is set below to an address inside
    // the code region.
    for (std::size_t i = 0; i < registers.size() && i < 15; ++i) {
        state.r[i] = registers[i];
    }
    state.r[15] = kCodeBase + 0x200;
    state.thread_pointer = kTlsBase;
    TavroNativeGame::NativeA32HostContext context{process_.get(), 0};
    // Only the action is returned; anything the host writes to the registers is lost with the
    // local state.
    return host_->HandleSvc(svc, state, Memory(), context).action;
}

std::uint8_t GuestSession::Request(std::uint32_t session, std::span<const std::uint32_t> words) {
    // Word i goes to kCommandBuffer + 4 * i, so word 2 lies at 0x1FF82088. Words past the 64th are
    // dropped, and a shorter request leaves the rest of the buffer as it was.
    for (std::size_t i = 0; i < words.size() && i < 64; ++i) {
        Memory().Write32(kCommandBuffer + 4 * static_cast<std::uint32_t>(i), words[i]);
    }
    const std::uint32_t registers[] = {session};
    return Svc(0x32, registers);
}

}  // namespace tavro_fuzz
