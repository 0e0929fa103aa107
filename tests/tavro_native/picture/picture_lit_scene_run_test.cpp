// The README's run command with D-pad Up held from the first guest frame: the title draws its lit
// perspective floor and box through its model transform program, and the last picture shows the box's
// front face and the floor in front of it where the camera's projection puts them
// (check_lit_scene.py). With directional shadows switched on (they need the per-pixel surface
// lighting), the frame diagnostics show the shadow pass running at the scene's boundary every frame
// with the floor and the box as its casters and both draws receiving the map, and the box's shadow
// darkens the floor where the scene environment's key light puts it, against the same run at shadow
// strength 0, also with the key light moved behind the box; contact shadows as well change the picture
// only there. The README's sun shadows block, with no profile, puts the box's shadow where the scene's
// own light does, and the box's front face, which only ambient light reaches, and the floor show the light
// the base profile resolves to, as the per-pixel models do under the scene's profile. Without them the pass never runs and the floor keeps its colour there. With GTAO and TAA switched on by a schedule step (the
// scene's ambient-occlusion settings), the ambient-occlusion pass and the scene composite run every
// frame from the step on, and the picture darkens only beside the box, where its base meets the floor,
// against the same run at AO strength 0; the open floor and the box's front face keep their colours.
// One run steps GTAO through the antialiasing modes without TAA (off, FXAA, SMAA), where the scanout or the
// composite applies it, and to the default fade distances, beyond which the whole crease lies and nothing
// changes; MXAO without its module never runs; GTAO at its defaults under the Modern lighting leaves the
// flat triangles, which nothing covers, the scene's colours; another, from a player's block, leaves them as
// AO Off shows them at every radius, quality and fade of the table, and at each of those the box scene keeps
// the open floor and the box's face as AO Off shows them and darkens the band at its base as modelled.
// One run stores the Toon and then the Enhanced
// preset the way the settings window does: each runs what it lists, and what it cannot run is logged once
// with why.
// With Hi-Z reflections and a reflection material rule naming the floor's texture, switched on once the
// run has TAA, the frames first go on without them while their programs are made off the frame (no draw
// waits for one, and each picture is the one the run at reflection strength 0 shows); then the Hi-Z pyramid
// and the reflection trace run every frame and the floor shows the box's front face where the mirror
// in the floor puts it, against the same run at reflection strength 0, and nowhere else. Without the
// rule no surface in view reflects, and the frames run neither pass. With the rules the Reflection
// materials page writes for each profile and its default trace, the floor shows the rough mirror each
// profile gives, and switching reflections on leaves the ambient occlusion at the box's base in place.
// One run, with synchronization validation on, steps through the four surface lighting models with directional shadows off and on
// and then contact and point shadows: each stretch ends cleanly lit as modelled, shadowed only where
// a per-pixel model has the shadows on. One run at a 60 Hz host step changes the render scale before,
// after and together with GTAO (native and per-pixel lighting) and Hi-Z reflections, and ends cleanly;
// one repeats render-scale and frame-rate round trips with the effects on and gets its device memory back.
// Across a state load under GTAO, and under Hi-Z reflections as well, every picture keeps the occlusion,
// the reflection and the lit colours of the picture before the load.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/settings/ambient_occlusion_settings.h"
#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_service.h"
#include "fast/tavro/settings/texture_catalog_runtime.h"
#include "fast/tavro/settings/window/texture_assignments.h"
#include "picture_floor_material.h"
#include "picture_run.h"
#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_validation.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLitSceneFrames = 30;
constexpr int kLitSceneFirstFrames = 10;
constexpr const char* kGuestFrameSeconds = "0.0333334";

const std::string kResidentSampler =
    std::string(TAVRO_SOURCE_DIR) + "/tests/tavro_native/picture/resident_memory_samples.py";

// The samples of the resident memory sampler in a run's standard error, in KiB, in time order.
std::vector<std::uint64_t> ResidentKilobytes(const std::string& errors) {
    const std::string marker = "RESIDENT_SAMPLES_KB";
    const std::size_t at = errors.rfind(marker);
    EXPECT_NE(at, std::string::npos) << errors;
    std::vector<std::uint64_t> samples;
    if (at == std::string::npos) return samples;
    std::istringstream values(errors.substr(at + marker.size(), errors.find('\n', at) - at - marker.size()));
    for (std::uint64_t kilobytes = 0; values >> kilobytes;) samples.push_back(kilobytes);
    return samples;
}

// The frames of a run keep nothing: the highest sample of the last third stays within `slackKilobytes` of the
// highest of the third before it. The start's compile memory, which swings by tens of MiB with the
// machine's load, falls in the first third.
void ExpectLastThirdWithinMiddleThird(const std::vector<std::uint64_t>& samples, std::uint64_t slackKilobytes,
                                      const std::string& what) {
    ASSERT_GE(samples.size(), 9u) << what << ": too few samples to compare the run's thirds";
    const auto highest = [&](std::size_t from, std::size_t to) {
        return *std::max_element(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                 samples.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const std::size_t third = samples.size() / 3;
    const std::uint64_t middle = highest(third, 2 * third);
    const std::uint64_t last = highest(2 * third, samples.size());
    EXPECT_GT(middle, 0u);
    EXPECT_LE(last, middle + slackKilobytes) << what << ": middle third " << middle << " KiB, last third " << last
                                             << " KiB over " << samples.size() << " samples";
}

class PictureLitSceneRun : public vorn_test::AppDirectoryTest {
protected:
    // Set before Run: the run goes under the resident memory sampler, whose samples Run keeps here.
    bool sampleResidentMemory_ = false;
    std::vector<std::uint64_t> residentKilobytes_;

    // Runs the lit scene into Dir()/name and returns the last picture of its sequence; the frame
    // diagnostics go to Dir()/name.diagnostics.json. `environment` ("NAME=value") is added to the run's.
    fs::path Run(const std::string& name, const std::string& extra = {}, int frames = kLitSceneFrames,
                 const std::vector<std::string>& environment = {},
                 const fs::path& timeline = TAVRO_PICTURE_TIMELINE_UP, const char* deltaSeconds = kGuestFrameSeconds) {
        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        EXPECT_FALSE(command.empty());
        const fs::path pictures = Dir() / name;
        const std::string sampler = sampleResidentMemory_ ? picture_run::ShellQuoted(TAVRO_PYTHON3) + " " +
                                                                picture_run::ShellQuoted(kResidentSampler) +
                                                                " VellunaSondrel "
                                                          : std::string();
        const std::string line = sampler + command + " --frames " + std::to_string(frames) + " --fixed-delta-seconds " +
                                 deltaSeconds + " --screenshot " +
                                 picture_run::ShellQuoted((pictures / "run.bmp").string()) +
                                 " --screenshot-sequence" + picture_run::MaxSeconds(120) + " --input-timeline " +
                                 picture_run::ShellQuoted(timeline.string()) + extra;
        std::vector<std::string> variables{
            std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" + std::to_string(kLitSceneFirstFrames),
            "TAVRO_VULKAN_DIAGNOSTICS_PATH=" + Diagnostics(name).string()};
        variables.insert(variables.end(), environment.begin(), environment.end());
        const vorn_test::ProgramRun run = picture_run::RunShellLine(TAVRO_BUILD_DIR, line, Dir(), variables);
        vorn_test::WriteFile(Dir() / (name + ".errors"), run.errors);
        if (sampleResidentMemory_) residentKilobytes_ = ResidentKilobytes(run.errors);
        picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
        EXPECT_EQ(picture_run::SessionLogValidationLines(Dir()), "") << name;

        fs::path last;
        std::error_code missing;
        for (const fs::directory_entry& entry : fs::directory_iterator(pictures, missing)) {
            if (entry.path().extension() == ".bmp" && entry.path() > last) last = entry.path();
        }
        return last;
    }
    fs::path Diagnostics(const std::string& name) const { return Dir() / (name + ".diagnostics.json"); }
    // The next run starts from the defaults: a run stores its schedule's settings, and the next one would
    // start with them (TAA from its first frame puts its jitter phases out of step with a run compared
    // against it).
    void ForgetStoredSettings() const {
        std::error_code absent;
        fs::remove(picture_run::RunDataFolder(Dir()) / "tavro_native_game.json", absent);
    }

    // The last picture shows the box and the floor where the camera puts them; with noShadow also the
    // floor's own colour all over the place the box's shadow would take.
    static void ExpectLitScene(const fs::path& picture, bool noShadow = false) {
        ASSERT_FALSE(picture.empty());
        std::vector<std::string> command{TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE,
                                         "--picture", picture.string()};
        if (noShadow) command.push_back("--no-shadow");
        const vorn_test::ProgramRun oracle = vorn_test::RunProgram(command, {}, picture_run::kRunSeconds);
        EXPECT_EQ(oracle.exitCode, 0) << picture << ": " << oracle.output << oracle.errors;
    }

    // A graphics settings schedule that turns on per-pixel surface lighting and virtual shadow maps of
    // the given strength at frame 1, with contact shadows or without; the option naming it.
    std::string Schedule(const std::string& name, const std::string& strength, bool contact = false) const {
        const fs::path schedule = Dir() / (name + "_schedule.json");
        vorn_test::WriteFile(schedule, R"({"schema": "tavro.graphics_settings_schedule.v1", "steps": [{"frame": 1, )"
                                       R"("graphics": {"Preset": "Custom", "Effects": {"SurfaceLighting": "PerPixel", )"
                                       R"("DirectionalShadows": {"Mode": "VirtualShadowMaps", "Strength": )" +
                                           strength + R"(, "ContactShadows": {"Enabled": )" +
                                           (contact ? "true" : "false") + "}}}}}]}");
        return " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string());
    }

    // A graphics settings schedule that turns on TAA and GTAO with the scene's ambient-occlusion
    // settings at the given strength; the option naming it. The step waits for the title's frustum:
    // without view metadata the settings would correct ambient occlusion to off.
    std::string OcclusionSchedule(const std::string& name, const std::string& strength) const {
        std::ifstream in(TAVRO_PICTURE_SCENE);
        const nlohmann::json ao = nlohmann::json::parse(in)["lit_scene"]["ambient_occlusion"];
        nlohmann::json step = {{"frame", ao["schedule_frame"]},
                               {"graphics",
                                {{"Preset", "Custom"},
                                 // No history: each frame is its own, so the two runs compare pixel for
                                 // pixel while the composite still feeds TAA.
                                 {"AA", {{"Mode", "TAA"}, {"TAA", {{"HistoryWeight", 0.0}}}}},
                                 {"Effects",
                                  {{"AO",
                                    {{"Mode", "GTAO"},
                                     {"Strength", nlohmann::json::parse(strength)},
                                     {"Radius", ao["radius"]},
                                     {"FadeOutFrom", ao["fade_out_from"]},
                                     {"FadeOutTo", ao["fade_out_to"]}}}}}}}};
        const nlohmann::json schedule = {{"schema", "tavro.graphics_settings_schedule.v1"},
                                         {"steps", nlohmann::json::array({step})}};
        const fs::path path = Dir() / (name + "_schedule.json");
        vorn_test::WriteFile(path, schedule.dump());
        return " --graphics-settings-schedule " + picture_run::ShellQuoted(path.string());
    }

    // The reflection material rule that makes the floor's texture (by its content hash) a near mirror.
    static nlohmann::json FloorReflectionRule() {
        std::ifstream in(TAVRO_PICTURE_SCENE);
        const nlohmann::json reflection = nlohmann::json::parse(in)["lit_scene"]["reflection"];
        const vorn_test::ProgramRun hash = vorn_test::RunProgram(
            {TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--texture-hash"}, {},
            picture_run::kRunSeconds);
        EXPECT_EQ(hash.exitCode, 0) << hash.errors;
        const std::string contentHash = hash.output.substr(0, hash.output.find('\n'));
        return {{"RuleId", 1},
                {"Target", {{"ContentHash", contentHash}, {"Width", 0}, {"Height", 0}, {"MapperSlotMask", 1}}},
                {"Profile", "Custom"},
                {"Reflectivity", reflection["reflectivity"]},
                {"Roughness", reflection["roughness"]}};
    }

    // The same for TAA from frame 1 and then Hi-Z reflections at the given strength with the scene's trace,
    // and the floor's material rule; without the rule when `rule` is false. TAA comes in a step of its own,
    // so that the frames of the reflections' step make only what reflections need.
    std::string ReflectionSchedule(const std::string& name, const std::string& strength, bool rule = true) const {
        std::ifstream in(TAVRO_PICTURE_SCENE);
        const nlohmann::json reflection = nlohmann::json::parse(in)["lit_scene"]["reflection"];
        const nlohmann::json floorRule = FloorReflectionRule();
        const nlohmann::json taa = {{"frame", 1}, {"graphics", {{"Preset", "Custom"}, {"AA", {{"Mode", "TAA"}}}}}};
        nlohmann::json step = {{"frame", reflection["schedule_frame"]},
                               {"graphics",
                                {{"Effects",
                                  {{"Reflections",
                                    {{"Mode", "HiZ"},
                                     {"Strength", nlohmann::json::parse(strength)},
                                     {"MaxDistance", reflection["max_distance"]},
                                     {"MaxSteps", reflection["max_steps"]},
                                     {"Thickness", reflection["thickness"]},
                                     {"Materials", rule ? nlohmann::json::array({floorRule})
                                                        : nlohmann::json::array()}}}}}}}};
        const nlohmann::json schedule = {{"schema", "tavro.graphics_settings_schedule.v1"},
                                         {"steps", nlohmann::json::array({taa, step})}};
        const fs::path path = Dir() / (name + "_schedule.json");
        vorn_test::WriteFile(path, schedule.dump());
        return " --graphics-settings-schedule " + picture_run::ShellQuoted(path.string());
    }

    // The scene's environment profile in the run's profile folder: enabled, its key light the scene's
    // light (scene.json), authored, of the given intensity; at `azimuth` instead of the scene's when given.
    // Returns the profile written.
    TavroNativeGame::SceneEnvironmentProfile WriteSceneEnvironment(float keyLightIntensity = 1.0f,
                                                                   std::optional<float> azimuth = {}) const {
        std::ifstream in(TAVRO_PICTURE_SCENE);
        const nlohmann::json scene = nlohmann::json::parse(in);
        const nlohmann::json& light = scene["lit_scene"]["light"];
        TavroNativeGame::SceneEnvironmentProfile profile = TavroNativeGame::BaseSceneEnvironmentProfile();
        profile.enabled = true;
        profile.keyLightDirection = Fast::Renderer3ds::KeyLightDirectionMode::Authored;
        profile.directionalLights[0].azimuth = azimuth.value_or(light["azimuth"].get<float>());
        profile.directionalLights[0].elevation = light["elevation"].get<float>();
        profile.directionalLights[0].intensity = keyLightIntensity;
        const auto sceneId = scene["scene_lights"]["scene"].get<std::uint16_t>();
        char file[40];
        std::snprintf(file, sizeof file, "scene-%04X.environment.json", static_cast<unsigned>(sceneId));
        const fs::path folder = picture_run::RunDataFolder(Dir()) / "environments";
        fs::create_directories(folder);
        vorn_test::WriteFile(folder / file, TavroNativeGame::FormatSceneEnvironment(
                                                TavroNativeGame::EncodeSceneEnvironment(profile, sceneId, false)));
        return profile;
    }

    // The oracle's options that check the box's front face, which only ambient light reaches, and the floor
    // in front of it, which the key light reaches too, against the light the profile resolves to. The key
    // stands where the scene's light is: authored there, or following the scene's light, whose colour
    // then tints the key's.
    static std::vector<std::string> EnvironmentLit(const TavroNativeGame::SceneEnvironmentProfile& profile) {
        std::ifstream in(TAVRO_PICTURE_SCENE);
        const nlohmann::json diffuse = nlohmann::json::parse(in)["lit_scene"]["light"]["diffuse"];
        const auto& key = profile.directionalLights[0];
        const bool follows = profile.keyLightDirection != Fast::Renderer3ds::KeyLightDirectionMode::Authored;
        std::vector<std::string> options{"--environment-lit", "--native-ambient-strength",
                                          std::to_string(profile.nativeAmbientStrength), "--ambient-intensity",
                                          std::to_string(profile.ambientIntensity), "--ambient-color"};
        for (const float c : profile.ambientColor) options.push_back(std::to_string(c));
        options.push_back("--key-light");
        for (std::size_t c = 0; c < 3; ++c) {
            const float tint = follows ? diffuse[c].get<float>() : 1.0f;
            options.push_back(std::to_string(key.color[c] * key.intensity * tint));
        }
        if (profile.preserveSceneBrightness) options.push_back("--preserve-scene-brightness");
        return options;
    }

    // The frames of the run's diagnostics report.
    nlohmann::json Frames(const std::string& name) const {
        std::ifstream in(Diagnostics(name));
        const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
        EXPECT_TRUE(report.is_object() && report.contains("frames")) << Diagnostics(name);
        return report.is_object() && report.contains("frames") ? report["frames"] : nlohmann::json::array();
    }
};

std::uint64_t Counter(const nlohmann::json& frame, const char* name) {
    return frame.contains(name) && frame[name].is_number_unsigned() ? frame[name].get<std::uint64_t>() : 0;
}

TEST_F(PictureLitSceneRun, HoldingUpShowsTheFloorAndTheBoxWhereTheCameraPutsThem) {
    ExpectLitScene(Run("lit"));
}

TEST_F(PictureLitSceneRun, DirectionalShadowsRenderTheFloorAndTheBoxIntoTheShadowMapOnlyWhenOn) {
    // The scene's environment profile puts its key light where the scene's light is; only the
    // per-pixel runs below use it.
    WriteSceneEnvironment();
    ExpectLitScene(Run("off"), true);
    const nlohmann::json off = Frames("off");
    ASSERT_FALSE(off.empty());
    for (const nlohmann::json& frame : off) {
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_schedule_boundary_count"), 0u);
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_pass_count"), 0u);
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_prepared_caster_count"), 0u);
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_receiver_history_bound_draw_count"), 0u);
    }

    // The same per-pixel lighting and shadow pass at strength 0: the scene is relit, the map is drawn
    // and bound, and nothing is darkened.
    const fs::path unshadowed = Run("unshadowed", Schedule("unshadowed", "0.0"));
    ASSERT_FALSE(unshadowed.empty());
    const nlohmann::json zero = Frames("unshadowed");
    ASSERT_GT(zero.size(), 2u);
    EXPECT_EQ(Counter(zero.back(), "nri_directional_shadow_receiver_history_bound_draw_count"), 2u);

    // Shadows on from the first presented frame; the stored settings leave surface lighting native,
    // under which the shadows stay off.
    const fs::path shadowed = Run("on", Schedule("on", "0.8"));
    const nlohmann::json on = Frames("on");
    ASSERT_GT(on.size(), 2u);
    std::uint64_t drawnCasters = 0;
    // Every frame after the step renders the map once, before the opaque scene, from the two casters,
    // and from the next frame on both draws receive it: the floor and the box take the key light,
    // which is the light of the map.
    for (std::size_t i = 1; i < on.size(); ++i) {
        const nlohmann::json& frame = on[i];
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_schedule_boundary_count"), 1u) << i;
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_schedule_authorized_count"), 1u) << i;
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_schedule_rejected_count"), 0u) << i;
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_pass_count"), 1u) << i;
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_prepared_map_before_opaque_count"), 1u) << i;
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_prepared_caster_count"), 2u) << i;
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_queued_caster_count"), 2u) << i;
        drawnCasters += Counter(frame, "nri_directional_shadow_caster_count");
        if (i < 2) continue;
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_receiver_eligible_draw_count"), 2u) << i;
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_receiver_direct_matched_draw_count"), 2u) << i;
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_receiver_history_bound_draw_count"), 2u) << i;
    }
    // The pages are drawn once and kept while neither the light nor the casters move.
    EXPECT_GT(drawnCasters, 0u);

    // The box's shadow darkens the floor exactly where the light puts it, and nothing else changes.
    ASSERT_FALSE(shadowed.empty());
    const vorn_test::ProgramRun oracle =
        vorn_test::RunProgram({TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--picture",
                               shadowed.string(), "--unshadowed", unshadowed.string()},
                              {}, picture_run::kRunSeconds);
    EXPECT_EQ(oracle.exitCode, 0) << shadowed << ": " << oracle.output << oracle.errors;

    // Contact shadows as well: their mask is made and handed to the receivers every frame, and the
    // picture changes only where the box shades the floor, never lighter.
    const fs::path contact = Run("contact", Schedule("contact", "0.8", true));
    ASSERT_FALSE(contact.empty());
    const nlohmann::json withContact = Frames("contact");
    ASSERT_GT(withContact.size(), 2u);
    EXPECT_EQ(Counter(withContact.back(), "nri_directional_shadow_receiver_history_bound_draw_count"), 2u);
    const vorn_test::ProgramRun contactOracle =
        vorn_test::RunProgram({TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--picture",
                               contact.string(), "--contact-over", shadowed.string()},
                              {}, picture_run::kRunSeconds);
    EXPECT_EQ(contactOracle.exitCode, 0) << contact << ": " << contactOracle.output << contactOracle.errors;

    // Back-lit: the key light behind the box, in front of the camera, so the contact rays run outward
    // from the light's place on screen and the box's shadow falls toward the camera. The shadow lies where
    // that light puts it (the relit scene does not follow the key light, so the run at strength 0 above
    // still shows it unshadowed), and the contact shadows again change the picture only where the box
    // shades the floor, never lighter.
    WriteSceneEnvironment(1.0f, 180.0f);
    const fs::path backLit = Run("back_lit", Schedule("back_lit", "0.8"));
    const fs::path backLitContact = Run("back_lit_contact", Schedule("back_lit_contact", "0.8", true));
    ASSERT_FALSE(backLit.empty());
    ASSERT_FALSE(backLitContact.empty());
    // Here the mask shows (along the shadow's edges at the box's base; where the directional shadow is
    // full, the receivers' minimum hides it), so the contact check also asks for a change.
    struct BackLitCheck {
        fs::path picture;
        std::vector<std::string> options;
    };
    for (const BackLitCheck& check :
         {BackLitCheck{backLit, {"--unshadowed", unshadowed.string()}},
          BackLitCheck{backLitContact, {"--contact-over", backLit.string(), "--expect-change"}}}) {
        std::vector<std::string> command{TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE,
                                         "--picture", check.picture.string(), "--light-azimuth", "180"};
        command.insert(command.end(), check.options.begin(), check.options.end());
        const vorn_test::ProgramRun backLitOracle = vorn_test::RunProgram(command, {}, picture_run::kRunSeconds);
        EXPECT_EQ(backLitOracle.exitCode, 0) << check.picture << ": " << backLitOracle.output << backLitOracle.errors;
    }
}

// The README's own example block, as a player copies it into the data folder's configuration file,
// with no scene environment profile: the scene's lights, which the title names in its play context,
// light the box and cast its shadow, under TAA and GTAO as the block has them. The box's shadow
// darkens the floor where that light puts it, against the same block at shadow strength 0.
TEST_F(PictureLitSceneRun, TheReadmeSunShadowsBlockShowsTheBoxsShadowWhereTheScenesLightPutsIt) {
    const std::string readme = vorn_test::ReadFile(TAVRO_README);
    const std::size_t lead = readme.find("Modern lighting, sun shadows, GTAO, TAA:");
    ASSERT_NE(lead, std::string::npos) << "the README has no sun shadows example";
    const std::size_t open = readme.find("```\n", lead);
    const std::size_t close = open == std::string::npos ? open : readme.find("```", open + 4);
    ASSERT_NE(close, std::string::npos) << "the README's sun shadows example has no block";
    const nlohmann::json block = nlohmann::json::parse(readme.substr(open + 4, close - open - 4), nullptr, false);
    ASSERT_TRUE(block.is_object()) << readme.substr(open, close - open);
    const auto runWith = [&](const std::string& name, const nlohmann::json& configuration) {
        const fs::path folder = picture_run::RunDataFolder(Dir());
        fs::create_directories(folder);
        vorn_test::WriteFile(folder / "tavro_native_game.json", configuration.dump());
        return Run(name);
    };
    nlohmann::json unshadowedBlock = block;
    unshadowedBlock["Graphics"]["Effects"]["DirectionalShadows"]["Strength"] = 0.0;
    const fs::path unshadowed = runWith("readme_unshadowed", unshadowedBlock);
    const fs::path shadowed = runWith("readme", block);
    ASSERT_FALSE(unshadowed.empty());
    ASSERT_FALSE(shadowed.empty());
    EXPECT_FALSE(fs::exists(picture_run::RunDataFolder(Dir()) / "environments")) << "a profile was written";
    // The map is drawn from both casters and both draws receive it, every frame once it is there.
    const nlohmann::json frames = Frames("readme");
    ASSERT_GT(frames.size(), 2u);
    EXPECT_EQ(Counter(frames.back(), "nri_directional_shadow_pass_count"), 1u);
    EXPECT_EQ(Counter(frames.back(), "nri_directional_shadow_queued_caster_count"), 2u);
    EXPECT_EQ(Counter(frames.back(), "nri_directional_shadow_receiver_history_bound_draw_count"), 2u);
    // Without a profile the base one lights the scene: the box's front face, edge-on to the light, shows
    // the ambient it resolves to, and the floor in front of it the ambient and the key.
    std::vector<std::string> command{TAVRO_PYTHON3,       TAVRO_PICTURE_LIT_ORACLE, "--scene",
                                     TAVRO_PICTURE_SCENE, "--picture",              shadowed.string(),
                                     "--unshadowed",      unshadowed.string()};
    const std::vector<std::string> lit = EnvironmentLit(TavroNativeGame::BaseSceneEnvironmentProfile());
    command.insert(command.end(), lit.begin(), lit.end());
    const vorn_test::ProgramRun oracle = vorn_test::RunProgram(command, {}, picture_run::kRunSeconds);
    EXPECT_EQ(oracle.exitCode, 0) << shadowed << ": " << oracle.output << oracle.errors;
}

TEST_F(PictureLitSceneRun, DirectionalShadowsWithoutAMapRunCleanAndBindNoHistory) {
    // A key light of intensity 0 and no native direct light leave the pass without a light: it runs at
    // the scene's boundary every frame and publishes nothing. The per-pixel program still declares the
    // receiver, so every draw binds the all-zero block (the run used to end at the first draw with
    // "native PICA per-frame uniform arena exhausted").
    WriteSceneEnvironment(0.0f);
    const fs::path picture = Run("nolight", Schedule("nolight", "0.8"));
    EXPECT_FALSE(picture.empty());
    const nlohmann::json frames = Frames("nolight");
    ASSERT_GT(frames.size(), 2u);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const nlohmann::json& frame = frames[i];
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_schedule_authorized_count"), 1u) << i;
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_pass_count"), 0u) << i;
        if (i < 2) continue;
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_receiver_eligible_draw_count"), 2u) << i;
        EXPECT_EQ(Counter(frame, "nri_directional_shadow_receiver_history_bound_draw_count"), 0u) << i;
    }
}

// One run switches through every surface lighting model with directional shadows off and on, then
// per-pixel lighting with contact shadows and with point shadows, a schedule step at the start of each
// stretch; the stretch's last picture is checked against the scene's model.
struct Combination {
    const char* name;
    const char* lighting;
    bool shadows = false;
    bool contact = false;
    bool point = false;
    // Per-pixel models light through the surface block and receive the directional shadow map.
    bool perPixel = false;
};

constexpr int kCombinationFrames = 60;
const std::array<Combination, 10> kCombinations{{
    {"native", "Native"},
    {"per_pixel", "PerPixel", false, false, false, true},
    {"per_pixel_pbr", "PerPixelPBR", false, false, false, true},
    {"native_pbr", "NativePBR"},
    {"native_shadowed", "Native", true},
    {"per_pixel_shadowed", "PerPixel", true, false, false, true},
    {"per_pixel_pbr_shadowed", "PerPixelPBR", true, false, false, true},
    {"native_pbr_shadowed", "NativePBR", true},
    {"contact", "PerPixel", true, true, false, true},
    {"point", "PerPixel", true, false, true, true},
}};

std::size_t CombinationIndex(const std::string& name) {
    for (std::size_t i = 0; i < kCombinations.size(); ++i) {
        if (name == kCombinations[i].name) return i;
    }
    ADD_FAILURE() << name;
    return 0;
}

TEST_F(PictureLitSceneRun, EveryLightingModelAndShadowRunsCleanAndLightsTheSceneAsModelled) {
    const TavroNativeGame::SceneEnvironmentProfile profile = WriteSceneEnvironment();
    nlohmann::json steps = nlohmann::json::array();
    for (std::size_t i = 0; i < kCombinations.size(); ++i) {
        const Combination& c = kCombinations[i];
        steps.push_back(
            {{"frame", 1 + i * kCombinationFrames},
             {"graphics",
              {{"Preset", "Custom"},
               {"Effects",
                {{"SurfaceLighting", c.lighting},
                 {"DirectionalShadows",
                  {{"Mode", c.shadows ? "VirtualShadowMaps" : "Off"},
                   {"Strength", 0.8},
                   {"ContactShadows", {{"Enabled", c.contact}}}}},
                 {"PointShadows", {{"Mode", c.point ? "CubeMaps" : "Off"}}}}}}}});
    }
    const fs::path schedule = Dir() / "combinations_schedule.json";
    vorn_test::WriteFile(schedule,
                         nlohmann::json{{"schema", "tavro.graphics_settings_schedule.v1"}, {"steps", steps}}.dump());
    const int frames = static_cast<int>(kCombinations.size()) * kCombinationFrames;
    // D-pad Up held for every guest frame of the run (the fixture's timeline lets go before its end).
    const fs::path timeline = Dir() / "timeline_up_held.json";
    vorn_test::WriteFile(timeline, R"({"schema": "tavro.native_game.input_timeline.v1", "frame_origin": "guest", )"
                                   R"("segments": [{"start_frame": 0, "end_frame_exclusive": 100000, "buttons": ["up"]}]})");
    // One frame more, so that the last stretch's picture is taken before the run ends.
    Run("combinations",
        " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()) +
            " --screenshot-start-frame " + std::to_string(kCombinationFrames) + " --screenshot-interval " +
            std::to_string(kCombinationFrames),
        frames + 1,
        {"VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT",
         "TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES=" + std::to_string(frames + 1)},
        timeline);

    // From the third frame of a stretch on, the map is drawn and both draws receive it exactly when a
    // per-pixel model has the shadows on.
    const nlohmann::json diagnostics = Frames("combinations");
    ASSERT_GE(diagnostics.size(), static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < kCombinations.size(); ++i) {
        const Combination& c = kCombinations[i];
        const bool shadowed = c.perPixel && c.shadows;
        for (std::size_t f = 3 + i * kCombinationFrames; f < (i + 1) * kCombinationFrames; ++f) {
            EXPECT_EQ(Counter(diagnostics[f], "nri_directional_shadow_pass_count"), shadowed ? 1u : 0u) << c.name << f;
            EXPECT_EQ(Counter(diagnostics[f], "nri_directional_shadow_receiver_history_bound_draw_count"),
                      shadowed ? 2u : 0u)
                << c.name << f;
        }
    }

    const auto picture = [&](const std::string& name) {
        char file[32];
        std::snprintf(file, sizeof file, "run_%06zu.bmp", (CombinationIndex(name) + 1) * kCombinationFrames);
        return Dir() / "combinations" / file;
    };
    const auto oracle = [&](const std::string& name, const std::vector<std::string>& arguments) {
        std::vector<std::string> command{TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE,
                                         "--picture", picture(name).string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const vorn_test::ProgramRun run = vorn_test::RunProgram(command, {}, picture_run::kRunSeconds);
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.output << run.errors;
    };
    // Without a shadow (shadows off, or a native model, which never receives them) the box and the
    // floor show their colours where the camera puts them, the floor also where a shadow would fall;
    // relit per pixel, each face its colour for the light's angle on it.
    for (const char* name : {"native", "native_pbr", "native_shadowed", "native_pbr_shadowed"}) {
        oracle(name, {"--no-shadow"});
    }
    // The box's front face, edge-on to the key light, shows the ambient the profile resolves to, and the
    // floor the ambient and the key.
    std::vector<std::string> perPixel{"--no-shadow", "--per-pixel"};
    const std::vector<std::string> lit = EnvironmentLit(profile);
    perPixel.insert(perPixel.end(), lit.begin(), lit.end());
    for (const char* name : {"per_pixel", "per_pixel_pbr"}) oracle(name, perPixel);
    // The per-pixel models' shadows darken the floor exactly where the key light puts the box's shadow,
    // and nothing else changes.
    oracle("per_pixel_shadowed", {"--unshadowed", picture("per_pixel").string()});
    oracle("per_pixel_pbr_shadowed", {"--unshadowed", picture("per_pixel_pbr").string()});
    // Contact shadows darken only where the box shades the floor.
    oracle("contact", {"--contact-over", picture("per_pixel_shadowed").string()});
    // The scene has no point light, so no ray to one is occluded: point shadows leave the picture as it was.
    EXPECT_EQ(vorn_test::ReadFile(picture("point")), vorn_test::ReadFile(picture("per_pixel_shadowed")));
}

TEST_F(PictureLitSceneRun, GtaoDarkensTheFloorOnlyWhereTheBoxMeetsIt) {
    std::ifstream in(TAVRO_PICTURE_SCENE);
    const nlohmann::json ao = nlohmann::json::parse(in)["lit_scene"]["ambient_occlusion"];
    const auto step = ao["schedule_frame"].get<std::size_t>();
    const fs::path unoccluded = Run("unoccluded", OcclusionSchedule("unoccluded", "0.0"));
    // Both switch TAA on at the step: its jitter sequence starts there.
    ForgetStoredSettings();
    const fs::path occluded = Run("occluded", OcclusionSchedule("occluded", ao["strength"].dump()));
    ASSERT_FALSE(unoccluded.empty());
    ASSERT_FALSE(occluded.empty());
    ExpectLitScene(unoccluded);
    ExpectLitScene(occluded);
    // From the frame after the step on, every frame computes the visibility (from the target's depth and
    // normals) and the composite applies it before TAA.
    for (const std::string& name : {std::string("unoccluded"), std::string("occluded")}) {
        const nlohmann::json frames = Frames(name);
        ASSERT_GT(frames.size(), step + 1) << name;
        for (std::size_t i = step + 1; i < frames.size(); ++i) {
            EXPECT_EQ(Counter(frames[i], "ambient_occlusion_pass_count"), 1u) << name << " " << i;
            EXPECT_EQ(Counter(frames[i], "ambient_occlusion_normal_guide_pass_count"), 1u) << name << " " << i;
            EXPECT_EQ(Counter(frames[i], "scene_composite_pass_count"), 1u) << name << " " << i;
        }
    }
    const vorn_test::ProgramRun oracle =
        vorn_test::RunProgram({TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--picture",
                               occluded.string(), "--occluded-over", unoccluded.string()},
                              {}, picture_run::kRunSeconds);
    EXPECT_EQ(oracle.exitCode, 0) << occluded << ": " << oracle.output << oracle.errors;
}

// One run, a schedule step every kSegment frames after the preparation screen: each antialiasing mode at AO
// strength 0 and then at the scene's strength, then the default fade, then MXAO, and last GTAO at its
// defaults under the Modern lighting with D-pad Up released, so that the title draws its flat triangles: the
// triangles' clip-space draws write no normals, and their picture must stay the scene's, every interior and
// edge point (check_picture.py), with nothing in front of them. A segment's last picture is the settled one.
TEST_F(PictureLitSceneRun, GtaoReachesThePictureWithoutTaaAndFadesBeyondItsDistance) {
    constexpr int kSegment = 6;
    std::ifstream in(TAVRO_PICTURE_SCENE);
    const nlohmann::json ao = nlohmann::json::parse(in)["lit_scene"]["ambient_occlusion"];
    const auto occlusion = [&](const char* mode, const nlohmann::json& strength) {
        return nlohmann::json{{"Mode", mode},
                              {"Strength", strength},
                              {"Radius", ao["radius"]},
                              {"FadeOutFrom", ao["fade_out_from"]},
                              {"FadeOutTo", ao["fade_out_to"]}};
    };
    const Fast::Tavro::AmbientOcclusionSettings defaults;
    nlohmann::json defaultFade = occlusion("GTAO", ao["strength"]);
    defaultFade["FadeOutFrom"] = defaults.FadeOutFrom;
    defaultFade["FadeOutTo"] = defaults.FadeOutTo;
    nlohmann::json defaultOcclusion = Fast::Tavro::SerializeGraphicsSettings({})["Effects"]["AO"];
    defaultOcclusion["Mode"] = "GTAO";
    struct Segment {
        std::string name;
        const char* antialiasing;
        nlohmann::json occlusion;
        const char* lighting = nullptr;  // unchanged when null
    };
    const std::vector<Segment> segments{
        {"off_0", "Off", occlusion("GTAO", 0.0)},      {"off", "Off", occlusion("GTAO", ao["strength"])},
        {"fxaa_0", "FXAA", occlusion("GTAO", 0.0)},    {"fxaa", "FXAA", occlusion("GTAO", ao["strength"])},
        {"smaa_0", "SMAA1x", occlusion("GTAO", 0.0)},  {"smaa", "SMAA1x", occlusion("GTAO", ao["strength"])},
        {"faded", "Off", defaultFade},                 {"mxao", "Off", occlusion("MXAO", ao["strength"])},
        {"triangles", "Off", defaultOcclusion, "PerPixelPBR"}};
    nlohmann::json steps = nlohmann::json::array();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        nlohmann::json effects = {{"AO", segments[i].occlusion}};
        if (segments[i].lighting != nullptr) effects["SurfaceLighting"] = segments[i].lighting;
        steps.push_back({{"frame", kLitSceneFirstFrames + kSegment * i},
                         {"graphics",
                          {{"Preset", "Custom"}, {"AA", {{"Mode", segments[i].antialiasing}}}, {"Effects", effects}}}});
    }
    const fs::path schedule = Dir() / "modes_schedule.json";
    vorn_test::WriteFile(schedule,
                         nlohmann::json{{"schema", "tavro.graphics_settings_schedule.v1"}, {"steps", steps}}.dump());
    const int frames = kLitSceneFirstFrames + kSegment * static_cast<int>(segments.size());
    // Up is held up to the last segment (the timeline counts display refreshes, two a guest frame).
    const int trianglesFrom = kLitSceneFirstFrames + kSegment * static_cast<int>(segments.size() - 1);
    const fs::path timeline = Dir() / "modes_timeline.json";
    vorn_test::WriteFile(timeline, nlohmann::json{{"schema", "tavro.native_game.input_timeline.v1"},
                                                  {"frame_origin", "guest"},
                                                  {"segments",
                                                   {{{"start_frame", 0},
                                                     {"end_frame_exclusive", 2 * trianglesFrom},
                                                     {"buttons", {"up"}}}}}}
                                       .dump());
    const fs::path last = Run("modes", " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()),
                              frames, {}, timeline);
    ASSERT_FALSE(last.empty());
    std::map<std::string, fs::path> pictures;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "run_%06zu.bmp", kLitSceneFirstFrames + kSegment * (i + 1) - 1);
        pictures[segments[i].name] = last.parent_path() / file;
        ASSERT_TRUE(fs::is_regular_file(pictures[segments[i].name])) << pictures[segments[i].name];
    }

    // GTAO runs in every settled frame of its segments and not after MXAO is asked for; SMAA takes the
    // composite's picture, the other two take the visibility at the scanout.
    const nlohmann::json diagnostics = Frames("modes");
    ASSERT_EQ(diagnostics.size(), static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (std::size_t f = kLitSceneFirstFrames + kSegment * i + 1; f < kLitSceneFirstFrames + kSegment * (i + 1); ++f) {
            const bool mxao = segments[i].name == "mxao";
            EXPECT_EQ(Counter(diagnostics[f], "ambient_occlusion_pass_count"), mxao ? 0u : 1u) << segments[i].name << f;
            const bool smaa = std::string(segments[i].antialiasing) == "SMAA1x";
            EXPECT_EQ(Counter(diagnostics[f], "scene_composite_pass_count"), smaa ? 1u : 0u) << segments[i].name << f;
        }
    }

    ExpectLitScene(pictures["off_0"]);
    const auto oracleExit = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> command{TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return vorn_test::RunProgram(command, {}, picture_run::kRunSeconds);
    };
    const auto oracle = [&](const std::vector<std::string>& arguments) {
        const vorn_test::ProgramRun run = oracleExit(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments.front() << " " << arguments[1] << ": " << run.output << run.errors;
    };
    for (const char* mode : {"off", "fxaa", "smaa"}) {
        const std::string reference = pictures[std::string(mode) + "_0"].string();
        std::vector<std::string> arguments{"--picture", pictures[mode].string(), "--occluded-over", reference};
        // FXAA's neighbourhood and its blend reach a guest pixel further across the box's outline.
        if (std::string(mode) == "fxaa") arguments.insert(arguments.end(), {"--edge-margin", "3"});
        oracle(arguments);
        // The darkening per band of distance from the crease is the model's for the scene's strength and radius.
        oracle({"--picture", pictures[mode].string(), "--amount-over", reference});
    }
    // The amount check tells a wrong strength or radius apart: the model at twice the strength or half the
    // radius does not match the picture.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--ao-strength", "2"},
                                                  std::vector<std::string>{"--ao-radius", "20"}}) {
        std::vector<std::string> arguments{"--picture", pictures["off"].string(), "--amount-over",
                                           pictures["off_0"].string()};
        arguments.insert(arguments.end(), wrong.begin(), wrong.end());
        const vorn_test::ProgramRun run = oracleExit(arguments);
        EXPECT_EQ(run.exitCode, 1) << wrong.front() << ": " << run.output << run.errors;
        EXPECT_NE(run.output.find("the model gives"), std::string::npos) << wrong.front() << ": " << run.output;
    }
    oracle({"--picture", pictures["faded"].string(), "--faded-over", pictures["off_0"].string(), "--fade-out-to",
            std::to_string(defaults.FadeOutTo)});
    // Without the outside module MXAO is corrected to off: the picture is the one without occlusion.
    EXPECT_EQ(vorn_test::ReadFile(pictures["mxao"]), vorn_test::ReadFile(pictures["off_0"]));

    // The flat triangles keep their colours at every point the scene's model checks, the moving one
    // wherever it is found.
    const vorn_test::ProgramRun located = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--picture",
         pictures["triangles"].string(), "--locate-moving"},
        {}, picture_run::kRunSeconds);
    ASSERT_EQ(located.exitCode, 0) << located.output << located.errors;
    std::istringstream stepsFound(located.output);
    int step = -1;
    ASSERT_TRUE(stepsFound >> step) << pictures["triangles"]
                                     << ": no step of the moving triangle shows its colours and the scene's";
    const vorn_test::ProgramRun triangles = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--picture",
         pictures["triangles"].string(), "--guest-frame", std::to_string(step)},
        {}, picture_run::kRunSeconds);
    EXPECT_EQ(triangles.exitCode, 0) << pictures["triangles"] << ": " << triangles.output << triangles.errors;
}

// GTAO as a player sets it up, in one run: it starts from a "Custom" block that names only GTAO and a broad
// radius of 10, with D-pad Up released, so that the title draws its flat triangles in clip space, and a
// schedule step every kSegment frames takes the table below, each step stating the ambient-occlusion values a
// player's block of that radius reads as (the fine radius a quarter of the broad one, the default fades), at
// both qualities, the defaults and the fixture's own values (scene.json), and last AO Off. The triangles'
// vertex programs map no normal, so nothing may darken them: the settled picture of every segment equals the
// one at AO Off in every window pixel but where the moving triangle stands in either, and every interior
// keeps its colour exactly (check_picture.py). Then, with Up held and the picture still, the box scene at AO
// Off and at each radius and quality of the table with the fixture's fades, at a fade that ends across the
// crease and at the default fades, beyond which all of it lies: against AO Off the open floor and the box's
// face beyond the radius keep their colours byte for byte, the band at the base darkens as the GTAO model
// gives it for the segment's values (check_lit_scene.py --occlusion-table-over), and the default fades change
// nothing.
TEST_F(PictureLitSceneRun, GtaoLeavesWhatNothingCoversAtEveryRadiusQualityAndFadeOfThePage) {
    constexpr int kSegment = 6;
    std::ifstream in(TAVRO_PICTURE_SCENE);
    const nlohmann::json scene = nlohmann::json::parse(in);
    const nlohmann::json& ao = scene["lit_scene"]["ambient_occlusion"];
    const float fixtureRadius = ao["radius"].get<float>();
    const Fast::Tavro::AmbientOcclusionSettings defaults;
    // A player's block with only "Radius" reads its fine radius as a quarter of it and keeps the fades.
    const auto written = [&](float radius, int quality) {
        return nlohmann::json{{"Mode", "GTAO"},          {"Quality", quality},
                              {"Radius", radius},        {"DetailRadius", radius / 4.0f},
                              {"Strength", 1.0},         {"FadeOutFrom", defaults.FadeOutFrom},
                              {"FadeOutTo", defaults.FadeOutTo}};
    };
    const auto fixture = [&](float radius, int quality) {
        nlohmann::json values = written(radius, quality);
        values["Strength"] = ao["strength"];
        values["FadeOutFrom"] = ao["fade_out_from"];
        values["FadeOutTo"] = ao["fade_out_to"];
        return values;
    };
    nlohmann::json defaultOcclusion = Fast::Tavro::SerializeGraphicsSettings({})["Effects"]["AO"];
    defaultOcclusion["Mode"] = "GTAO";
    const nlohmann::json off = {{"Mode", "Off"}};
    struct Segment {
        std::string name;
        nlohmann::json occlusion;  // null: the block the run starts from
        bool box = false;
    };
    std::vector<Segment> segments{{"written_10", nullptr}, {"defaults", defaultOcclusion}};
    for (const int quality : {0, 1}) {
        for (const float radius : {5.0f, 10.0f, 20.0f, 40.0f}) {
            segments.push_back({(quality == 0 ? "low_" : "medium_") + std::to_string(static_cast<int>(radius)),
                                written(radius, quality)});
        }
    }
    segments.push_back({"fixture_low", fixture(fixtureRadius, 0)});
    segments.push_back({"fixture_medium", fixture(fixtureRadius, 1)});
    segments.push_back({"off", off});
    const std::size_t boxFirst = segments.size();
    segments.push_back({"box_off", off, true});
    for (const int quality : {0, 1}) {
        for (const float radius : {5.0f, 10.0f, 20.0f, 40.0f}) {
            segments.push_back({std::string("box_") + (quality == 0 ? "low_" : "medium_") +
                                    std::to_string(static_cast<int>(radius)),
                                fixture(radius, quality), true});
        }
    }
    // The band at the base lies 320 to 360 units in front of the camera: this fade ends across it.
    nlohmann::json across = fixture(fixtureRadius, 1);
    across["FadeOutFrom"] = 300.0;
    across["FadeOutTo"] = 380.0;
    segments.push_back({"box_fade_across", across, true});
    nlohmann::json faded = fixture(fixtureRadius, 1);
    faded["FadeOutFrom"] = defaults.FadeOutFrom;
    faded["FadeOutTo"] = defaults.FadeOutTo;
    segments.push_back({"box_faded", faded, true});

    const fs::path config = picture_run::RunDataFolder(Dir()) / "tavro_native_game.json";
    fs::create_directories(config.parent_path());
    vorn_test::WriteFile(config, R"({"Graphics": {"Preset": "Custom", "Effects": {"AO": {"Mode": "GTAO", "Radius": 10}}}})");
    nlohmann::json steps = nlohmann::json::array();
    for (std::size_t i = 1; i < segments.size(); ++i) {
        nlohmann::json graphics = {{"Preset", "Custom"}, {"Effects", {{"AO", segments[i].occlusion}}}};
        if (segments[i].box) graphics["AA"] = {{"Mode", "Off"}};
        steps.push_back({{"frame", kLitSceneFirstFrames + kSegment * i}, {"graphics", graphics}});
    }
    const fs::path schedule = Dir() / "table_schedule.json";
    vorn_test::WriteFile(schedule,
                         nlohmann::json{{"schema", "tavro.graphics_settings_schedule.v1"}, {"steps", steps}}.dump());
    const int frames = kLitSceneFirstFrames + kSegment * static_cast<int>(segments.size());
    const int boxFrom = kLitSceneFirstFrames + kSegment * static_cast<int>(boxFirst);
    // Up from the box segments on (the timeline counts display refreshes, two a guest frame).
    const fs::path timeline = Dir() / "table_timeline.json";
    vorn_test::WriteFile(timeline, nlohmann::json{{"schema", "tavro.native_game.input_timeline.v1"},
                                                  {"frame_origin", "guest"},
                                                  {"segments",
                                                   {{{"start_frame", 2 * boxFrom},
                                                     {"end_frame_exclusive", 2 * frames + 2},
                                                     {"buttons", {"up"}}}}}}
                                       .dump());
    const fs::path last = Run("table", " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()),
                              frames, {}, timeline);
    ASSERT_FALSE(last.empty());
    const nlohmann::json diagnostics = Frames("table");
    ASSERT_EQ(diagnostics.size(), static_cast<std::size_t>(frames));

    const auto settled = [&](std::size_t i) { return kLitSceneFirstFrames + kSegment * (i + 1) - 1; };
    const auto picture = [&](std::size_t i) {
        char file[32];
        std::snprintf(file, sizeof file, "run_%06zu.bmp", settled(i));
        return last.parent_path() / file;
    };
    const auto run = [&](const char* oracle, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {TAVRO_PYTHON3, oracle, "--scene", TAVRO_PICTURE_SCENE});
        return vorn_test::RunProgram(arguments, {}, picture_run::kRunSeconds);
    };
    // The moving triangle's step from the picture, or else from the guest frame it shows.
    const auto guestFrame = [&](const fs::path& shown) {
        const vorn_test::ProgramRun located = run(TAVRO_PICTURE_ORACLE, {"--picture", shown.string(), "--locate-moving"});
        EXPECT_EQ(located.exitCode, 0) << located.output << located.errors;
        std::istringstream found(located.output);
        int step = -1;
        if (found >> step) return step;
        std::ifstream sample(shown.string() + ".json");
        const nlohmann::json document = nlohmann::json::parse(sample, nullptr, false);
        EXPECT_TRUE(document.is_object() && document.contains("guest_frame")) << shown;
        if (!document.is_object() || !document.contains("guest_frame")) return -1;
        return static_cast<int>(document["guest_frame"].get<std::uint64_t>() /
                                scene["vblanks_per_frame"].get<std::uint64_t>());
    };

    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        ASSERT_TRUE(fs::is_regular_file(picture(i))) << picture(i);
        // GTAO runs through the segment's settled frames (a corrected setting would judge nothing), and
        // only there.
        const bool on = segment.occlusion.is_null() || segment.occlusion["Mode"] != "Off";
        for (std::size_t f = settled(i) - kSegment + 2; f <= settled(i); ++f) {
            EXPECT_EQ(Counter(diagnostics[f], "ambient_occlusion_pass_count"), on ? 1u : 0u) << segment.name << " " << f;
        }
    }
    const std::size_t trianglesOff = boxFirst - 1;
    const int offStep = guestFrame(picture(trianglesOff));
    for (std::size_t i = 0; i <= trianglesOff; ++i) {
        const std::string name = segments[i].name;
        const int step = i == trianglesOff ? offStep : guestFrame(picture(i));
        const vorn_test::ProgramRun interiors = run(
            TAVRO_PICTURE_ORACLE,
            {"--picture", picture(i).string(), "--guest-frame", std::to_string(step), "--interior-tolerance", "0"});
        EXPECT_EQ(interiors.exitCode, 0) << name << " " << picture(i) << ":\n" << interiors.output << interiors.errors;
        if (i == trianglesOff) continue;
        const vorn_test::ProgramRun unchanged =
            run(TAVRO_PICTURE_ORACLE, {"--picture", picture(i).string(), "--guest-frame", std::to_string(step),
                                       "--unchanged-over", picture(trianglesOff).string(), "--reference-guest-frame",
                                       std::to_string(offStep)});
        EXPECT_EQ(unchanged.exitCode, 0) << name << " " << picture(i) << ":\n" << unchanged.output << unchanged.errors;
    }

    const fs::path unoccluded = picture(boxFirst);
    ExpectLitScene(unoccluded);
    for (std::size_t i = boxFirst + 1; i + 1 < segments.size(); ++i) {
        const nlohmann::json& values = segments[i].occlusion;
        const std::string name = segments[i].name;
        const auto number = [&](const char* key) { return values[key].dump(); };
        const vorn_test::ProgramRun table =
            run(TAVRO_PICTURE_LIT_ORACLE,
                {"--picture", picture(i).string(), "--occlusion-table-over", unoccluded.string(), "--ao-strength",
                 number("Strength"), "--ao-radius", number("Radius"), "--ao-detail-radius", number("DetailRadius"),
                 "--ao-quality", number("Quality"), "--ao-fade-out-from", number("FadeOutFrom"), "--ao-fade-out-to",
                 number("FadeOutTo")});
        EXPECT_EQ(table.exitCode, 0) << name << " " << picture(i) << ": " << table.output << table.errors;
    }
    // Beyond the default fade end nothing changes.
    const vorn_test::ProgramRun beyond =
        run(TAVRO_PICTURE_LIT_ORACLE, {"--picture", picture(segments.size() - 1).string(), "--faded-over",
                                       unoccluded.string(), "--fade-out-to", std::to_string(defaults.FadeOutTo)});
    EXPECT_EQ(beyond.exitCode, 0) << picture(segments.size() - 1) << ": " << beyond.output << beyond.errors;
}

// The two presets as the settings window stores them, in one run. The Toon preset is stored before the run:
// from the first frame after the preparation screen its GTAO, FXAA and toon shading run; its virtual shadow
// maps need the modern lighting the preset leaves off, so the shadow pass never runs and the log says why,
// once. The toon bands recolour the box's front face; the crease lies beyond the default fade end (the faded
// check of the AO run), so the AO shows nothing here. Then a step stores the Enhanced preset over it the way
// the window does (at shadow strength 0 first, then whole): its per-pixel PBR lighting relights the scene as
// modelled, its shadow pass darkens the floor exactly where the box's shadow falls, and its MXAO, without its
// module, is corrected to off by each step, which logs why under its own frame.
TEST_F(PictureLitSceneRun, PresetsRunTheirEffectsAndSayWhyTheOthersDoNot) {
    using namespace Fast::Tavro;
    constexpr std::size_t kToonEnd = kLitSceneFirstFrames + 20;
    constexpr std::size_t kSegment = 12;
    WriteSceneEnvironment();
    const GraphicsSettings toon = GraphicsSettingsService::Preset(GraphicsPreset::Toon);
    const fs::path data = picture_run::RunDataFolder(Dir());
    fs::create_directories(data);
    vorn_test::WriteFile(data / "tavro_native_game.json",
                         nlohmann::json{{"Graphics", SerializeGraphicsSettings(toon)}}.dump(4));
    const nlohmann::json enhanced =
        SerializeGraphicsSettings(GraphicsSettingsService::PresetForCurrent(GraphicsPreset::Enhanced, toon));
    nlohmann::json unshadowed = enhanced;
    unshadowed["Effects"]["DirectionalShadows"]["Strength"] = 0.0;
    const fs::path schedule = Dir() / "presets_schedule.json";
    vorn_test::WriteFile(schedule, nlohmann::json{{"schema", "tavro.graphics_settings_schedule.v1"},
                                                  {"steps",
                                                   {{{"frame", kToonEnd}, {"graphics", unshadowed}},
                                                    {{"frame", kToonEnd + kSegment}, {"graphics", enhanced}}}}}
                                       .dump());
    const int frames = static_cast<int>(kToonEnd + 2 * kSegment);
    const fs::path last =
        Run("presets", " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()), frames);
    ASSERT_FALSE(last.empty());
    const auto picture = [&](std::size_t frame) {
        char file[32];
        std::snprintf(file, sizeof file, "run_%06zu.bmp", frame);
        const fs::path path = last.parent_path() / file;
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        return path.string();
    };

    const nlohmann::json diagnostics = Frames("presets");
    ASSERT_EQ(diagnostics.size(), static_cast<std::size_t>(frames));
    for (std::size_t i = kLitSceneFirstFrames + 1; i < kToonEnd; ++i) {
        EXPECT_EQ(Counter(diagnostics[i], "ambient_occlusion_pass_count"), 1u) << i;
        EXPECT_EQ(Counter(diagnostics[i], "toon_draw_count"), 2u) << i;
        EXPECT_EQ(Counter(diagnostics[i], "spatial_aa_mode"), 1u) << i;
        EXPECT_EQ(Counter(diagnostics[i], "nri_directional_shadow_pass_count"), 0u) << i;
    }
    // From the third frame of each Enhanced stretch on: the map is drawn and both draws receive it; no AO
    // pass, no toon shading, no spatial antialiasing.
    for (std::size_t segment = 0; segment < 2; ++segment) {
        for (std::size_t i = kToonEnd + segment * kSegment + 2; i < kToonEnd + (segment + 1) * kSegment; ++i) {
            EXPECT_EQ(Counter(diagnostics[i], "nri_directional_shadow_pass_count"), 1u) << i;
            EXPECT_EQ(Counter(diagnostics[i], "nri_directional_shadow_receiver_history_bound_draw_count"), 2u) << i;
            EXPECT_EQ(Counter(diagnostics[i], "ambient_occlusion_pass_count"), 0u) << i;
            EXPECT_EQ(Counter(diagnostics[i], "toon_draw_count"), 0u) << i;
            EXPECT_EQ(Counter(diagnostics[i], "spatial_aa_mode"), 0u) << i;
        }
    }
    // The stored Toon shadows once, at the first rendering snapshot, and the Enhanced MXAO under each step
    // that corrects it.
    const auto logged = [&](const std::string& part) {
        return picture_run::SessionLogLines(
            Dir(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    const std::string notRun = logged(" is not run: ");
    EXPECT_TRUE(notRun.ends_with("] TAVRO graphics Graphics.Effects.DirectionalShadows.Mode VirtualShadowMaps is not "
                                 "run: active only with the Modern lighting model\n") &&
                notRun.find('\n') == notRun.size() - 1)
        << notRun;
    const std::string corrected = logged("] TAVRO graphics ");
    std::size_t corrections = 0;
    for (const std::size_t frame : {kToonEnd, kToonEnd + kSegment}) {
        const std::string line = "] TAVRO graphics schedule step at frame " + std::to_string(frame) +
                                 " Graphics.Effects.AO.Mode: the iMMERSE module (corvane_immerse.so) is not installed\n";
        EXPECT_NE(corrected.find(line), std::string::npos) << corrected;
    }
    for (std::size_t at = corrected.find("Graphics.Effects.AO.Mode:"); at != std::string::npos;
         at = corrected.find("Graphics.Effects.AO.Mode:", at + 1)) {
        ++corrections;
    }
    EXPECT_EQ(corrections, 2u) << corrected;

    const auto oracle = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> command{TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return vorn_test::RunProgram(command, {}, picture_run::kRunSeconds);
    };
    const vorn_test::ProgramRun banded = oracle({"--picture", picture(kToonEnd - 1)});
    EXPECT_EQ(banded.exitCode, 1);
    EXPECT_NE(banded.output.find("box front at window"), std::string::npos) << banded.output;
    const std::string relit = picture(kToonEnd + kSegment - 1);
    const std::string shadowed = picture(kToonEnd + 2 * kSegment - 1);
    const vorn_test::ProgramRun lit = oracle({"--picture", relit, "--per-pixel", "--no-shadow"});
    EXPECT_EQ(lit.exitCode, 0) << relit << ": " << lit.output << lit.errors;
    // Its PCF radius of 2 widens the filtered penumbra by a map texel.
    const vorn_test::ProgramRun shadow = oracle({"--picture", shadowed, "--unshadowed", relit, "--edge-margin", "3"});
    EXPECT_EQ(shadow.exitCode, 0) << shadowed << ": " << shadow.output << shadow.errors;
}

TEST_F(PictureLitSceneRun, HiZReflectionsShowTheBoxInTheMirrorFloor) {
    std::ifstream in(TAVRO_PICTURE_SCENE);
    const auto step = nlohmann::json::parse(in)["lit_scene"]["reflection"]["schedule_frame"].get<std::size_t>();
    // The first switch holds reflections for a fixed count of frames while their programs are made off
    // the frame, so that the pictures are judged by frame number; the last of them come after the start's
    // first frames, which show the preparation screen.
    constexpr std::size_t kPreparationFrames = 10;
    const std::vector<std::string> preparation{"TAVRO_GRASS_PREPARATION_FRAMES=" + std::to_string(kPreparationFrames)};
    const fs::path unreflected =
        Run("unreflected", ReflectionSchedule("unreflected", "0.0"), kLitSceneFrames, preparation);
    ForgetStoredSettings();
    const fs::path reflected = Run("reflected", ReflectionSchedule("reflected", "1.0"), kLitSceneFrames, preparation);
    ASSERT_FALSE(unreflected.empty());
    ASSERT_FALSE(reflected.empty());
    ExpectLitScene(unreflected);
    // The frames after the step go on as they were while the programs are made: no draw waits for one,
    // no reflection pass runs, and each picture is the one the run without reflections shows. From then on
    // every frame builds the pyramid and traces the reflection, which the composite mixes in before TAA;
    // only the floor carries the rule's material.
    const nlohmann::json frames = Frames("reflected");
    const std::size_t first = step + kPreparationFrames;
    ASSERT_GT(frames.size(), first);
    const auto picture = [](const fs::path& last, std::size_t frame) {
        char file[32];
        std::snprintf(file, sizeof file, "run_%06zu.bmp", frame);
        return vorn_test::ReadFile(last.parent_path() / file);
    };
    const auto shown = static_cast<std::size_t>(kLitSceneFirstFrames);
    ASSERT_GT(first, shown);
    for (std::size_t i = step; i < frames.size(); ++i) {
        EXPECT_EQ(Counter(frames[i], "nri_pica_blocking_pipeline_draw_count"), 0u) << i;
        const std::uint64_t running = i < first ? 0u : 1u;
        EXPECT_EQ(Counter(frames[i], "hiz_pass_count"), running) << i;
        EXPECT_EQ(Counter(frames[i], "hiz_reflection_count"), running) << i;
        EXPECT_EQ(Counter(frames[i], "scene_composite_pass_count"), running) << i;
        if (i >= shown && i < first) {
            EXPECT_TRUE(picture(reflected, i) == picture(unreflected, i)) << "frame " << i;
        }
    }
    const vorn_test::ProgramRun oracle =
        vorn_test::RunProgram({TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--picture",
                               reflected.string(), "--reflected-over", unreflected.string()},
                              {}, picture_run::kRunSeconds);
    EXPECT_EQ(oracle.exitCode, 0) << reflected << ": " << oracle.output << oracle.errors;

    // Without the rule nothing in view reflects: neither the pyramid nor the trace runs, nor the composite
    // that would mix them in, and the picture is the plain lit scene.
    const fs::path unselected = Run("unselected", ReflectionSchedule("unselected", "1.0", false));
    ExpectLitScene(unselected);
    const nlohmann::json plain = Frames("unselected");
    ASSERT_GT(plain.size(), step + 1);
    for (std::size_t i = step + 1; i < plain.size(); ++i) {
        EXPECT_EQ(Counter(plain[i], "hiz_pass_count"), 0u) << i;
        EXPECT_EQ(Counter(plain[i], "hiz_reflection_count"), 0u) << i;
        EXPECT_EQ(Counter(plain[i], "scene_composite_pass_count"), 0u) << i;
        EXPECT_GT(Counter(plain[i], "temporal_aa_pass_count"), 0u) << i;
    }
}

// The reflection profiles as the Reflection materials page writes them for the floor's texture (its catalog
// entry: content hash and size), with the reflection settings at the page's defaults and GTAO on at the
// scene's values: the floor first made "Polished" while reflections are off, then Hi-Z reflections switched
// on, then each other profile assigned in turn. From the frame after the switch on, the floor in front of the
// box shows the box's front face as the rough mirror of each profile gives it (check_lit_scene.py
// --rough-mirror-over: the mirror image attenuated by the profile's reflectivity and roughness and blurred by
// the reflection filter), over the picture before the switch; everywhere else, the ambient occlusion at the
// box's base included, the picture stays as it was. Each stretch is judged at its end, well after the
// switch or the profile's step.
TEST_F(PictureLitSceneRun, HiZReflectionsOfThePageProfilesShowTheRoughMirror) {
    using Fast::Tavro::ReflectionMaterialProfile;
    std::ifstream in(TAVRO_PICTURE_SCENE);
    const nlohmann::json scene = nlohmann::json::parse(in);
    const nlohmann::json& ao = scene["lit_scene"]["ambient_occlusion"];
    const vorn_test::ProgramRun hash = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--texture-hash"}, {},
        picture_run::kRunSeconds);
    ASSERT_EQ(hash.exitCode, 0) << hash.errors;
    Fast::Tavro::TextureCatalogEntry floor;
    floor.hash = std::stoull(hash.output.substr(0, hash.output.find('\n')), nullptr, 16);
    floor.width = scene["texture"]["width"].get<std::uint16_t>();
    floor.height = scene["texture"]["height"].get<std::uint16_t>();

    // GTAO from the frame after the first picture (which keeps the picture without it), reflections after
    // a stretch of it.
    constexpr std::size_t kOcclusion = kLitSceneFirstFrames + 1;
    constexpr std::size_t kSwitch = kOcclusion + 6;
    constexpr std::size_t kStretch = 8;
    struct Profile {
        ReflectionMaterialProfile profile;
        const char* name;
    };
    // Polished first, as assigned before the switch; Custom is what the parameter editor's profile combo sets.
    const std::vector<Profile> profiles{{ReflectionMaterialProfile::Polished, "Polished"},
                                        {ReflectionMaterialProfile::Water, "Water"},
                                        {ReflectionMaterialProfile::Metal, "Metal"},
                                        {ReflectionMaterialProfile::Custom, "Custom"}};
    Fast::Tavro::GraphicsSettings page;
    const auto materials = [&](ReflectionMaterialProfile profile) {
        EXPECT_TRUE(Fast::Tavro::AssignTextureReflectionProfile(page.Effects, floor, profile));
        return Fast::Tavro::SerializeGraphicsSettings(page)["Effects"]["Reflections"]["Materials"];
    };
    nlohmann::json steps = nlohmann::json::array();
    steps.push_back({{"frame", kOcclusion},
                     {"graphics",
                      {{"Preset", "Custom"},
                       {"Effects",
                        {{"AO",
                          {{"Mode", "GTAO"},
                           {"Radius", ao["radius"]},
                           {"FadeOutFrom", ao["fade_out_from"]},
                           {"FadeOutTo", ao["fade_out_to"]}}},
                         {"Reflections", {{"Materials", materials(profiles[0].profile)}}}}}}}});
    steps.push_back({{"frame", kSwitch}, {"graphics", {{"Effects", {{"Reflections", {{"Mode", "HiZ"}}}}}}}});
    for (std::size_t i = 1; i < profiles.size(); ++i) {
        steps.push_back({{"frame", kSwitch + i * kStretch},
                         {"graphics", {{"Effects", {{"Reflections", {{"Materials", materials(profiles[i].profile)}}}}}}}});
    }
    const fs::path schedule = Dir() / "profiles_schedule.json";
    vorn_test::WriteFile(schedule,
                         nlohmann::json{{"schema", "tavro.graphics_settings_schedule.v1"}, {"steps", steps}}.dump());
    const int frames = static_cast<int>(kSwitch + profiles.size() * kStretch);
    // A 60 Hz host step, as on most displays: every other frame draws nothing and shows the last one again.
    const fs::path last =
        Run("profiles", " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()), frames, {},
            TAVRO_PICTURE_TIMELINE_UP, "0.0166667");
    ASSERT_FALSE(last.empty());
    const auto picture = [&](std::size_t frame) {
        char file[32];
        std::snprintf(file, sizeof file, "run_%06zu.bmp", frame);
        return (last.parent_path() / file).string();
    };
    // The frames before the switch that draw and that show the last picture again (one of each: the
    // occlusion's picture differs between the two by a level here and there); a frame is judged against the
    // one of its kind.
    const auto before = [&](std::size_t frame) { return picture(kSwitch - 1 - (frame - kSwitch + 1) % 2); };
    // Before the switch the box's base occludes the floor as without ambient occlusion.
    const vorn_test::ProgramRun occluded = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--picture", before(kSwitch + 1),
         "--occluded-over", picture(kOcclusion - 1)},
        {}, picture_run::kRunSeconds);
    EXPECT_EQ(occluded.exitCode, 0) << before(kSwitch + 1) << ": " << occluded.output << occluded.errors;
    // The switch's own frame draws nothing: it shows the picture of the frame before again, occlusion and all.
    EXPECT_TRUE(vorn_test::ReadFile(picture(kSwitch)) == vorn_test::ReadFile(before(kSwitch)))
        << picture(kSwitch) << " differs from " << before(kSwitch);
    const Fast::Tavro::ReflectionSettings defaults;  // the page's, as a fresh installation has them
    const auto text = [](float value) { return std::to_string(value); };
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const nlohmann::json rule = materials(profiles[i].profile)[0];
        EXPECT_EQ(rule["Profile"], profiles[i].name);
        // The last two frames of the stretch, one drawn and one shown again, well after the switch: the
        // first frames after it may still be preparing the effect.
        for (std::size_t frame = kSwitch + (i + 1) * kStretch - 2; frame < kSwitch + (i + 1) * kStretch; ++frame) {
            const vorn_test::ProgramRun oracle = vorn_test::RunProgram(
                {TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--picture", picture(frame),
                 "--rough-mirror-over", before(frame), "--reflectivity", rule["Reflectivity"].dump(), "--roughness",
                 rule["Roughness"].dump(), "--reflection-strength", text(defaults.Strength), "--max-distance",
                 text(defaults.MaxDistance), "--thickness", text(defaults.Thickness), "--edge-fade",
                 text(defaults.EdgeFade)},
                {}, picture_run::kRunSeconds);
            EXPECT_EQ(oracle.exitCode, 0) << profiles[i].name << " frame " << frame << ": " << oracle.output
                                          << oracle.errors;
        }
    }
}

// A state saved and loaded over the lit box scene held still, under per-pixel lighting and GTAO at the
// scene's values, and again with Hi-Z reflections on the mirror floor: from well before the load to well
// after it every picture keeps the ambient occlusion at the box's base, the reflection and the floor's and
// the box's colours of the picture before the load (check_lit_scene.py --steady-over). The loaded game's
// first pictures were lit as if no scene were running until the title showed its view again; at a 60 Hz
// host step the frame after the load draws nothing of the loaded game and showed the state's picture
// without its effects.
TEST_F(PictureLitSceneRun, EveryPictureAcrossAStateLoadKeepsTheEffectsAndTheLitColours) {
    constexpr int kSave = 40;
    constexpr int kLoad = 80;
    constexpr int kFrames = 110;
    constexpr int kJudgedFrom = kLoad - 10;
    std::ifstream in(TAVRO_PICTURE_SCENE);
    const nlohmann::json lit = nlohmann::json::parse(in)["lit_scene"];
    const nlohmann::json& ao = lit["ambient_occlusion"];
    const nlohmann::json& reflection = lit["reflection"];
    const nlohmann::json occlusion = {{"Mode", "GTAO"},
                                      {"Radius", ao["radius"]},
                                      {"FadeOutFrom", ao["fade_out_from"]},
                                      {"FadeOutTo", ao["fade_out_to"]}};
    const nlohmann::json mirror = {{"Mode", "HiZ"},
                                   {"MaxDistance", reflection["max_distance"]},
                                   {"MaxSteps", reflection["max_steps"]},
                                   {"Thickness", reflection["thickness"]},
                                   {"Materials", nlohmann::json::array({FloorReflectionRule()})}};
    const nlohmann::json occluded = {{"SurfaceLighting", "PerPixel"}, {"AO", occlusion}};
    const nlohmann::json reflected = {{"SurfaceLighting", "PerPixel"}, {"AO", occlusion}, {"Reflections", mirror}};
    const struct {
        const char* name;
        nlohmann::json effects;
        const char* hostFrameSeconds;
    } cases[] = {
        {"gtao", occluded, kGuestFrameSeconds},
        {"gtao_60hz", occluded, "0.0166667"},
        {"hiz_60hz", reflected, "0.0166667"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = picture_run::RunDataFolder(Dir());
        fs::create_directories(data);
        vorn_test::WriteFile(data / "tavro_native_game.json",
                             nlohmann::json{{"Graphics",
                                             {{"SchemaVersion", 15},
                                              {"Preset", "Custom"},
                                              {"AA", {{"Mode", "Off"}}},
                                              {"Effects", c.effects}}}}
                                 .dump());
        const fs::path state = Dir() / (std::string(c.name) + ".tavrosav");
        const auto action = [&](int frame, const char* kind) {
            return " --savestate-action " +
                   picture_run::ShellQuoted(std::to_string(frame) + ":" + kind + ":" + state.string());
        };
        const fs::path last = Run(c.name, action(kSave, "save") + action(kLoad, "load"), kFrames, {},
                                  TAVRO_PICTURE_TIMELINE_UP, c.hostFrameSeconds);
        ASSERT_FALSE(last.empty());
        const auto picture = [&](int frame) {
            char file[32];
            std::snprintf(file, sizeof file, "run_%06d.bmp", frame);
            return (last.parent_path() / file).string();
        };
        std::vector<std::string> command{TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE,
                                         "--steady-over", picture(kLoad - 1), "--sequence"};
        for (int frame = kJudgedFrom; frame < kFrames; ++frame) command.push_back(picture(frame));
        const vorn_test::ProgramRun oracle = vorn_test::RunProgram(command, {}, picture_run::kRunSeconds);
        EXPECT_EQ(oracle.exitCode, 0) << oracle.output << oracle.errors;
        ForgetStoredSettings();
    }
}

// Render-scale changes around the readers of the target's guides, in one run at a 60 Hz host step: every
// other host frame draws nothing and shows the kept picture again, and the steps fall on those frames, so
// that the first frame after the targets are made anew shows the picture without a target. For GTAO under the title's lighting and per pixel and for Hi-Z reflections on the mirror
// floor: the reader and then the scale, the scale and then the reader, both in one step and then the scale
// alone. Every step is taken, the reader runs in each of its stretches at the scale asked for, and the run
// ends cleanly without a validation message.
TEST_F(PictureLitSceneRun, RenderScaleChangesAroundTheGuideReadersRunClean) {
    constexpr int kStretch = 6;
    constexpr const char* kHostFrameSeconds = "0.0166667";
    struct Reader {
        const char* name;
        const char* lighting;
        nlohmann::json on;
        nlohmann::json off;
        const char* counter;  // the frame diagnostics counter of the reader's pass
    };
    const nlohmann::json gtao = {{"AO", {{"Mode", "GTAO"}}}};
    const nlohmann::json hiz = {
        {"Reflections", {{"Mode", "HiZ"}, {"Materials", nlohmann::json::array({FloorReflectionRule()})}}}};
    const std::vector<Reader> readers{
        {"gtao_native", "Native", gtao, {{"AO", {{"Mode", "Off"}}}}, "ambient_occlusion_pass_count"},
        {"gtao_per_pixel", "PerPixel", gtao, {{"AO", {{"Mode", "Off"}}}}, "ambient_occlusion_pass_count"},
        {"hiz_native", "Native", hiz, {{"Reflections", {{"Mode", "Off"}}}}, "hiz_reflection_count"},
    };
    // A step per stretch: the reader on or off, and the scale it asks for (none: unchanged).
    struct Stretch {
        bool on;
        std::optional<double> scale;
    };
    const std::vector<Stretch> stretches{{true, {}},  {true, 2.0},  {false, {}}, {false, 1.0}, {true, {}},
                                         {false, 2.0}, {true, 1.0}, {true, 2.0}, {false, 1.0}};
    nlohmann::json steps = nlohmann::json::array();
    constexpr int kFirstStep = kLitSceneFirstFrames + 1;
    int frame = kFirstStep;
    for (const Reader& reader : readers) {
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            nlohmann::json effects = stretches[i].on ? reader.on : reader.off;
            nlohmann::json graphics = nlohmann::json::object();
            if (i == 0) {
                graphics["Preset"] = "Custom";
                effects["SurfaceLighting"] = reader.lighting;
            }
            graphics["Effects"] = effects;
            if (stretches[i].scale) graphics["RenderScale"] = *stretches[i].scale;
            steps.push_back({{"frame", frame}, {"graphics", graphics}});
            frame += kStretch;
        }
    }
    const int frames = frame;
    const fs::path schedule = Dir() / "scale_schedule.json";
    vorn_test::WriteFile(schedule,
                         nlohmann::json{{"schema", "tavro.graphics_settings_schedule.v1"}, {"steps", steps}}.dump());
    const fs::path timeline = Dir() / "timeline_up_held.json";
    vorn_test::WriteFile(timeline, R"({"schema": "tavro.native_game.input_timeline.v1", "frame_origin": "guest", )"
                                   R"("segments": [{"start_frame": 0, "end_frame_exclusive": 100000, "buttons": ["up"]}]})");
    Run("scale", " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()), frames,
        {"TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES=" + std::to_string(frames)}, timeline, kHostFrameSeconds);
    const std::string errors = vorn_test::ReadFile(Dir() / "scale.errors");
    for (const nlohmann::json& step : steps) {
        const std::string line =
            "CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=" + std::to_string(step["frame"].get<int>()) + " accepted=1 ";
        EXPECT_NE(errors.find(line), std::string::npos) << line;
    }

    // A step's own frame draws nothing; only the frames that draw run the reader and make targets at the
    // frame's scale.
    const nlohmann::json diagnostics = Frames("scale");
    ASSERT_EQ(diagnostics.size(), static_cast<std::size_t>(frames));
    double scale = 1.0;
    for (std::size_t r = 0; r < readers.size(); ++r) {
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            if (stretches[i].scale) scale = *stretches[i].scale;
            const std::size_t first = kFirstStep + (r * stretches.size() + i) * kStretch;
            EXPECT_EQ(Counter(diagnostics[first], "native_pica_draw_count"), 0u) << readers[r].name << " stretch " << i;
            std::uint64_t runs = 0;
            double drawnScale = 0.0;
            for (std::size_t f = first + 1; f < first + kStretch; ++f) {
                runs += Counter(diagnostics[f], readers[r].counter);
                drawnScale = std::max(drawnScale, diagnostics[f].value("internal_resolution_scale", 0.0));
            }
            EXPECT_EQ(runs != 0, stretches[i].on) << readers[r].name << " stretch " << i;
            EXPECT_EQ(drawnScale, scale) << readers[r].name << " stretch " << i;
        }
    }
}

// Render-scale and frame-rate round trips with TAA, per-pixel lighting, shadows, GTAO and Hi-Z reflections on,
// in one run: the targets, histories and passes sized for a step are made anew for it, and those of the step
// before are released, so the device memory of the render-interface layer at the end of every round trip is
// what it was after the first one. Every trip shows its change first: twice the target width and more device
// memory at twice the scale, two temporal samples a frame at the interpolated rate.
TEST_F(PictureLitSceneRun, RenderScaleAndFrameRateRoundTripsReturnTheirDeviceMemory) {
    constexpr int kStretch = 8;
    constexpr int kTrips = 3;
    constexpr std::uint64_t kSlackBytes = 2u << 20;
    const nlohmann::json effects = {
        {"Preset", "Custom"},
        {"AA", {{"Mode", "TAA"}}},
        {"Effects",
         {{"SurfaceLighting", "PerPixel"},
          {"AO", {{"Mode", "GTAO"}}},
          {"DirectionalShadows", {{"Mode", "VirtualShadowMaps"}}},
          {"Reflections", {{"Mode", "HiZ"}, {"Materials", nlohmann::json::array({FloorReflectionRule()})}}}}}};
    struct Trip {
        const char* name;
        nlohmann::json there;
        nlohmann::json back;
        const char* doubled;  // the frame diagnostics counter the way there doubles
    };
    const std::vector<Trip> kinds{
        {"render scale", {{"RenderScale", 2.0}}, {{"RenderScale", 1.0}}, "internal_target_width"},
        {"frame rate", {{"FrameRate", {{"Mode", "Interpolated2x"}}}}, {{"FrameRate", {{"Mode", "Original30"}}}},
         "pica_scene_frame_temporal_sample_multiplier"},
    };
    constexpr int kFirstTrip = kLitSceneFirstFrames + kStretch;
    nlohmann::json steps = nlohmann::json::array({{{"frame", kLitSceneFirstFrames}, {"graphics", effects}}});
    int frame = kFirstTrip;
    for (const Trip& kind : kinds) {
        for (int trip = 0; trip < kTrips; ++trip) {
            steps.push_back({{"frame", frame}, {"graphics", kind.there}});
            steps.push_back({{"frame", frame + kStretch}, {"graphics", kind.back}});
            frame += 2 * kStretch;
        }
    }
    const int frames = frame;
    const fs::path schedule = Dir() / "trips_schedule.json";
    vorn_test::WriteFile(schedule,
                         nlohmann::json{{"schema", "tavro.graphics_settings_schedule.v1"}, {"steps", steps}}.dump());
    const fs::path timeline = Dir() / "timeline_up_held.json";
    vorn_test::WriteFile(timeline, R"({"schema": "tavro.native_game.input_timeline.v1", "frame_origin": "guest", )"
                                   R"("segments": [{"start_frame": 0, "end_frame_exclusive": 100000, "buttons": ["up"]}]})");
    Run("trips", " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()), frames,
        {"TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES=" + std::to_string(frames)}, timeline);

    const nlohmann::json diagnostics = Frames("trips");
    ASSERT_EQ(diagnostics.size(), static_cast<std::size_t>(frames));
    const auto memory = [&](int at) {
        return std::pair{Counter(diagnostics[at], "nri_device_memory_allocations"),
                         Counter(diagnostics[at], "nri_device_memory_bytes")};
    };
    frame = kFirstTrip;
    for (const Trip& kind : kinds) {
        // The last frame of the first trip's way back.
        const auto [allocations, bytes] = memory(frame + 2 * kStretch - 1);
        EXPECT_GT(bytes, 0u) << kind.name;
        for (int trip = 0; trip < kTrips; ++trip) {
            // The last frame of the trip's stretch there and of its way back.
            const int there = frame + kStretch - 1;
            const int back = frame + 2 * kStretch - 1;
            const std::uint64_t single = Counter(diagnostics[back], kind.doubled);
            EXPECT_GT(single, 0u) << kind.name << " trip " << trip;
            EXPECT_EQ(Counter(diagnostics[there], kind.doubled), 2 * single) << kind.name << " trip " << trip;
            if (std::string(kind.name) == "render scale") {
                EXPECT_GT(memory(there).second, bytes + kSlackBytes) << kind.name << " trip " << trip;
            }
            const auto [tripAllocations, tripBytes] = memory(back);
            EXPECT_EQ(tripAllocations, allocations) << kind.name << " trip " << trip;
            EXPECT_LE(tripBytes, bytes + kSlackBytes) << kind.name << " trip " << trip;
            EXPECT_GE(tripBytes + kSlackBytes, bytes) << kind.name << " trip " << trip;
            frame += 2 * kStretch;
        }
    }
}

// The resident memory of the program over a run of the lit scene with the schedule's effects from its first
// drawn frame on, in KiB, sampled in time order by a wrapper that watches its descendants.
std::vector<std::uint64_t> EffectRunResidentKilobytes(const fs::path& dataHome, const fs::path& schedule, int frames) {
    const std::string line =
        picture_run::ShellQuoted(TAVRO_PYTHON3) + " " + picture_run::ShellQuoted(kResidentSampler) + " VellunaSondrel " + picture_run::ReadmeRunCommand(TAVRO_README) + " --frames " + std::to_string(frames) +
        " --fixed-delta-seconds " + kGuestFrameSeconds + picture_run::MaxSeconds(240) +
        " --graphics-settings-schedule " +
        picture_run::ShellQuoted(schedule.string());
    const vorn_test::ProgramRun run = picture_run::RunShellLine(
        TAVRO_BUILD_DIR, line, dataHome,
        {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" + std::to_string(kLitSceneFirstFrames)});
    picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, dataHome);
    return ResidentKilobytes(run.errors);
}

// Frames with the effects whose programs branched on their uniforms hold the process's memory where it was:
// the last third of a long run stays within the height of the third before it. The software device builds a
// new program variant for every dispatch or draw of a shader whose branches test only its uniforms, and keeps
// each, so each such pass of every frame grew the heap by hundreds of KiB. All of them are on in one run.
TEST_F(PictureLitSceneRun, EffectFramesKeepTheProcessMemoryFlat) {
    constexpr int kFrames = 590;
    constexpr std::uint64_t kSlackKilobytes = 32u << 10;
    const struct {
        const char* pass;  // what branched on its uniforms
        nlohmann::json settings;
    } effects[] = {
        {"the camera motion of TAA", {{"AA", {{"Mode", "TAA"}}}}},
        {"the toon surface of the PICA draws", {{"Effects", {{"Toon", {{"Mode", "PicaMaterial"}}}}}}},
    };
    nlohmann::json graphics = {{"Preset", "Custom"}};
    std::string passes;
    for (const auto& effect : effects) {
        graphics.merge_patch(effect.settings);
        passes += std::string(passes.empty() ? "" : ", ") + effect.pass;
    }
    const fs::path schedule = Dir() / "effects_schedule.json";
    vorn_test::WriteFile(schedule, nlohmann::json{{"schema", "tavro.graphics_settings_schedule.v1"},
                                                  {"steps", {{{"frame", kLitSceneFirstFrames}, {"graphics", graphics}}}}}
                                       .dump());
    ExpectLastThirdWithinMiddleThird(EffectRunResidentKilobytes(Dir(), schedule, kFrames), kSlackKilobytes, passes);
}

}  // namespace

namespace {

// Under per-pixel PBR with custom textures loading, the material editor's output for the floor's texture
// in the pack (its base colour's red halved, no maps of its own): held D-pad Left draws the textured lit
// floor, whose draw binds the material and samples its maps every frame. The run ends cleanly, the
// validation layer says nothing, the floor's red against its green in linear light is the factor, and the
// frames with the material in view hold the process's memory where it was: the last third of the run stays
// within the height of the third before it. The software device folded the material block's values into a
// new fragment program at every draw that bound it, and kept each, some 7 MB a frame. Its shader cache is
// off, so that the run compiles every program as a player's first start does: the per-pixel surface
// lighting's programs once took a minute each, and a warm cache hid it.
TEST_F(PictureLitSceneRun, AFloorMaterialFromThePackShowsInTheLitFloorAndTheRunEndsCleanly) {
    constexpr std::uint64_t kSlackKilobytes = 32u << 10;
    const fs::path left = Dir() / "timeline_left.json";
    picture_floor_material::Write(Dir(), left);
    sampleResidentMemory_ = true;
    const fs::path picture = Run("material", {}, 90, {"MESA_SHADER_CACHE_DISABLE=true"}, left);
    ASSERT_FALSE(picture.empty());
    // The floor in front of the box.
    const std::array<double, 3> floor = tavro_test::LinearMean(tavro_test::ReadBmp(picture), 60, 600, 480, 640);
    ASSERT_GT(floor[1], 0.05) << picture;
    EXPECT_NEAR(floor[0] / floor[1], 0.5, 0.05) << floor[0] << " " << floor[1] << " " << floor[2];
    ExpectLastThirdWithinMiddleThird(residentKilobytes_, kSlackKilobytes, "the floor's material in view");
}

}  // namespace
