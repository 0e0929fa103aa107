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

// Until the "Graphics" document exists a run keeps its settings to itself, port or not.
TEST(GraphicsSettingsPersistencePortSlot, TheRuntimeNeitherLoadsNorStoresThroughAnInstalledPort) {
    GraphicsSettingsPersistencePortSlot slot;
    const auto port = std::make_shared<CountingPort>();
    slot.Install(port);
    GraphicsSettingsRuntime runtime(TestRuntime::Lookup({{"TAVRO_GRAPHICS_MXAO_DEBUG", "3"}}),
                                    [] { return std::uint64_t{0}; }, slot);
    GraphicsSettings settings = runtime.Snapshot();
    settings.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    runtime.Apply(settings, true);
    runtime.SavePending();
    EXPECT_TRUE(runtime.RetrySave());
    EXPECT_EQ(runtime.SaveState(), GraphicsSettingsSaveState::SessionOnly);
    EXPECT_EQ(port->calls, 0);
}

}  // namespace
}  // namespace Fast::Tavro
