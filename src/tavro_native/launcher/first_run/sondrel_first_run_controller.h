#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "tavro_native/launcher/first_run/sondrel_first_run_paths.h"
#include "tavro_native/launcher/first_run/sondrel_kit_worker.h"

namespace SondrelFrontend {

// The setup window's state and everything it does apart from drawing: the window feeds it events
// and button presses once per frame, and it runs the preparation kit. Main thread only, apart from
// the kit worker it owns.
class FirstRunController {
public:
    static constexpr std::size_t kRomBufferSize = 8192;

    // Takes the texts of the mode and of the kit file as they are now.
    FirstRunController(FirstRunPaths paths, bool existingGame);
    // Waits for a kit still running.
    ~FirstRunController();

    const FirstRunPaths& Paths() const { return mPaths; }
    bool ExistingGame() const { return mExistingGame; }
    bool KitPresent() const { return mKitPresent; }
    bool Running() const { return mRunning; }
    bool CloseRequested() const { return mCloseRequested; }
    int Result() const { return mResult; }
    const std::string& Heading() const { return mHeading; }
    const std::string& StatusText() const { return mStatusText; }
    const std::string& HintText() const { return mHintText; }

    // The text field edits the buffer in place (zero-terminated UTF-8).
    char* RomBuffer() { return mRomBuffer.data(); }
    std::string RomPath() const { return mRomBuffer.data(); }
    // Replaces the buffer's text, cut to 8,191 bytes.
    void SetRomPath(std::string_view text);

    // The ROM field and "Choose ROM...": the kit is there and nothing runs.
    bool RomControlsEnabled() const { return mKitPresent && !mRunning; }
    // "Prepare game" also needs a ROM path.
    bool PrepareEnabled() const { return RomControlsEnabled() && mRomBuffer[0] != '\0'; }

    // The frame's steps in order: BeginFrame, the events, PollProgress, PollKit, the buttons.
    void BeginFrame() { mCloseRequested = false; }
    void OnQuit();
    void OnFileDropped(std::string_view path);
    // While a kit runs, its latest "message" becomes the status text; read failures are ignored.
    void PollProgress();
    // Takes a finished kit: a zero exit with the launch profile in place closes with result 1; else
    // the window returns to idle with result 0.
    void PollKit();

    // "Prepare game": starts the kit; any failure becomes the status text and the window stays idle.
    void PrepareGame();
    // "Cancel setup": asks the kit to stop; the window waits for it to exit.
    void CancelSetup();
    // The file chooser's answer; an empty path leaves the buffer as it was.
    void RomChosen(const std::filesystem::path& path);
    void ContinueWithExistingGame();
    // "Close": keeps the result (0 unless a preparation has just succeeded).
    void Close();

    // The window is closing: waits for the worker, removes the cancel marker; returns the result.
    int Finish();

private:
    FirstRunPaths mPaths;
    bool mExistingGame = false;
    bool mKitPresent = false;
    bool mRunning = false;
    bool mCloseRequested = false;
    int mResult = 0;
    std::string mHeading;
    std::string mStatusText;
    std::string mHintText;
    std::array<char, kRomBufferSize> mRomBuffer{};
    KitWorker mWorker;
};

}  // namespace SondrelFrontend
