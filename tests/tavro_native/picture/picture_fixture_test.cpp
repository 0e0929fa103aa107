// The picture fixture title as the ordinary build leaves it: module, manifest with the frontend
// block, RomFS image and launch profile, the first-run check that lets the profile run without a
// setup window, and the routines and words the session watches placed where the scene and the
// session's own tables put them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tavro_native/launcher/first_run/sondrel_preparation_check.h"
#include "tavro_native/launcher/harness/native_a32_title_timing_table.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_hooks.h"
#include "tavro_native/session/native_scene_view_publication.h"
#include "tavro_native/session/native_widescreen_frustum_policy.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kFixture = TAVRO_PICTURE_DIR;
const fs::path kProfile = TAVRO_PICTURE_PROFILE;

json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    return json::parse(in);
}

// The element after the first one equal to option, empty when there is none.
std::string ValueAfter(const json& arguments, const std::string& option) {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == option) return arguments[i + 1].get<std::string>();
    }
    return {};
}

TEST(PictureFixture, TheProfileNamesTheBuiltManifestAndModuleByAbsolutePaths) {
    const json profile = ReadJson(kProfile);
    EXPECT_EQ(profile.at("format"), "tavro_native_game_launch_profile_v1");
    const json& arguments = profile.at("arguments");
    const fs::path manifest = ValueAfter(arguments, "--a32-process-manifest");
    const fs::path module = ValueAfter(arguments, "--title-plugin");
    EXPECT_TRUE(manifest.is_absolute()) << manifest;
    EXPECT_TRUE(module.is_absolute()) << module;
    EXPECT_TRUE(fs::is_regular_file(manifest)) << manifest;
    EXPECT_EQ(fs::canonical(module), fs::canonical(TAVRO_PICTURE_MODULE));
    // The renderer stays the default; every other path sits beside the profile.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        EXPECT_NE(arguments[i], "--renderer");
        const std::string value = arguments[i].get<std::string>();
        if (i > 0 && value.find('/') != std::string::npos && fs::path(value) != manifest && fs::path(value) != module) {
            EXPECT_EQ(value.rfind("${profile_dir}/", 0), 0u) << value;
        }
    }
    EXPECT_TRUE(fs::is_directory(kProfile.parent_path() / "resources"));
}

TEST(PictureFixture, TheManifestCarriesTheFrontendBlockAndTheBuiltImages) {
    const json manifest = ReadJson(kFixture / "picture_manifest.json");
    const json symbols = ReadJson(kFixture / "picture_symbols.json").at("symbols");
    const json& frontend = manifest.at("halvoric_frontend");
    EXPECT_EQ(frontend.at("functions").at("ManualJump_Set"), symbols.at("ManualJump_Set"));
    EXPECT_TRUE(frontend.contains("presentation"));

    const json& source = manifest.at("source");
    EXPECT_TRUE(fs::is_regular_file(kFixture / source.at("code_bin_path").get<std::string>()));
    const fs::path romfs = source.at("romfs_image_path").get<std::string>();
    ASSERT_TRUE(fs::is_regular_file(romfs));
    EXPECT_EQ(source.at("romfs_image_file_size").get<std::uint64_t>(), fs::file_size(romfs));
    // A level-3 RomFS served from its first byte: its header length comes first.
    EXPECT_EQ(source.at("romfs_service_offset"), 0);
    std::ifstream image(romfs, std::ios::binary);
    std::uint32_t headerLength = 0;
    image.read(reinterpret_cast<char*>(&headerLength), 4);
    EXPECT_EQ(headerLength, 0x28u);
    // The linear heap the guest program turns into PICA physical addresses.
    EXPECT_EQ(manifest.at("process").at("linear_heap").at("base_address"), 0x14000000u);
}

TEST(PictureFixture, TheCameraAndCompositionRoutinesSitWhereTheSceneAndTheSessionPutThem) {
    const json symbols = ReadJson(kFixture / "picture_symbols.json").at("symbols");
    const json scene = ReadJson(TAVRO_PICTURE_SCENE);
    const json& camera = scene.at("camera");
    const json& composition = scene.at("composition");
    const auto at = [&](const char* name) { return symbols.at(name).get<std::uint64_t>(); };
    const auto address = [](const json& text) { return std::stoull(text.get<std::string>(), nullptr, 16); };
    const struct {
        const char* symbol;
        const json& placed;
        std::uint64_t session;
    } rows[] = {
        {"picture_player_update", camera.at("player_update_routine"), TavroNativeGame::TitleTiming::kPlayerUpdatePc},
        {"picture_frustum", camera.at("frustum_routine"), TavroA32Window::kNativeFrustumPc},
        {"picture_model_pass", composition.at("model_pass_routine"), TavroNativeGame::kModelPassEntryPc},
        {"picture_mesh_packet", composition.at("mesh_packet_routine"), TavroNativeGame::kMeshPacketPc},
        {"picture_command_cursor", composition.at("command_cursor"), TavroNativeGame::kCompositionCommandCursorAddress},
        {"picture_game_clock", composition.at("game_clock"), TavroNativeGame::kGameClockAddress},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(at(row.symbol), address(row.placed)) << row.symbol;
        EXPECT_EQ(at(row.symbol), row.session) << row.symbol;
    }
    EXPECT_EQ(at("picture_game_mode"), address(composition.at("game_mode_word")));
    // The view matrices sit where the session reads the world-to-view transform, 64 bytes apart.
    EXPECT_EQ(at("picture_view_first"), address(camera.at("view_matrix_first")));
    EXPECT_EQ(at("picture_view_second"), address(camera.at("view_matrix_second")));
    EXPECT_EQ(at("picture_view_first"), 0x5B5018u);
    EXPECT_EQ(at("picture_view_second"), 0x5B5058u);
    // The pass is called from 4 bytes into its caller, so that it returns to an unqueued return address.
    EXPECT_EQ(at("picture_model_pass_call"), address(composition.at("model_pass_call")));
    const auto& unqueued = TavroNativeGame::kUnqueuedCmbReturnPcs;
    EXPECT_NE(std::find(unqueued.begin(), unqueued.end(), at("picture_model_pass_call") + 8), unqueued.end());
}

TEST(PictureFixture, ThePreparationCheckFindsTheProfileComplete) {
    EXPECT_EQ(SondrelFrontend::CheckPreparation(kProfile), SondrelFrontend::PreparationState::Complete);
}

}  // namespace
