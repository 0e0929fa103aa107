/*
 * Drives the setup from a button press to a result. PrepareGame reads the kit file, builds the
 * kit's command line, clears the files left by an earlier attempt and hands the command to the
 * worker. From then on the frame loop polls: PollProgress copies the kit's message into the status
 * text, and PollKit decides how a finished kit ends the window. mRunning ties the steps together,
 * since the input and close handlers do nothing while it is set. Finish must be the last call,
 * because it waits for the worker before it removes the cancel marker.
 */
#include "tavro_native/launcher/first_run/sondrel_first_run_controller.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/executable_path.h"
#include "tavro_native/launcher/first_run/sondrel_first_run_texts.h"
#include "tavro_native/launcher/first_run/sondrel_kit_command.h"
#include "tavro_native/launcher/first_run/sondrel_path_checks.h"

namespace SondrelFrontend {

namespace {

namespace fs = std::filesystem;

using path_checks::IsFile;

// A relative kit path is taken relative to the kit folder.
std::string ResolveKitPath(const nlohmann::json& kit, const char* member, const fs::path& kitFolder) {
    const fs::path path = FromText(kit.at(member).get<std::string>());
    return Text(path.is_absolute() ? path : kitFolder / path);
}

// The error_code overload keeps a missing or locked file from throwing, so Finish still returns
// its result.
void RemoveFile(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
}

}  // namespace

FirstRunController::FirstRunController(FirstRunPaths paths, bool existingGame)
    : mPaths(std::move(paths)), mExistingGame(existingGame) {
    mHeading = existingGame ? FirstRunTexts::kExistingGameHeading : FirstRunTexts::kFirstTimeHeading;
    mKitPresent = IsFile(mPaths.KitFile);
    // A missing kit outranks the mode here, although the heading still follows the mode.
    mStatusText = !mKitPresent     ? FirstRunTexts::kKitMissing
                  : existingGame   ? FirstRunTexts::kExistingGamePrompt
                                   : FirstRunTexts::kFirstTimePrompt;
    mHintText = FirstRunTexts::kBuildToolsHint;
    if (mKitPresent) {
        try {
            const nlohmann::json kit = Read(mPaths.KitFile);
            if (kit.is_object() && kit.contains("windows_tools")) mHintText = FirstRunTexts::kIncludedToolsHint;
        } catch (const std::exception&) {
            // An unreadable kit file keeps the first hint; pressing "Prepare game" reports it.
        }
    }
}

FirstRunController::~FirstRunController() { mWorker.Join(); }

void FirstRunController::SetRomPath(std::string_view text) {
    // One byte stays reserved for the terminator: a text of 9,000 bytes is cut to 8,191, and the
    // zero lands in the last element, index 8,191.
    const std::size_t length = std::min(text.size(), kRomBufferSize - 1);
    std::memcpy(mRomBuffer.data(), text.data(), length);
    mRomBuffer[length] = '\0';
}

void FirstRunController::OnQuit() {
    if (!mRunning) mCloseRequested = true;
}

void FirstRunController::OnFileDropped(std::string_view path) {
    if (!mRunning) SetRomPath(path);
}

void FirstRunController::PollProgress() {
    if (!mRunning) return;
    try {
        const nlohmann::json progress = Read(mPaths.ProgressFile);
        // The kit may be midway through writing it: anything but a message string waits a frame.
        if (progress.is_object()) {
            const auto message = progress.find("message");
            if (message != progress.end() && message->is_string()) mStatusText = message->get<std::string>();
        }
    } catch (const std::exception&) {
    }
}

void FirstRunController::PollKit() {
    if (!mWorker.TakeFinished()) return;
    mWorker.Join();
    // On success mRunning stays true, so the ROM controls remain disabled in the frame still drawn
    // before the loop ends. A zero exit without the launch profile on disk counts as unfinished.
    if (mWorker.ExitCode() == 0 && IsFile(mPaths.LaunchProfile)) {
        mCloseRequested = true;
        mResult = 1;
        return;
    }
    mRunning = false;
    mResult = 0;
    // PollProgress has already run in this frame, so a last message from the kit is kept and the
    // fixed text fills in only for an empty one.
    if (mStatusText.empty()) mStatusText = FirstRunTexts::kDidNotFinish;
}

void FirstRunController::PrepareGame() {
    if (!PrepareEnabled()) return;
    try {
        // The kit file is read again at each press. A missing member, a member that is not a
        // string or a parse error throws into the handler below, before anything has been started.
        const nlohmann::json kit = Read(mPaths.KitFile);
        const std::string python = ResolveKitPath(kit, "python", mPaths.KitFolder);
        const std::string script = ResolveKitPath(kit, "script", mPaths.KitFolder);
        const auto host = tavro_platform::ExecutablePath();
        if (!host) throw std::runtime_error(FirstRunTexts::kCannotLocateApp);
        std::vector<std::string> arguments = BuildKitCommandLine(python, script, mPaths, *host, RomPath());
        fs::create_directories(mPaths.DataRoot);
        // Both files must go before the worker starts, or PollProgress could show an old message
        // and the new kit would find an old cancel marker. Removing an absent file is no error,
        // but a failed removal throws and the kit is not started.
        fs::remove(mPaths.ProgressFile);
        fs::remove(mPaths.CancelMarker);
        mRunning = true;
        mStatusText = FirstRunTexts::kStarting;
        mWorker.Start(std::move(arguments));
    } catch (const std::exception& error) {
        mRunning = false;
        mStatusText = error.what();
    }
}

void FirstRunController::CancelSetup() {
    if (!mRunning) return;
    // A marker that cannot be written is not reported: the kit then simply runs to its end.
    std::ofstream marker(mPaths.CancelMarker, std::ios::binary | std::ios::trunc);
    marker << "cancel";
    mStatusText = FirstRunTexts::kCancelling;
}

void FirstRunController::RomChosen(const fs::path& path) {
    if (!path.empty()) SetRomPath(Text(path));
}

void FirstRunController::ContinueWithExistingGame() {
    if (mRunning) return;
    mCloseRequested = true;
    mResult = 1;
}

void FirstRunController::Close() {
    if (!mRunning) mCloseRequested = true;
}

int FirstRunController::Finish() {
    mWorker.Join();
    RemoveFile(mPaths.CancelMarker);
    return mResult;
}

}  // namespace SondrelFrontend
