/*
 * Exercises the object that holds the live control configuration, through previews, saves,
 * reloads, motion calibration, binding capture and two competing threads. A record goes in through
 * the constructor, Preview, Apply, Reload or a finished calibration, and comes out through
 * Snapshot with a revision number that shows whether something was adopted. Device lists and
 * motion readings are pushed in by the test, so a calibration advances only when ObserveMotion is
 * called after BeginMotionCalibration. The file on disk is read back independently with Load and
 * compared with the snapshot.
 */
#include "tavro_native/input/native_control_config_runtime.h"

#include "tavro_native/input/native_control_mapping.h"

#include <fstream>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/input/quarrow_host_button_source.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace In = Quarrow::Input;
namespace fs = std::filesystem;
using In::DeviceDescriptor;
using In::MotionObservation;
using In::MotionSource;

// An empty serial is the default, so a device can be told apart by guid alone. Both sensors are
// reported present, which leaves the selected flag and the identity as the things a test varies.
DeviceDescriptor RuntimeDevice(std::int32_t index, std::string guid, bool selected, std::string serial = {}) {
    DeviceDescriptor device;
    device.index = index;
    device.guid = std::move(guid);
    device.name = "Pad " + std::to_string(index);
    device.serial = std::move(serial);
    device.selected = selected;
    device.has_gyroscope = true;
    device.has_accelerometer = true;
    return device;
}

// Readings differ only in timestamp, which makes the controller look perfectly still. The
// components are exact binary fractions, so tests may compare calibration results with plain
// equality. With gyroscope false the rates are still filled in but marked invalid, which shows
// whether the flag is respected.
MotionObservation RuntimeStill(std::uint64_t timestamp, bool gyroscope = true) {
    MotionObservation reading;
    reading.gyroscope = {0.5f, -0.25f, 1.0f};
    reading.accelerometer = {0.0f, -0.5f, -0.75f};
    reading.gyroscope_valid = gyroscope;
    reading.accelerometer_valid = true;
    reading.gyroscope_timestamp = timestamp;
    reading.accelerometer_timestamp = timestamp;
    return reading;
}

// Binary mode keeps the bytes as stored, so two calls can prove that a file was not rewritten. A
// file that cannot be opened yields an empty string instead of a failure.
std::string ReadRuntimeConfig(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Uses EXPECT because a function returning a value cannot use ASSERT. After a failed load the
// caller still gets a record, and the error text is in the test output.
NativeControlConfig Load(const fs::path& path) {
    NativeControlConfig loaded;
    std::string error;
    EXPECT_TRUE(LoadNativeControlConfig(path, &loaded, &error)) << error;
    return loaded;
}

TEST(NativeControlConfigRuntime, PreviewApplyAndReload) {
    NativeControlConfig motion = NativeControlDefaults();
    motion.free_camera_source = MotionSource::ControllerMotion;
    NativeControlConfigRuntime memory("", motion);
    // The constructor does not keep the motion source it was given: ControllerMotion for the free
    // camera comes back as RightStick.
    EXPECT_EQ(memory.Snapshot().config.free_camera_source, MotionSource::RightStick);
    EXPECT_EQ(memory.Snapshot().revision, 1u);
    EXPECT_FALSE(memory.Persistent());

    std::string error;
    NativeControlConfig gyro = memory.Snapshot().config;
    gyro.free_camera_source = MotionSource::ControllerGyroscope;
    EXPECT_TRUE(memory.Preview(gyro, &error));
    // An accepted preview need not raise the revision. The gyroscope source is folded back to
    // RightStick like the one above, so the result equals the record already held.
    EXPECT_EQ(memory.Snapshot().revision, 1u);

    NativeControlConfig wide = gyro;
    wide.look_dead_zone_percent = 96;
    EXPECT_FALSE(memory.Preview(wide, &error));
    EXPECT_EQ(error, "native control dead zones must be in [0, 95]");
    // A refused preview must leave the held record alone, so the revision stays at 1 until the
    // corrected value 40 is previewed.
    EXPECT_EQ(memory.Snapshot().revision, 1u);

    wide.look_dead_zone_percent = 40;
    EXPECT_TRUE(memory.Preview(wide, &error));
    EXPECT_EQ(memory.Snapshot().revision, 2u);
    EXPECT_EQ(memory.Snapshot().config.look_dead_zone_percent, 40u);

    // With an empty path the three calls that need the file refuse with one shared message.
    // Preview works without a path, so the revision remains the 2 it reached above.
    EXPECT_FALSE(memory.Apply(NativeControlDefaults(), &error));
    EXPECT_EQ(error, "no native control config path is selected");
    EXPECT_FALSE(memory.Reload(&error));
    EXPECT_EQ(error, "no native control config path is selected");
    EXPECT_FALSE(memory.ResetMotionCalibration(&error));
    EXPECT_EQ(error, "no native control config path is selected");
    EXPECT_EQ(memory.Snapshot().revision, 2u);

    tavro_test::TempDir dir;
    // The test does not create the "controls" folder, so Apply has to make the parent before it
    // can write.
    const fs::path path = dir.Path() / "controls" / "tavro_controls.json";
    NativeControlConfigRuntime file(path, NativeControlDefaults());
    EXPECT_TRUE(file.Persistent());
    EXPECT_EQ(file.Path(), path);
    ASSERT_TRUE(file.Apply(wide, &error)) << error;
    // Compared with the snapshot and not with wide, because wide still asks for
    // ControllerGyroscope as the free camera source while the adopted record does not.
    EXPECT_EQ(Load(path), file.Snapshot().config);
    EXPECT_EQ(file.Snapshot().revision, 2u);
    ASSERT_TRUE(file.Reload(&error)) << error;
    // Reload raises the revision even though the file holds the same record that was just applied,
    // unlike a preview that changes nothing.
    EXPECT_EQ(file.Snapshot().revision, 3u);

    // A serial that is not UTF-8 cannot be written: refused with a message, nothing thrown or adopted.
    NativeControlConfig foreign = wide;
    foreign.controller_serial = "\xff\xfe";
    const std::string before = ReadRuntimeConfig(path);
    EXPECT_FALSE(file.Apply(foreign, &error));
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(error.rfind("cannot serialise native control config: ", 0), 0u) << error;
    EXPECT_EQ(file.Snapshot().revision, 3u);
    EXPECT_EQ(ReadRuntimeConfig(path), before);

    // A failed save leaves config and revision.
    NativeControlConfigRuntime blocked(dir.Path(), NativeControlDefaults());
    EXPECT_FALSE(blocked.Apply(wide, &error));
    EXPECT_EQ(blocked.Snapshot().config, NativeControlDefaults());
    EXPECT_EQ(blocked.Snapshot().revision, 1u);
}

TEST(NativeControlConfigRuntime, DevicesAreSortedAndAChangeOfSelectionCancelsCalibration) {
    NativeControlConfigRuntime runtime("", NativeControlDefaults());
    // Given out of order, 3, -1, 1, so the ascending order checked below must come from the
    // runtime.
    runtime.ObserveDevices({RuntimeDevice(3, "c", false), RuntimeDevice(-1, "a", false), RuntimeDevice(1, "b", true)});
    const auto devices = runtime.DevicesSnapshot();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].index, -1);
    EXPECT_EQ(devices[1].index, 1);
    EXPECT_EQ(devices[2].index, 3);

    runtime.BeginMotionCalibration();
    runtime.ObserveMotion(RuntimeStill(1));
    // The same selected index in a new list keeps it running.
    runtime.ObserveDevices({RuntimeDevice(1, "b", true)});
    EXPECT_TRUE(runtime.CalibrationStatus().active);
    // Device 1 is gone and device 3 is not selected, so no selected controller remains. The
    // calibration stops but keeps its count of one reading for display.
    runtime.ObserveDevices({RuntimeDevice(3, "c", false)});
    const NativeMotionCalibrationStatus status = runtime.CalibrationStatus();
    EXPECT_FALSE(status.active);
    EXPECT_FALSE(status.completed);
    EXPECT_EQ(status.samples_collected, 1u);
    EXPECT_EQ(status.message, "Calibration cancelled: selected controller changed or disconnected");

    // Cancelling when nothing is running must not overwrite the message that tells why the last
    // run ended. The next Begin clears both message and count.
    runtime.CancelMotionCalibration();
    EXPECT_EQ(runtime.CalibrationStatus().message, status.message);
    runtime.BeginMotionCalibration();
    EXPECT_EQ(runtime.CalibrationStatus().samples_collected, 0u);
    EXPECT_TRUE(runtime.CalibrationStatus().message.empty());
}

TEST(NativeControlConfigRuntime, SixtyStillReadingsCompleteACalibrationOfTheSelectedController) {
    tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "tavro_controls.json";
    NativeControlConfigRuntime runtime(path, NativeControlDefaults());
    // Before the first reading both sensors are marked invalid, yet the accelerometer already
    // holds a neutral -1 on its second axis.
    const MotionObservation before = runtime.MotionStatus();
    EXPECT_FALSE(before.gyroscope_valid || before.accelerometer_valid);
    EXPECT_EQ(before.accelerometer[1], -1.0f);

    runtime.ObserveDevices({RuntimeDevice(0, "G", true, "s1"), RuntimeDevice(1, "H", false)});
    runtime.BeginMotionCalibration();
    // One reading short of the required sixty: the run is still active and nothing has been
    // written to disk.
    for (std::uint64_t t = 1; t <= 59; ++t) runtime.ObserveMotion(RuntimeStill(t));
    EXPECT_TRUE(runtime.CalibrationStatus().active);
    EXPECT_EQ(runtime.CalibrationStatus().samples_collected, 59u);
    EXPECT_FALSE(fs::exists(path));
    // The sixtieth reading finishes the run inside this call: the result is adopted as revision 2,
    // tied to the selected controller and saved, with no separate Apply.
    runtime.ObserveMotion(RuntimeStill(60));

    const NativeMotionCalibrationStatus status = runtime.CalibrationStatus();
    EXPECT_FALSE(status.active);
    EXPECT_TRUE(status.completed);
    EXPECT_EQ(status.samples_collected, 60u);
    const NativeControlConfigSnapshot snapshot = runtime.Snapshot();
    EXPECT_EQ(snapshot.revision, 2u);
    // Exact equality is fair here: a mean over sixty equal readings loses nothing, for example 60
    // * 0.5 = 30 and 30 / 60 = 0.5.
    EXPECT_EQ(snapshot.config.gyroscope_bias_dps, (std::array<float, 3>{0.5f, -0.25f, 1.0f}));
    EXPECT_EQ(snapshot.config.accelerometer_neutral, (std::array<float, 3>{0.0f, -0.5f, -0.75f}));
    EXPECT_EQ(snapshot.config.calibration_controller_guid, "G");
    EXPECT_EQ(snapshot.config.calibration_controller_serial, "s1");
    EXPECT_EQ(Load(path), snapshot.config);
    EXPECT_EQ(runtime.MotionStatus().gyroscope_timestamp, 60u);

    // Only the calibrated controller gets the bias.
    const DeviceDescriptor same = RuntimeDevice(0, "G", true, "s1");
    const DeviceDescriptor other = RuntimeDevice(1, "H", true);
    EXPECT_EQ(ControlsForDevice(snapshot.config, &same), snapshot.config);
    // The cast gives both list elements the same pointer type, without which the loop's list could
    // not be deduced. A different controller and no controller must both get neutral calibration
    // values, while the stored identity stays in the record.
    for (const DeviceDescriptor* selected : {&other, static_cast<const DeviceDescriptor*>(nullptr)}) {
        const NativeControlConfig used = ControlsForDevice(snapshot.config, selected);
        EXPECT_EQ(used.gyroscope_bias_dps, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(used.accelerometer_neutral, (std::array<float, 3>{0.0f, -1.0f, 0.0f}));
        EXPECT_EQ(used.calibration_controller_guid, "G");
    }
    // With no guid or serial recorded, the calibration belongs to no particular controller and is
    // used even when none is selected.
    NativeControlConfig untied = snapshot.config;
    untied.calibration_controller_guid.clear();
    untied.calibration_controller_serial.clear();
    EXPECT_EQ(ControlsForDevice(untied, nullptr), untied);

    std::string error;
    // Reset clears the values, the controller identity and the progress, and writes the result to
    // the file as well, as the two loads below confirm.
    ASSERT_TRUE(runtime.ResetMotionCalibration(&error)) << error;
    const NativeMotionCalibrationStatus reset = runtime.CalibrationStatus();
    EXPECT_FALSE(reset.active || reset.completed);
    EXPECT_EQ(reset.samples_collected, 0u);
    EXPECT_EQ(reset.samples_required, 60u);
    EXPECT_EQ(Load(path).gyroscope_bias_dps, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Load(path).calibration_controller_guid.empty());
}

TEST(NativeControlConfigRuntime, CalibrationWithOnlyTheAccelerometerAndAFailedSave) {
    tavro_test::TempDir dir;
    // The target is a folder: the save fails, the calibration stays live.
    fs::create_directories(dir.Path() / "taken.json" / "x");
    NativeControlConfigRuntime runtime(dir.Path() / "taken.json", NativeControlDefaults());
    runtime.BeginMotionCalibration();
    for (std::uint64_t t = 1; t <= 60; ++t) runtime.ObserveMotion(RuntimeStill(t, /*gyroscope=*/false));
    const NativeMotionCalibrationStatus status = runtime.CalibrationStatus();
    EXPECT_TRUE(status.completed);
    // The last words are the POSIX system's text for replacing a directory with a file, so this
    // expectation depends on the platform.
    EXPECT_EQ(status.message, "Calibration is active in memory but could not be saved: could not atomically replace "
                              "native control config " + (dir.Path() / "taken.json").string() + ": Is a directory");
    const NativeControlConfig config = runtime.Snapshot().config;
    EXPECT_EQ(config.gyroscope_bias_dps, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    // Unlike a failed Apply, a failed save after calibration keeps the new record in memory. The
    // bias stays zero because no gyroscope reading was valid, and the guid is empty because no
    // device was observed.
    EXPECT_EQ(config.accelerometer_neutral, (std::array<float, 3>{0.0f, -0.5f, -0.75f}));
    EXPECT_TRUE(config.calibration_controller_guid.empty());
}

// Reports exactly one key as held, the one in key, so a test simulates a press by changing that
// field between two observations.
struct Held : In::HostButtonSource {
    In::KeyboardKey key{0};
    bool IsKeyboardKeyHeld(In::KeyboardKey k) const override { return k == key; }
    bool IsMouseButtonHeld(In::MouseButton) const override { return false; }
    bool IsGamepadButtonHeld(In::GamepadButton) const override { return false; }
};

TEST(NativeControlConfigRuntime, BindingCaptureRunsUnderTheRuntime) {
    NativeControlConfigRuntime runtime("", NativeControlDefaults());
    EXPECT_EQ(runtime.BindingCaptureStatus().state, In::HostBindingCaptureState::Idle);
    runtime.BeginBindingCapture(In::BindingDevice::Keyboard);
    Held held;
    // This first look sees key 32 up, so the next one sees it newly pressed and captures it.
    runtime.ObserveBindingCapture(held, false);
    held.key = In::KeyboardKey{32};
    runtime.ObserveBindingCapture(held, false);
    EXPECT_EQ(runtime.BindingCaptureStatus().state, In::HostBindingCaptureState::Captured);
    EXPECT_EQ(runtime.BindingCaptureStatus().captured.keyboard_primary, In::KeyboardKey{32});
    // Cancelling also replaces a finished capture: the state moves from Captured to Cancelled.
    runtime.CancelBindingCapture();
    EXPECT_EQ(runtime.BindingCaptureStatus().state, In::HostBindingCaptureState::Cancelled);
}

// Saves race with previews, motion and snapshots; the file must end as the last adopted record.
TEST(NativeControlConfigRuntime, ConcurrentSavesLeaveTheLastAdoptedRecordOnDisk) {
    tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "tavro_controls.json";
    NativeControlConfigRuntime runtime(path, NativeControlDefaults());
    runtime.ObserveDevices({RuntimeDevice(0, "G", true)});
    // The two bases keep the threads' values apart and valid: base 1 gives dead zones 1 to 30,
    // base 40 gives 40 to 69, all below the limit of 95. Timestamps do not overlap either, 1001 to
    // 1320 against 40001 to 40320.
    const auto work = [&](std::uint32_t base) {
        std::uint64_t timestamp = base * 1000;
        for (std::uint32_t i = 0; i < 40; ++i) {
            NativeControlConfig config = runtime.Snapshot().config;
            config.movement_dead_zone_percent = base + i % 20;
            runtime.Preview(config, nullptr);
            config.look_dead_zone_percent = base + i % 30;
            // A thread restarts calibration every ten passes and feeds 80 readings in between,
            // more than the 60 needed, so calibrations can finish and save while the other thread
            // is in Apply.
            if (i % 10 == 0) runtime.BeginMotionCalibration();
            for (int k = 0; k < 8; ++k) runtime.ObserveMotion(RuntimeStill(++timestamp));
            EXPECT_TRUE(runtime.Apply(config, nullptr));
            (void)runtime.Snapshot();
        }
    };
    std::thread first(work, 1);
    std::thread second(work, 40);
    first.join();
    second.join();
    // Read only after both joins, when no save can still be running. If saves could reach the disk
    // in another order than their adoption, the file would hold an older record here.
    EXPECT_EQ(Load(path), runtime.Snapshot().config);
    EXPECT_TRUE(tavro_test::TemporariesBeside(dir.Path() / "tavro_controls.json").empty());
}

}  // namespace
}  // namespace TavroNativeGame
