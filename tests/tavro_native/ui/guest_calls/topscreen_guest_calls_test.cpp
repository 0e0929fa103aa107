/*
 * Runs the top-screen sound and gameplay actions against compiled guest routines and checks what
 * those routines saw. Each test seeds guest memory, makes one or more host calls, then reads back
 * the log the guest routines leave at kLog, along with the memory and stack pointer the call had
 * to change or preserve. The log records values at the moment of each guest call, which is how the
 * tests prove the order of writes and not just their final result.
 */
#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_native/guest/native_a32_host_services.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/image/native_a32_process_image_mount.h"
#include "tavro_native/host/image/native_a32_process_manifest.h"
#include "tavro_native/ui/topscreen_gameplay_actions.h"

namespace TavroNativeGame {
namespace {

// Passed to the host calls as the guest return address.
constexpr std::uint32_t kReturn = 0x60000000;
constexpr std::uint32_t kLog = 0x0058F000;
// The word just below the log. The fault test writes 1 or 2 here to make the guest routine fail.
constexpr std::uint32_t kMode = 0x0058EFFC;
constexpr std::uint32_t kOwner = 0x00590000 - 0x4000;
constexpr std::uint32_t kPlayer = 0x004E0000;
constexpr std::uint32_t kStackTop = 0x10000000;

// Satisfies the process's need for a host; a supervisor call just gets a default result.
class NoServices final : public NativeA32HostServices {
public:
    NativeA32HostResult HandleSvc(std::uint32_t, tavro::recomp::a32::GuestState&, NativeA32Memory&,
                                  NativeA32HostContext&) override {
        return {};
    }
};

// The compiled stand-ins of the title routines, mounted in a fresh process per test.
class CompiledGuest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static initializer binds the plugin once per test program, while the assertion below
        // repeats for each test, so a failed binding fails them all.
        static const bool bound = [] {
            ConfigureTitlePlugin(TAVRO_UI_GUEST_CALLS_MODULE);
            return TavroWholeAotAvailable();
        }();
        ASSERT_TRUE(bound);
        std::string error;
        auto manifest =
            LoadNativeA32ProcessImageManifest(std::filesystem::path(TAVRO_UI_GUEST_CALLS_DIR) / "process_manifest.json",
                                              &error);
        ASSERT_TRUE(manifest.has_value()) << error;
        process = std::make_unique<NativeA32Process>(registry, host);
        ASSERT_TRUE(MountNativeA32ProcessImage(*process, *manifest, std::filesystem::path{}, &error)) << error;
        // Leaves 0x100 bytes above the starting stack pointer, which is 0x0FFFFF00 and so already
        // a multiple of 8.
        process->PrimaryThreadState().r[13] = kStackTop - 0x100;
    }

    template <typename T>
    void Put(std::uint32_t address, T value) {
        const auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
        // A failed assertion leaves only this helper; the calling test goes on, marked as failed.
        ASSERT_TRUE(process->Memory().WriteHostBytes(address, bytes)) << std::hex << address;
    }
    template <typename T>
    T Get(std::uint32_t address) {
        std::array<std::uint8_t, sizeof(T)> bytes{};
        // Uses EXPECT because ASSERT cannot return from a function with a result; a failed read is
        // reported and the test continues.
        EXPECT_TRUE(process->Memory().ReadBytes(address, bytes)) << std::hex << address;
        return std::bit_cast<T>(bytes);
    }
    // The first word counts logged words, not calls, and the entries follow it. A count of 7 means
    // words at kLog + 4 through kLog + 28.
    std::vector<std::uint32_t> Log() {
        std::vector<std::uint32_t> words(Get<std::uint32_t>(kLog));
        for (std::size_t i = 0; i < words.size(); ++i) words[i] = Get<std::uint32_t>(kLog + 4 + 4 * static_cast<std::uint32_t>(i));
        return words;
    }

    const tavro::recomp::a32::Registry registry{};
    NoServices host;
    std::unique_ptr<NativeA32Process> process;
    std::string error;
};

TEST_F(CompiledGuest, SoundCallMatchesTheCallingConvention) {
    // With sp at 0x0FFFFF04 the rounded value is 0x0FFFFF00, so the two-word slot lies at
    // 0x0FFFFEF8. The markers below fill it to show that the call puts back what it overwrites.
    const std::uint32_t sp = kStackTop - 0x100 + 4;  // rounded down to 8 before the slot is taken
    process->PrimaryThreadState().r[13] = sp;
    Put<std::uint32_t>(sp - 4 - 8, 0xCAFE0001);
    Put<std::uint32_t>(sp - 4 - 4, 0xCAFE0002);
    ASSERT_TRUE(PlayTopScreenUiSound(*process, 0x01000498, kReturn, &error)) << error;
    // After the tag 0x50 come six values. The ARM calling convention passes four in registers and
    // the rest on the stack, which fits the two-word slot.
    EXPECT_EQ(Log(), (std::vector<std::uint32_t>{0x50, 0x01000498, 0, 4, 0x0054AC20, 0x0054AC20, 0x0054AC24}));
    EXPECT_EQ(Get<std::uint32_t>(sp - 4 - 8), 0xCAFE0001u);
    EXPECT_EQ(Get<std::uint32_t>(sp - 4 - 4), 0xCAFE0002u);
    // The unrounded value must return, not the aligned one used during the call.
    EXPECT_EQ(process->PrimaryThreadState().r[13], sp);
}

TEST_F(CompiledGuest, SoundCallRestoresTheStackAfterAFaultOrARunaway) {
    // Here sp is already aligned, so the slot starts directly 8 bytes below it.
    const std::uint32_t slot = kStackTop - 0x100 - 8;
    Put<std::uint32_t>(slot, 0x0BADF00D);
    Put<std::uint32_t>(slot + 4, 0x0DEFACED);
    for (const std::uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        Put<std::uint32_t>(kMode, mode);
        // Clears the previous message, so the check for a non-empty error cannot pass on the first
        // mode's text.
        error.clear();
        EXPECT_FALSE(PlayTopScreenUiSound(*process, 7, kReturn, &error));
        EXPECT_FALSE(error.empty());
        if (mode == 2) {
            // Mode 2 does not return by itself; the call ends when the host-transition limit is
            // reached.
            EXPECT_EQ(error, "native A32 function exceeded host-transition limit");
        }
        EXPECT_EQ(Get<std::uint32_t>(slot), 0x0BADF00Du);
        EXPECT_EQ(Get<std::uint32_t>(slot + 4), 0x0DEFACEDu);
    }
}

TEST_F(CompiledGuest, EquipmentSequenceCallsWritesAndOrder) {
    // Seeds a pointer chain: this global leads to kOwner, and kOwner + 0x20AC leads to kPlayer.
    Put<std::uint32_t>(0x005043E0, kOwner);
    Put<std::uint32_t>(0x0050AF68, 2);
    Put<std::uint32_t>(0x0058795C, 0);
    Put<std::uint16_t>(0x0058799C, 48);
    Put<std::uint16_t>(0x00587A0E, 0x0006);
    Put<std::uint16_t>(0x005879E2, 0x0002);
    Put<std::uint8_t>(0x005879D8, 60);
    Put<std::uint8_t>(kOwner + 0x100, 3);
    Put<std::uint8_t>(kOwner + 0x101, 2);
    Put<std::uint32_t>(kOwner + 0x20AC, kPlayer);
    Put<std::uint32_t>(kPlayer + 0x172C, 0x55);
    Put<std::uint32_t>(kPlayer + 0x1714, 0x00010000);
    TopScreenDpadActionState dpad;
    dpad.pressed[static_cast<std::size_t>(TopScreenDpadAction::SwordToggle)] = true;
    TopScreenDirectItemRuntime runtime;
    TopScreenGameplayActionConsumerStats stats;
    ASSERT_TRUE(ConsumeTopScreenGameplayActions(*process, dpad, false, kReturn, &runtime, &stats, &error)) << error;
    // Change (category 0, sword 3) before the button item is written; refresh after it and after the
    // equipment state is cleared; the reaction before the refresh bit is set.
    EXPECT_EQ(Log(), (std::vector<std::uint32_t>{0x51, 0, 3, 60,                                     //
                                                 0x52, kOwner, kPlayer, 61, 0, 0x00010000,            //
                                                 0x53, kPlayer, 0x01000036, 0x00010000}));
    EXPECT_EQ(Get<std::uint32_t>(kPlayer + 0x1714), 0x00010008u);
    EXPECT_EQ(Get<std::uint8_t>(0x005879D8), 61);
    EXPECT_EQ(stats.equipment_changes, 1u);
    EXPECT_EQ(stats.player_refreshes, 1u);
}

}  // namespace
}  // namespace TavroNativeGame
