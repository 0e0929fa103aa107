/*
 * Builds, hands out and tears down the process's one Context, which owns the logger,
 * configuration, resources, window, audio and other services. CreateInstance stores the object in
 * mContext before Init fills its members step by step, because services such as Audio look the
 * context up while they start. Configuration has to come before the resource manager and audio,
 * which read it. The destructor releases the services, then saves the configuration and closes the
 * log after that. The app directory used by the path functions is kept outside the object, so it
 * can be set before a context exists.
 */
#include "vorn/Context.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <spdlog/async.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include "platform/executable_path.h"
#include "platform/standard_error_echo.h"
#include "vorn/EventSystem.h"
#include "vorn/audio/Audio.h"
#include "vorn/config/Config.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldeck/ControlDeck.h"
#include "vorn/debug/Console.h"
#include "vorn/debug/CrashHandler.h"
#include "vorn/debug/LogFileSink.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn/utils/ErrorBox.h"
#include "vorn/window/FileDropMgr.h"
#include "vorn/window/Window.h"

namespace Vorn {
namespace {

// Counted in records, not bytes. When the queue is full the logging thread waits, since
// InitLogging picks the block policy.
constexpr std::size_t kLogQueueRecords = 8192;
constexpr std::size_t kLogFileBytes = 10 * 1024 * 1024;
// Counts the rotated files kept beside the current one: up to 11 files of 10 MiB each, about 110
// MiB in total.
constexpr std::size_t kLogFiles = 10;

}  // namespace

// The only owner of the context. GetRawInstance hands out a plain pointer that must not be used
// after DestroyInstance.
std::unique_ptr<Context> Context::mContext;

// Stores a context that has its names and configuration path but no service yet. If one exists
// already, it is returned and the arguments are ignored.
Context* Context::CreateUninitializedInstance(const std::string& name, const std::string& shortName,
                                              const std::string& configFilePath) {
    if (mContext) {
        SPDLOG_DEBUG("Trying to create an uninitialized context when it already exists. Returning existing.");
        return mContext.get();
    }
    // The initializer of a static local runs once, so the handler is registered a single time even
    // if the context is destroyed and created again.
    static const bool exitHandlerInstalled = [] {
        // The logging registry must outlive the exit handler, which tears the context down: touching
        // it first makes it destroyed after the handler has run.
        spdlog::default_logger();
        return std::atexit([] { DestroyInstance(); }) == 0;
    }();
    (void)exitHandlerInstalled;
    mContext.reset(new Context(name, shortName, configFilePath));
    return mContext.get();
}

// An existing context is returned as it is: neither Init nor the passed window, control deck or
// settings are applied to it.
Context* Context::CreateInstance(const std::string& name, const std::string& shortName,
                                 const std::string& configFilePath, const std::vector<std::string>& archivePaths,
                                 const std::unordered_set<uint32_t>& validHashes, uint32_t reservedThreadCount,
                                 AudioSettings audioSettings, std::shared_ptr<Window> window,
                                 std::shared_ptr<ControlDeck> controlDeck) {
    if (mContext) {
        SPDLOG_DEBUG("Trying to create a context when it already exists. Returning existing.");
        return mContext.get();
    }
    Context* context = CreateUninitializedInstance(name, shortName, configFilePath);
    // On failure the caller gets null, while the context and the services started so far stay
    // reachable through GetRawInstance until DestroyInstance runs.
    if (!context->Init(archivePaths, validHashes, reservedThreadCount, std::move(audioSettings), std::move(window),
                       std::move(controlDeck))) {
        SPDLOG_ERROR("Failed to initialize");
        return nullptr;
    }
    return context;
}

Context* Context::GetRawInstance() { return mContext.get(); }

void Context::DestroyInstance() {
    // Moving the pointer out empties mContext before the destructor runs at the end of this scope.
    // Code called during the teardown therefore gets null from GetRawInstance instead of a
    // half-destroyed object, and a second call does nothing.
    std::unique_ptr<Context> context = std::move(mContext);
}

Context::Context(std::string name, std::string shortName, std::string configFilePath)
    : mConfigFilePath(std::move(configFilePath)), mName(std::move(name)), mShortName(std::move(shortName)) {}

Context::~Context() {
    SPDLOG_TRACE("destruct context");

    // The window's size and place as the user left them reach the configuration saved below.
    if (mWindow && mConfig) mWindow->SaveWindowToConfig();

    // Each reset gives up only this object's share: a service that a caller still holds through a
    // getter lives on until that copy is gone. The logger is still in place here, so destructors
    // that log, such as Audio's, can do so.
    mAudio.reset();
    mWindow.reset();
    mConsole.reset();
    mCrashHandler.reset();
    mControlDeck.reset();
    mResourceManager.reset();
    mConsoleVariables.reset();
    mEventSystem.reset();

    if (mConfig) mConfig->Save();
    mConfig.reset();

    if (mLogger) {
        mLogger->flush();
        // Has to be read before the drop, which takes the logger out of the registry and can clear
        // the default with it.
        const bool wasDefault = spdlog::default_logger_raw() == mLogger.get();
        spdlog::drop(mLogger->name());
        // Later SPDLOG calls need a default logger again. A default that other code has installed
        // in the meantime is left alone.
        if (wasDefault && mPreviousDefaultLogger) spdlog::set_default_logger(mPreviousDefaultLogger);
    }
    mLogger.reset();
    // The pool's thread writes every queued record before it ends.
    mLoggingPool.reset();
    tavro_platform::SetLogOnStandardError(false);
}

// The && chain stops at the first step that fails, and the services after it stay null. A step
// whose service already exists returns true at once, so one that was run beforehand keeps its
// result. Logging comes first so that the later steps can report their errors.
bool Context::Init(const std::vector<std::string>& archivePaths, const std::unordered_set<uint32_t>& validHashes,
                   uint32_t reservedThreadCount, AudioSettings audioSettings, std::shared_ptr<Window> window,
                   std::shared_ptr<ControlDeck> controlDeck) {
    return InitLogging(spdlog::level::debug, spdlog::level::warn) && InitConfiguration() && InitConsoleVariables() &&
           InitResourceManager(archivePaths, validHashes, reservedThreadCount, false) &&
           InitControlDeck(std::move(controlDeck)) && InitCrashHandler() && InitConsole() &&
           InitWindow(std::move(window)) && InitAudio(std::move(audioSettings)) && InitEventSystem() &&
           InitFileDropMgr();
}

// Builds the logger in two stages: the first chooses where records go and survives a file that
// can't be opened, the second creates the logger, and only its failure makes the step return
// false.
bool Context::InitLogging(spdlog::level::level_enum consoleLevel, spdlog::level::level_enum fileLevel) {
    (void)consoleLevel;
    if (mLogger) return true;
    spdlog::sink_ptr sink;
    std::string pattern = "[%Y-%m-%d %H:%M:%S.%e] [%@] [%l] %v";
    try {
        spdlog::init_thread_pool(kLogQueueRecords, 1);
        const std::string path = GetPathRelativeToAppDirectory("logs/" + mShortName + ".log");
        // Only a regular file is opened: a pipe of that name would hold the start in open() for good.
        std::error_code statusError;
        // The overload with an error code doesn't throw filesystem_error, which the catch below
        // would not handle. A path that doesn't exist yet passes the check, and the sink then
        // creates the file.
        const std::filesystem::file_status status = std::filesystem::status(path, statusError);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            // Thrown as spdlog_ex so that it ends in the same fallback as a failed open.
            throw spdlog::spdlog_ex(path + " is " +
                                    (std::filesystem::is_directory(status) ? "a folder" : "a special file") +
                                    ", not a file");
        }
        // The last argument rotates on opening, so a run starts with an empty file and the
        // previous log moves to a numbered one.
        sink = std::make_shared<LogFileSink>(
            std::make_shared<spdlog::sinks::rotating_file_sink_st>(path, kLogFileBytes, kLogFiles, true));
    } catch (const spdlog::spdlog_ex& e) {
        // Without a log file the run goes on: what it would have logged from warnings up goes to
        // standard error instead.
        std::cerr << "The log file could not be opened, running without one (warnings and errors go here): "
                  << e.what() << std::endl;
        sink = std::make_shared<LogFileSink>(nullptr);
        pattern = kStandardErrorLogPattern;
    }
    try {
        // One worker thread writes the records in the order in which they were queued. The pool is
        // kept as a member because the async logger holds only a weak reference to it.
        mLoggingPool = std::make_shared<spdlog::details::thread_pool>(kLogQueueRecords, 1);
        mLogger = std::make_shared<spdlog::async_logger>(mName, std::move(sink), mLoggingPool,
                                                         spdlog::async_overflow_policy::block);
        // Init passes warn here, so info and debug records are discarded before they reach the
        // queue.
        mLogger->set_level(fileLevel);
        // With the level at warn, each accepted record lies above this threshold and is followed
        // by a flush.
        mLogger->flush_on(spdlog::level::info);
        mLogger->set_pattern(pattern);
        // Taken before the default is replaced, since the destructor puts this logger back.
        mPreviousDefaultLogger = spdlog::default_logger();
        // Throws if a logger of this name is registered already, which leaves the earlier default
        // untouched.
        spdlog::register_logger(mLogger);
        spdlog::set_default_logger(mLogger);
    } catch (const spdlog::spdlog_ex& e) {
        std::cerr << "Log initialization failed: " << e.what() << std::endl;
        mLogger.reset();
        mLoggingPool.reset();
        return false;
    }
    return true;
}

// A notice from reading the file is reported but doesn't stop the start: the step returns true
// either way.
bool Context::InitConfiguration() {
    if (mConfig) return true;
    mConfig = std::make_shared<Config>(GetPathRelativeToAppDirectory(mConfigFilePath));
    if (const std::string notice = mConfig->ReadNotice(); !notice.empty()) {
        tavro_platform::EchoToStandardError(notice);
        SPDLOG_ERROR("{}", notice);
    }
    return true;
}

bool Context::InitConsoleVariables() {
    if (mConsoleVariables) return true;
    mConsoleVariables = std::make_shared<ConsoleVariable>();
    return true;
}

// Mounts archivePaths or, when that list is empty, the two configured paths. With allowEmpty set,
// a manager that loaded nothing is accepted as well.
bool Context::InitResourceManager(const std::vector<std::string>& archivePaths,
                                  const std::unordered_set<uint32_t>& validHashes, uint32_t reservedThreadCount,
                                  bool allowEmpty) {
    if (mResourceManager) return true;
    // Both members are filled even when archivePaths takes their place below. Without a
    // configuration the defaults are the app directory and its "mods" folder.
    mMainPath = mConfig ? mConfig->GetString("Game.Main Archive", GetAppDirectoryPath()) : GetAppDirectoryPath();
    mPatchesPath = mConfig ? mConfig->GetString("Game.Patches Archive", GetAppDirectoryPath() + "/mods")
                           : GetAppDirectoryPath() + "/mods";
    // Stored before Init: archives reach the archive manager through the context while mounting.
    mResourceManager = std::make_shared<ResourceManager>();
    mResourceManager->Init(archivePaths.empty() ? std::vector<std::string>{mMainPath, mPatchesPath} : archivePaths,
                           validHashes, static_cast<int32_t>(reservedThreadCount));
    if (!allowEmpty && !mResourceManager->IsLoaded()) {
        ShowErrorBox("VKA file not found", "Main VKA file not found. Please generate one");
        SPDLOG_ERROR("Main VKA file not found!");
        return false;
    }
    return true;
}

// The deck is built by the caller and can't be replaced by a default, so null ends the start.
bool Context::InitControlDeck(std::shared_ptr<ControlDeck> controlDeck) {
    if (mControlDeck) return true;
    mControlDeck = std::move(controlDeck);
    if (!mControlDeck) {
        SPDLOG_ERROR("Failed to initialize control deck");
        return false;
    }
    return true;
}

bool Context::InitCrashHandler() {
    if (mCrashHandler) return true;
    try {
        // Only a runtime_error counts as a failed step; other exceptions pass through to the
        // caller of Init.
        mCrashHandler = std::make_shared<CrashHandler>();
    } catch (const std::runtime_error& e) {
        SPDLOG_ERROR("{}", e.what());
        SPDLOG_ERROR("Failed to initialize crash handler");
        return false;
    }
    return true;
}

bool Context::InitConsole() {
    if (mConsole) return true;
    mConsole = std::make_shared<Console>();
    mConsole->Init();
    return true;
}

// The window comes from the caller and must not be null. It is stored before its Init, so
// GetWindow already returns it while it starts.
bool Context::InitWindow(std::shared_ptr<Window> window) {
    if (mWindow) return true;
    mWindow = std::move(window);
    if (!mWindow) {
        SPDLOG_ERROR("Failed to initialize window");
        return false;
    }
    mWindow->Init();
    return true;
}

// Needs the configuration step first, as Audio::Init fetches the configuration from the context.
// The result of that call is not passed on, so a run without sound still starts.
bool Context::InitAudio(AudioSettings settings) {
    if (mAudio) return true;
    mAudio = std::make_shared<Audio>(settings);
    // The service stays installed whether or not its output started.
    mAudio->Init();
    return true;
}

bool Context::InitEventSystem() {
    if (mEventSystem) return true;
    mEventSystem = std::make_shared<EventSystem>();
    return true;
}

bool Context::InitFileDropMgr() {
    if (mFileDropMgr) return true;
    mFileDropMgr = std::make_shared<FileDropMgr>();
    return true;
}

// This getter and those for the other services return a shared pointer that is null until the
// matching Init step has run. A caller that keeps the copy delays the destruction of the service
// beyond that of the context.
std::shared_ptr<spdlog::logger> Context::GetLogger() const { return mLogger; }
std::shared_ptr<spdlog::details::thread_pool> Context::GetLoggingPool() const { return mLoggingPool; }
std::shared_ptr<Config> Context::GetConfig() const { return mConfig; }
std::shared_ptr<ConsoleVariable> Context::GetConsoleVariables() const { return mConsoleVariables; }
std::shared_ptr<ResourceManager> Context::GetResourceManager() const { return mResourceManager; }
std::shared_ptr<ControlDeck> Context::GetControlDeck() const { return mControlDeck; }
std::shared_ptr<CrashHandler> Context::GetCrashHandler() const { return mCrashHandler; }
std::shared_ptr<Window> Context::GetWindow() const { return mWindow; }
std::shared_ptr<Console> Context::GetConsole() const { return mConsole; }
std::shared_ptr<Audio> Context::GetAudio() const { return mAudio; }
std::shared_ptr<FileDropMgr> Context::GetFileDropMgr() const { return mFileDropMgr; }
std::shared_ptr<EventSystem> Context::GetEventSystem() const { return mEventSystem; }
std::string Context::GetName() const { return mName; }
std::string Context::GetShortName() const { return mShortName; }

namespace {

// A function-local static is built on first use, so the folder can be read or set from other
// static initializers too.
std::string& AppDirectory() {
    static std::string folder = ".";
    return folder;
}

}  // namespace

std::string Context::GetAppDirectoryPath(std::string appName) {
    (void)appName;
    return AppDirectory();
}

// Call this before Init: the log, configuration and default archive paths are worked out once from
// the folder set at that time. An empty path means the working directory.
void Context::SetAppDirectoryPath(std::string path) { AppDirectory() = path.empty() ? "." : std::move(path); }

// An absolute path ignores the folder. Normalizing works on the text alone and follows no links:
// with the folder "/data/app", "../x.cfg" becomes "/data/x.cfg", and with ".", "logs/a.log" stays
// "logs/a.log".
std::string Context::GetPathRelativeToAppDirectory(const std::string& path, std::string appName) {
    const std::filesystem::path given(path);
    if (given.is_absolute()) return given.lexically_normal().string();
    return (std::filesystem::path(GetAppDirectoryPath(std::move(appName))) / given).lexically_normal().string();
}

// Gives the folder of the running executable, or the working directory if that can't be
// determined.
std::string Context::GetAppBundlePath() {
    const std::optional<std::filesystem::path> executable = tavro_platform::ExecutablePath();
    if (!executable || !executable->has_parent_path()) return ".";
    return executable->parent_path().string();
}

// Joins the text as it is, with no normalizing and no special case for an absolute path.
std::string Context::GetPathRelativeToAppBundle(const std::string& path) { return GetAppBundlePath() + "/" + path; }

// The app directory wins over the executable's folder when both hold the path. If neither does,
// the result is a path under the working directory that may not exist, so the caller still has to
// check it.
std::string Context::LocateFileAcrossAppDirs(const std::string& path, std::string appName) {
    for (const std::string& candidate : {GetPathRelativeToAppDirectory(path, std::move(appName)),
                                         GetPathRelativeToAppBundle(path)}) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(candidate, error);
        // Any kind of entry counts, a folder included. A candidate whose state can't be read is
        // passed over.
        if (!error && status.type() != std::filesystem::file_type::not_found) return candidate;
    }
    return "./" + path;
}

}  // namespace Vorn
