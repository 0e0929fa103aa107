#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tavro_test/machine_wait.h"
#include "vorn/resource/ResourceLoader.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn_test_support.h"

namespace vorn_resource_test {

// Writes the fixture files of make_resource_fixtures.py into the folder.
void WriteFixtures(const std::filesystem::path& folder);

// A reserved thread count that gives the resource manager's pool this many workers.
int32_t ReservedFor(std::size_t workers);

// Resources of type "WAIT" hold the worker that makes them until the gate opens.
class WaitGate {
public:
    void Open();
    // Blocks until `count` loads are waiting; false after the timeout (times the machine's scale).
    bool AwaitWaiting(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(10));
    void Wait();

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::size_t mWaiting = 0;
    bool mOpen = false;
};

class WaitFactory final : public Vorn::ResourceFactory {
public:
    static constexpr uint32_t kType = 0x57414954;  // "WAIT"
    explicit WaitFactory(std::shared_ptr<WaitGate> gate) : mGate(std::move(gate)) {}
    std::shared_ptr<Vorn::IResource> ReadResource(std::shared_ptr<Vorn::File> file,
                                                  std::shared_ptr<Vorn::ResourceInitData> initData) override;

private:
    std::shared_ptr<WaitGate> mGate;
};

// A fresh working directory holding the fixtures in "res", and a framework context whose resource
// manager mounts them.
class ResourceTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override;

    // InitResourceManager over the paths; also registers the GUI image, font and wait factories.
    bool Mount(const std::vector<std::string>& paths, std::size_t workers = 2,
               const std::unordered_set<uint32_t>& validVersions = {});
    std::filesystem::path Res() const { return Dir() / "res"; }
    std::shared_ptr<Vorn::ResourceManager> Manager() const;

    std::shared_ptr<WaitGate> mGate = std::make_shared<WaitGate>();
};

// Whether the future became ready within the timeout (times the machine's scale).
template <typename T>
bool ReadyWithin(const std::future<T>& future, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    return future.wait_for(tavro_test::MachineBound(timeout)) == std::future_status::ready;
}
template <typename T>
bool ReadyWithin(const std::shared_future<T>& future, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    return future.wait_for(tavro_test::MachineBound(timeout)) == std::future_status::ready;
}

std::string JsonText(const std::shared_ptr<Vorn::IResource>& resource);
bool IsLoadFailed(const Vorn::ResourceManager::CachedResource& entry);

}  // namespace vorn_resource_test
