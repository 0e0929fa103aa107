#include "tavro_native/scene/shells/native_room_shadow_shells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tavro_native/guest/memory_bus.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::RoomShadowShellScene;

constexpr std::uint32_t kBase = 0x08000000;  // where the fixture images were relocated to
constexpr std::uint64_t kScope = 0x1234;

std::vector<std::uint8_t> Fixture(const std::string& name) {
    std::ifstream file(std::string(TAVRO_ROOM_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Guest memory of a few file images; every other address refuses.
class ImageBus : public tavro::recomp::a32::MemoryBus {
public:
    void Place(std::uint32_t address, std::vector<std::uint8_t> bytes) { images_[address] = std::move(bytes); }
    bool Read32(std::uint32_t address, std::uint32_t* out) override {
        std::uint32_t value = 0;
        for (std::uint32_t k = 0; k < 4; ++k) {
            std::uint8_t byte = 0;
            if (!Read8(address + k, &byte)) return false;
            value |= std::uint32_t{byte} << (8 * k);
        }
        *out = value;
        return true;
    }
    bool Write32(std::uint32_t, std::uint32_t) override { return false; }
    bool Read8(std::uint32_t address, std::uint8_t* out) override {
        auto it = images_.upper_bound(address);
        if (it == images_.begin()) return false;
        --it;
        if (address - it->first >= it->second.size()) return false;
        *out = it->second[address - it->first];
        return true;
    }

private:
    std::map<std::uint32_t, std::vector<std::uint8_t>> images_;
};

NativeLoadedRoom Listed(ImageBus& bus, std::uint32_t address, std::int32_t number) {
    std::vector<std::uint8_t> head(128);
    for (std::uint32_t i = 0; i < 128; ++i) bus.Read8(address + i, &head[i]);
    return NativeLoadedRoom{number, NativeRoomFingerprint(head), address};
}

// Captures until the first instance has a shell (the worker has finished), at most a few seconds.
std::shared_ptr<const RoomShadowShellScene> CaptureUntilShell(NativeRoomShadowShells& shells,
                                                              std::span<const NativeLoadedRoom> rooms, ImageBus& bus) {
    std::shared_ptr<const RoomShadowShellScene> scene;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        scene = shells.Capture(true, kScope, rooms, bus, 0);
        if (scene && !scene->instances.empty() && scene->instances[0].shell) return scene;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return scene;
}

std::vector<std::string> Events(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("event=");
        if (at != std::string::npos) out.push_back(line.substr(at + 6, line.find(' ', at) - at - 6));
    }
    return out;
}

class ScopedCacheDirectory {
public:
    explicit ScopedCacheDirectory(const char* value) {
        if (value != nullptr) {
            setenv("CORVANE_RENDERER_CACHE_DIR", value, 1);
        } else {
            unsetenv("CORVANE_RENDERER_CACHE_DIR");
        }
    }
    ~ScopedCacheDirectory() { unsetenv("CORVANE_RENDERER_CACHE_DIR"); }
};

TEST(NativeRoomShadowShells, StartsNoWorkerWhenThereIsNothingToShow) {
    ImageBus bus;
    bus.Place(kBase, Fixture("room_two_models.yqk"));
    const NativeLoadedRoom room = Listed(bus, kBase, 3);
    const std::vector<NativeLoadedRoom> three = {room, room, room};
    NativeRoomShadowShells shells;
    EXPECT_EQ(shells.Capture(false, kScope, std::span(three).first(1), bus, 0), nullptr);
    EXPECT_EQ(shells.Capture(true, kScope, three, bus, 0), nullptr);
    EXPECT_EQ(shells.Capture(true, kScope, {}, bus, 0), nullptr);
    EXPECT_FALSE(shells.Started());
}

TEST(NativeRoomShadowShells, BuildsCachesAndThenLoadsTheShellOfALoadedRoom) {
    tavro_test::TempDir cache;
    ScopedCacheDirectory variable(cache.Path().c_str());
    ImageBus bus;
    bus.Place(kBase, Fixture("room_two_models.yqk"));
    // The same room listed twice gives one instance.
    const std::vector<NativeLoadedRoom> rooms = {Listed(bus, kBase, 3), Listed(bus, kBase, 3)};

    testing::internal::CaptureStderr();
    std::shared_ptr<const RoomShadowShellScene> first;
    std::shared_ptr<const RoomShadowShellScene> built;
    {
        NativeRoomShadowShells shells;
        first = shells.Capture(true, kScope, rooms, bus, 0);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->instances.size(), 1u);
        EXPECT_EQ(first->scope, kScope);
        built = CaptureUntilShell(shells, rooms, bus);
        ASSERT_TRUE(built && built->instances[0].shell);
        EXPECT_NE(built, first);
        EXPECT_TRUE(built->Ready());
        EXPECT_EQ(shells.Capture(true, kScope, rooms, bus, 0), built);  // nothing changed
    }
    const std::string firstRun = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Events(firstRun), (std::vector<std::string>{"request", "cache_miss", "build_done", "cache_write_done"}))
        << firstRun;
    EXPECT_NE(firstRun.find("persistence=1"), std::string::npos);
    EXPECT_FALSE(first->Ready());

    testing::internal::CaptureStderr();
    {
        NativeRoomShadowShells shells;
        const auto loaded = CaptureUntilShell(shells, rooms, bus);
        ASSERT_TRUE(loaded && loaded->instances[0].shell);
        EXPECT_EQ(loaded->instances[0].key, built->instances[0].key);
        EXPECT_EQ(loaded->instances[0].shell->checksum, built->instances[0].shell->checksum);
    }
    EXPECT_EQ(Events(testing::internal::GetCapturedStderr()), (std::vector<std::string>{"request", "cache_hit"}));
}

TEST(NativeRoomShadowShells, WithoutACacheDirectoryNothingPersists) {
    ScopedCacheDirectory variable(nullptr);
    ImageBus bus;
    bus.Place(kBase, Fixture("room_two_models.yqk"));
    const std::vector<NativeLoadedRoom> rooms = {Listed(bus, kBase, 5)};
    testing::internal::CaptureStderr();
    {
        NativeRoomShadowShells shells;
        EXPECT_TRUE(CaptureUntilShell(shells, rooms, bus)->Ready());
        // Leaving every room clears the scene.
        EXPECT_EQ(shells.Capture(true, kScope, {}, bus, 0), nullptr);
        EXPECT_TRUE(shells.Started());
    }
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Events(text), (std::vector<std::string>{"request", "cache_miss", "build_done"})) << text;
    EXPECT_NE(text.find("persistence=0"), std::string::npos);
}

TEST(NativeRoomShadowShells, ARoomWhoseModelsCannotBeCapturedIsRequestedOnceAndNeverQueued) {
    ScopedCacheDirectory variable(nullptr);
    ImageBus bus;
    bus.Place(kBase, Fixture("room_65_entries.yqk"));
    const std::vector<NativeLoadedRoom> rooms = {Listed(bus, kBase, 7)};
    testing::internal::CaptureStderr();
    {
        NativeRoomShadowShells shells;
        const auto scene = shells.Capture(true, kScope, rooms, bus, 0);
        ASSERT_NE(scene, nullptr);
        EXPECT_FALSE(scene->Ready());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(shells.Capture(true, kScope, rooms, bus, 0), scene);
    }
    const std::string text = testing::internal::GetCapturedStderr();
    // One failure, no retry while the room stays loaded, and nothing for the worker.
    EXPECT_EQ(Events(text), (std::vector<std::string>{"request", "capture_failed"})) << text;
    EXPECT_NE(text.find("error=\"unreadable or malformed room data\""), std::string::npos);
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

TEST(NativeRoomShadowShells, ARoomWithASkinnedModelIsRefused) {
    ScopedCacheDirectory variable(nullptr);
    std::vector<std::uint8_t> image = Fixture("room_two_models.yqk");
    const std::vector<std::uint8_t> skinned = Fixture("skinned_visible.cmb");
    const std::size_t second = 0x400 + Fixture("one_triangle.cmb").size();
    image.resize(second + skinned.size());
    std::copy(skinned.begin(), skinned.end(), image.begin() + static_cast<std::ptrdiff_t>(second));
    ImageBus bus;
    bus.Place(kBase, image);
    const std::vector<NativeLoadedRoom> rooms = {Listed(bus, kBase, 2)};
    testing::internal::CaptureStderr();
    {
        NativeRoomShadowShells shells;
        shells.Capture(true, kScope, rooms, bus, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the worker refuses the room
        const auto scene = shells.Capture(true, kScope, rooms, bus, 0);
        ASSERT_NE(scene, nullptr);
        EXPECT_FALSE(scene->Ready());
    }
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Events(text), (std::vector<std::string>{"request", "cache_miss", "build_failed"})) << text;
}

}  // namespace
}  // namespace TavroNativeGame
