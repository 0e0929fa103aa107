/*
 * Gives the runtime tests their fixture images, byte-exact file access and control over the
 * worker. The hook from WorkerGate runs at the start of each piece of work: it counts the start,
 * then blocks while that kind is held. A test calls Hold, triggers the work, waits with
 * WaitStarted, checks the frozen state and calls Release.
 */
#pragma once

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "tavro_native/texturepack/razizi_texture_pack_impl.h"

namespace Tavro::Renderer::TexturePackTest {

inline int RunPython(const std::string& arguments) {
    return std::system((std::string(TAVRO_PYTHON3) + " " + arguments).c_str());
}

inline std::filesystem::path FixtureScript(const char* name) {
    return std::filesystem::path(TAVRO_TEXTUREPACK_FIXTURES) / name;
}

// The python3-made replacement images in `folder`.
inline bool MakeImages(const std::filesystem::path& folder) {
    // The quotes keep a folder name with spaces together in the shell; exit status 0 means
    // success.
    return RunPython(FixtureScript("make_replacement_images.py").string() + " '" + folder.string() + "'") == 0;
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps bytes unchanged, and the temporary stream closes the file before the
    // function returns.
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds the worker at the start of chosen kinds of work until released; counts what started.
class WorkerGate {
public:
    using Work = RaziziTexturePackRuntime::Impl::Work;

    // The hook captures this gate by pointer, so the gate must outlive the runtime.
    RaziziTexturePackRuntime::Impl::WorkHook Hook() {
        return [this](Work work) {
            std::unique_lock lock(mutex_);
            // Counted before blocking, so WaitStarted can return while the work is held.
            ++started_[static_cast<int>(work)];
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_[static_cast<int>(work)]; });
        };
    }
    // Work already past the hook is not stopped.
    void Hold(Work work) {
        std::lock_guard lock(mutex_);
        held_[static_cast<int>(work)] = true;
    }
    void Release(Work work) {
        std::lock_guard lock(mutex_);
        held_[static_cast<int>(work)] = false;
        changed_.notify_all();
    }
    // Waits until `count` pieces of this kind have started in all.
    void WaitStarted(Work work, int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_[static_cast<int>(work)] >= count; });
    }
    int Started(Work work) {
        std::lock_guard lock(mutex_);
        return started_[static_cast<int>(work)];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Both arrays are indexed by the value of Work, so a further kind needs larger arrays.
    bool held_[3] = {false, false, false};
    int started_[3] = {0, 0, 0};
};

// An environment with none of the runtime's variables set.
inline RaziziEnvironmentReader NoEnvironment() {
    return [](const char*) -> const char* { return nullptr; };
}

}  // namespace Tavro::Renderer::TexturePackTest
