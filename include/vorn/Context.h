#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace spdlog {
class logger;
namespace details {
class thread_pool;
}
namespace level {
enum level_enum : int;
}
}  // namespace spdlog

namespace Vorn {

class Config;
class ConsoleVariable;
class ResourceManager;
class ControlDeck;
class CrashHandler;
class Window;
class Console;
class Audio;
class FileDropMgr;
class EventSystem;
struct AudioSettings;

// The process-wide owner of the framework's services. Created empty; each service is added by its
// Init operation, which does nothing when the service is already there. Created, set up and torn
// down on the main thread.
class Context {
public:
    static Context* CreateUninitializedInstance(const std::string& name, const std::string& shortName,
                                                const std::string& configFilePath);
    // Creates the instance and runs Init; null (with the failure logged) when a step fails, the
    // services set up so far staying in the instance. An existing instance is returned unchanged.
    static Context* CreateInstance(const std::string& name, const std::string& shortName,
                                   const std::string& configFilePath, const std::vector<std::string>& archivePaths,
                                   const std::unordered_set<uint32_t>& validHashes, uint32_t reservedThreadCount,
                                   AudioSettings audioSettings, std::shared_ptr<Window> window,
                                   std::shared_ptr<ControlDeck> controlDeck);
    static Context* GetRawInstance();
    static void DestroyInstance();

    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Every service in the order logging, configuration, console variables, resource manager (an
    // archive is required), control deck, crash handler, console, window, audio, event system,
    // file-drop manager; stops at the first that fails.
    bool Init(const std::vector<std::string>& archivePaths, const std::unordered_set<uint32_t>& validHashes,
              uint32_t reservedThreadCount, AudioSettings audioSettings, std::shared_ptr<Window> window,
              std::shared_ptr<ControlDeck> controlDeck);

    // The first level has no effect; the second is the logger's level.
    bool InitLogging(spdlog::level::level_enum consoleLevel, spdlog::level::level_enum fileLevel);
    bool InitConfiguration();
    bool InitConsoleVariables();
    // With no paths, mounts the configured main and patches archives. Unless allowEmpty, fails
    // with an error box when no archive could be mounted.
    bool InitResourceManager(const std::vector<std::string>& archivePaths = {},
                             const std::unordered_set<uint32_t>& validHashes = {}, uint32_t reservedThreadCount = 1,
                             bool allowEmpty = false);
    bool InitControlDeck(std::shared_ptr<ControlDeck> controlDeck);
    // Installs the crash report for fatal signals.
    bool InitCrashHandler();
    // The developer-command registry; before the window, whose console panel registers commands.
    bool InitConsole();
    // Stores the window, then runs its Init (which reads the configuration and console variables).
    bool InitWindow(std::shared_ptr<Window> window);
    bool InitAudio(AudioSettings settings);
    bool InitEventSystem();
    bool InitFileDropMgr();

    std::shared_ptr<spdlog::logger> GetLogger() const;
    // The logging thread of the logger; the crash report waits on it so the record is written before
    // the process ends.
    std::shared_ptr<spdlog::details::thread_pool> GetLoggingPool() const;
    std::shared_ptr<Config> GetConfig() const;
    std::shared_ptr<ConsoleVariable> GetConsoleVariables() const;
    std::shared_ptr<ResourceManager> GetResourceManager() const;
    std::shared_ptr<ControlDeck> GetControlDeck() const;
    std::shared_ptr<CrashHandler> GetCrashHandler() const;
    std::shared_ptr<Window> GetWindow() const;
    std::shared_ptr<Console> GetConsole() const;
    std::shared_ptr<Audio> GetAudio() const;
    std::shared_ptr<FileDropMgr> GetFileDropMgr() const;
    std::shared_ptr<EventSystem> GetEventSystem() const;
    std::string GetName() const;
    std::string GetShortName() const;

    // The folder relative paths of the framework's files (configuration, logs, layout) resolve against:
    // the working folder unless a program chose another with SetAppDirectoryPath.
    static std::string GetAppDirectoryPath(std::string appName = "");
    // An empty path goes back to the working folder. Before the context is made.
    static void SetAppDirectoryPath(std::string path);
    static std::string GetPathRelativeToAppDirectory(const std::string& path, std::string appName = "");
    // The running executable's folder, "." when it cannot be told.
    static std::string GetAppBundlePath();
    static std::string GetPathRelativeToAppBundle(const std::string& path);
    // The first existing of the path below the application directory and below the executable's
    // folder; otherwise the path with "./" in front.
    static std::string LocateFileAcrossAppDirs(const std::string& path, std::string appName = "");

private:
    Context(std::string name, std::string shortName, std::string configFilePath);

    static std::unique_ptr<Context> mContext;

    std::shared_ptr<spdlog::logger> mLogger;
    std::shared_ptr<spdlog::details::thread_pool> mLoggingPool;
    std::shared_ptr<Config> mConfig;
    std::shared_ptr<ConsoleVariable> mConsoleVariables;
    std::shared_ptr<ResourceManager> mResourceManager;
    std::shared_ptr<ControlDeck> mControlDeck;
    std::shared_ptr<CrashHandler> mCrashHandler;
    std::shared_ptr<Window> mWindow;
    std::shared_ptr<Console> mConsole;
    std::shared_ptr<Audio> mAudio;
    std::shared_ptr<FileDropMgr> mFileDropMgr;
    std::shared_ptr<EventSystem> mEventSystem;
    std::string mConfigFilePath;
    std::string mMainPath;
    std::string mPatchesPath;
    std::string mName;
    std::string mShortName;
    // The library's default logger before ours, given back at teardown so that log calls made
    // after the context is gone still have a logger.
    std::shared_ptr<spdlog::logger> mPreviousDefaultLogger;
};

}  // namespace Vorn
