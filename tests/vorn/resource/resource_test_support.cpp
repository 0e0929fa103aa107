/*
 * Sets up a framework context over a folder of generated fixtures and lets tests hold resource
 * loads in mid-flight. SetUp writes the fixtures and creates the context, and a test then calls
 * Mount to start the resource manager and register the factories. Loads of the wait type block
 * their worker in the shared WaitGate until the test opens it.
 */
#include "resource_test_support.h"

#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_test/machine_wait.h"
#include "vorn/Context.h"
#include "vorn/resource/Resource.h"
#include "vorn/resource/factory/ResourceFactoryBinaryFontV0.h"
#include "vorn/resource/factory/ResourceFactoryBinaryGuiTextureV0.h"
#include "vorn/resource/type/Json.h"

namespace vorn_resource_test {
namespace {

class WaitResource final : public Vorn::Resource<void> {
public:
    using Resource::Resource;
    void* GetPointer() override { return nullptr; }
    std::size_t GetPointerSize() override { return 0; }
};

}  // namespace

void WriteFixtures(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    int exitCode = -1;
    // Under "-c", Python's argv starts with "-c" itself. Dropping that leaves the script path as
    // argv[0] and the folder as argv[1], as if the script had been started directly.
    const std::string output =
        vorn_test::RunPython("import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')",
                             {VORN_RESOURCE_FIXTURE_SCRIPT, folder.string()}, &exitCode);
    // A failed ASSERT returns from this function alone, so SetUp wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(exitCode, 0) << output;
}

// With 8 hardware threads and 2 workers this gives 8 - 1 - 2 = 5.
int32_t ReservedFor(std::size_t workers) {
    return static_cast<int32_t>(std::thread::hardware_concurrency()) - 1 - static_cast<int32_t>(workers);
}

void WaitGate::Open() {
    {
        std::lock_guard lock(mMutex);
        // Set under the mutex, so a waiter cannot miss the change between testing mOpen and going
        // to sleep. The gate never closes again, and later calls to Wait return at once.
        mOpen = true;
    }
    mChanged.notify_all();
}

bool WaitGate::AwaitWaiting(std::size_t count, std::chrono::seconds timeout) {
    std::unique_lock lock(mMutex);
    // mWaiting never goes down, so this counts the loads that have arrived so far, including those
    // already let through.
    return mChanged.wait_for(lock, tavro_test::MachineBound(timeout), [&] { return mWaiting >= count; });
}

void WaitGate::Wait() {
    std::unique_lock lock(mMutex);
    ++mWaiting;
    // Threads in AwaitWaiting and in Wait sleep on the same condition variable, so everyone is
    // woken and rechecks their own condition.
    mChanged.notify_all();
    mChanged.wait(lock, [&] { return mOpen; });
}

std::shared_ptr<Vorn::IResource> WaitFactory::ReadResource(std::shared_ptr<Vorn::File>,
                                                           std::shared_ptr<Vorn::ResourceInitData> initData) {
    // There is no timeout here: the worker stays blocked until the test calls Open.
    mGate->Wait();
    return std::make_shared<WaitResource>(initData);
}

void ResourceTest::SetUp() {
    // The base class goes first, because Res() lies in the directory it prepares.
    AppDirectoryTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(WriteFixtures(Res()));
    Vorn::Context::CreateUninitializedInstance("Resource Test", "resource_test", "config.json");
}

bool ResourceTest::Mount(const std::vector<std::string>& paths, std::size_t workers,
                         const std::unordered_set<uint32_t>& validVersions) {
    Vorn::Context* context = Vorn::Context::GetRawInstance();
    // The result is kept and not acted on yet, so the factories are registered even when mounting
    // reports failure.
    const bool mounted =
        context->InitResourceManager(paths, validVersions, static_cast<uint32_t>(ReservedFor(workers)), true);
    const std::shared_ptr<Vorn::ResourceLoader> loader = Manager()->GetResourceLoader();
    loader->RegisterResourceFactory(std::make_shared<Vorn::ResourceFactoryBinaryGuiTextureV0>(), 0, "GuiTexture",
                                    0x47544558, 0);
    loader->RegisterResourceFactory(std::make_shared<Vorn::ResourceFactoryBinaryFontV0>(), 0, "Font", 0x464F4E54, 0);
    loader->RegisterResourceFactory(std::make_shared<WaitFactory>(mGate), 0, "Wait", WaitFactory::kType, 0);
    return mounted && Manager()->IsLoaded();
}

std::shared_ptr<Vorn::ResourceManager> ResourceTest::Manager() const {
    return Vorn::Context::GetRawInstance()->GetResourceManager();
}

std::string JsonText(const std::shared_ptr<Vorn::IResource>& resource) {
    const auto json = std::dynamic_pointer_cast<Vorn::Json>(resource);
    // A null resource or one of another type gives the placeholder text, so a comparison fails
    // readably instead of crashing.
    return json ? json->Data.dump() : "<no json>";
}

bool IsLoadFailed(const Vorn::ResourceManager::CachedResource& entry) {
    // get_if gives null when the entry holds something other than an error, so a loaded resource
    // counts as not failed, as does any other error value.
    const auto* error = std::get_if<Vorn::ResourceManager::ResourceLoadError>(&entry);
    return error != nullptr && *error == Vorn::ResourceManager::ResourceLoadError::LoadFailed;
}

}  // namespace vorn_resource_test
