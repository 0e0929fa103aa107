#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "runtime_test_support.h"

namespace Fast::Tavro {
namespace {

// Counts what the runtime asks of it.
class CountingPort final : public GraphicsSettingsPersistencePort {
public:
    bool LoadRoot(nlohmann::json& root) override {
        ++calls;
        root = nlohmann::json::object();
        return true;
    }
    bool StoreGraphics(const nlohmann::json&) override {
        ++calls;
        return true;
    }
    bool StoreGraphicsPresets(const nlohmann::json&) override {
        ++calls;
        return true;
    }
    bool StoreGraphicsBackup(const std::string&, const nlohmann::json&) override {
        ++calls;
        return true;
    }

    int calls = 0;
};

TEST(GraphicsSettingsPersistencePortSlot, InstallReplacesAndAnEmptyPointerUninstalls) {
    GraphicsSettingsPersistencePortSlot slot;
    EXPECT_EQ(slot.Installed(), nullptr);
    const auto first = std::make_shared<CountingPort>();
    const auto second = std::make_shared<CountingPort>();
    slot.Install(first);
    slot.Install(second);
    EXPECT_EQ(slot.Installed(), second);
    slot.Install(nullptr);
    EXPECT_EQ(slot.Installed(), nullptr);
}

// A developer variable outside the override list does not keep the run to itself: the port is read
// once and an applied change is stored through it.
TEST(GraphicsSettingsPersistencePortSlot, TheRuntimeLoadsOnceAndStoresThroughTheInstalledPort) {
    GraphicsSettingsPersistencePortSlot slot;
    const auto port = std::make_shared<CountingPort>();
    slot.Install(port);
    GraphicsSettingsRuntime runtime(TestRuntime::Lookup({{"TAVRO_GRAPHICS_MXAO_DEBUG", "3"}}),
                                    [] { return std::uint64_t{0}; }, slot);
    EXPECT_EQ(port->calls, 1);
    slot.Install(nullptr);  // the runtime keeps the port it copied
    GraphicsSettings settings = runtime.Snapshot();
    settings.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    runtime.Apply(settings, true);
    EXPECT_EQ(port->calls, 2);
    runtime.SavePending();  // nothing is unsaved
    EXPECT_EQ(port->calls, 2);
    EXPECT_TRUE(runtime.RetrySave());
    EXPECT_EQ(port->calls, 3);
    EXPECT_EQ(runtime.SaveState(), GraphicsSettingsSaveState::Saved);
}

}  // namespace
}  // namespace Fast::Tavro
