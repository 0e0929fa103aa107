// Host state document: the HID section (shared memory, events, sampling schedule, enable counts and
// the sampling profile). Accelerometer and gyroscope members came later: absent ones read as zero.

#include <nlohmann/json.hpp>

#include "tavro_native/host/state/host_state_document.h"

namespace TavroNativeGame {

using nlohmann::json;

namespace {

// Saves and restores HID sampling so that it can go on from the same ticks and buffer indexes. The
// write side puts the shared memory and events down as object references, the schedule as
// top-level values and the sampling profile as one nested record built by ProfileRecord. ReadHid
// goes the other way, with ReadProfile and ReadAxes taking the nested record apart. Most
// accelerometer and gyroscope values have a fallback, while the pad values must be present.
constexpr std::size_t kHidEventCount = 5;

// The keys here are matched by name in ReadProfile, so a key renamed on one side alone breaks
// reading, or silently falls back to zero where the reader has a default.
json ProfileRecord(const NativeA32CtrHidRuntimeProfile& profile) {
    return {{"shared_memory_mapped", profile.shared_memory_mapped},
            {"samples_written", profile.samples_written},
            {"accelerometer_samples_written", profile.accelerometer_samples_written},
            {"gyroscope_samples_written", profile.gyroscope_samples_written},
            {"event_batches_signaled", profile.event_batches_signaled},
            {"last_sample_tick", profile.last_sample_tick},
            {"last_buttons", profile.last_buttons},
            {"last_additions", profile.last_additions},
            {"last_removals", profile.last_removals},
            {"last_circle_pad_x", profile.last_circle_pad_x},
            {"last_circle_pad_y", profile.last_circle_pad_y},
            {"last_accelerometer", profile.last_accelerometer},
            {"last_gyroscope", profile.last_gyroscope},
            {"next_pad_index", profile.next_pad_index},
            {"next_accelerometer_index", profile.next_accelerometer_index},
            {"next_gyroscope_index", profile.next_gyroscope_index}};
}

// Returns early on an absent key, which leaves the axes with the values the caller passed in. A
// key that is present must hold usable values, so a damaged entry is not treated like a missing
// one.
void ReadAxes(const json& record, const char* key, std::array<std::int16_t, 3>& axes) {
    if (!record.contains(key)) {
        return;
    }
    const json& values = HostArrayAtLeast(record, key, axes.size());
    // The loop takes the first three values, so with an array of four the last one is ignored.
    for (std::size_t i = 0; i < axes.size(); ++i) {
        axes[i] = ReadHostSigned<std::int16_t>(values[i], key);
    }
}

// Builds the profile from its own record. Its next_pad_index is separate from the document's
// next_hid_pad_index, and neither is derived from the other.
NativeA32CtrHidRuntimeProfile ReadProfile(const json& record) {
    NativeA32CtrHidRuntimeProfile profile;
    profile.shared_memory_mapped = HostBool(record, "shared_memory_mapped");
    profile.samples_written = HostUnsigned<std::uint64_t>(record, "samples_written");
    // The zero fallback covers a record without this key, whereas samples_written above has no
    // fallback and is required.
    profile.accelerometer_samples_written = HostUnsignedOr<std::uint64_t>(record, "accelerometer_samples_written", 0);
    profile.gyroscope_samples_written = HostUnsignedOr<std::uint64_t>(record, "gyroscope_samples_written", 0);
    profile.event_batches_signaled = HostUnsigned<std::uint64_t>(record, "event_batches_signaled");
    profile.last_sample_tick = HostUnsigned<std::uint64_t>(record, "last_sample_tick");
    profile.last_buttons = HostUnsigned<std::uint32_t>(record, "last_buttons");
    profile.last_additions = HostUnsigned<std::uint32_t>(record, "last_additions");
    profile.last_removals = HostUnsigned<std::uint32_t>(record, "last_removals");
    // Circle pad positions are signed, so a value such as -20 has to come back as negative.
    profile.last_circle_pad_x = HostSigned<std::int16_t>(record, "last_circle_pad_x");
    profile.last_circle_pad_y = HostSigned<std::int16_t>(record, "last_circle_pad_y");
    ReadAxes(record, "last_accelerometer", profile.last_accelerometer);
    ReadAxes(record, "last_gyroscope", profile.last_gyroscope);
    profile.next_pad_index = HostUnsigned<std::uint32_t>(record, "next_pad_index");
    profile.next_accelerometer_index = HostUnsignedOr<std::uint32_t>(record, "next_accelerometer_index", 0);
    profile.next_gyroscope_index = HostUnsignedOr<std::uint32_t>(record, "next_gyroscope_index", 0);
    return profile;
}

}  // namespace

void HostStateDocument::WriteHid(const Services& services, const CapturedKernelObjects& objects, json& document) {
    const auto& hid = services.hid_;
    document["hid_shared_memory"] = objects.Reference(hid.hid_shared_memory);
    json events = json::array();
    // The events are written in array order without names, so their order is part of the format.
    // Moving an event in hid_events would attach stored references to the wrong event on reading.
    for (const std::shared_ptr<HostKernelObject>& event : hid.hid_events) {
        events.push_back(objects.Reference(event));
    }
    document["hid_events"] = std::move(events);
    document["hid_runtime_profile"] = ProfileRecord(hid.hid_runtime_profile);
    document["next_hid_pad_tick"] = hid.next_hid_pad_tick;
    document["next_hid_accelerometer_tick"] = hid.next_hid_accelerometer_tick;
    document["next_hid_gyroscope_tick"] = hid.next_hid_gyroscope_tick;
    document["next_hid_pad_index"] = hid.next_hid_pad_index;
    document["next_hid_touch_index"] = hid.next_hid_touch_index;
    document["next_hid_accelerometer_index"] = hid.next_hid_accelerometer_index;
    document["next_hid_gyroscope_index"] = hid.next_hid_gyroscope_index;
    document["hid_schedule_initialized"] = hid.hid_schedule_initialized;
    document["hid_accelerometer_schedule_initialized"] = hid.hid_accelerometer_schedule_initialized;
    document["hid_gyroscope_schedule_initialized"] = hid.hid_gyroscope_schedule_initialized;
    document["hid_accelerometer_enable_count"] = hid.hid_accelerometer_enable_count;
    document["hid_gyroscope_enable_count"] = hid.hid_gyroscope_enable_count;
}

// Needs the restored object table, because the shared memory and the events are resolved through
// it before the plain values are read.
void HostStateDocument::ReadHid(const json& document, Services& fresh, const RestoredKernelObjects& objects) {
    auto& hid = fresh.hid_;
    hid.hid_shared_memory = objects.Resolve(document.at("hid_shared_memory"));
    // Exactly five entries are expected, which keeps the index in the loop below within the JSON
    // array.
    const json& events = HostArrayOfSize(document, "hid_events", kHidEventCount, "HID event count is invalid");
    for (std::size_t i = 0; i < kHidEventCount; ++i) {
        hid.hid_events[i] = objects.Resolve(events[i]);
    }
    hid.hid_runtime_profile = ReadProfile(document.at("hid_runtime_profile"));
    hid.next_hid_pad_tick = HostUnsigned<std::uint64_t>(document, "next_hid_pad_tick");
    // For a document without motion-sensor keys, the tick and index fall back to 0 and the
    // matching schedule flag to false, so a zero tick is never paired with a schedule marked as
    // initialized by default.
    hid.next_hid_accelerometer_tick = HostUnsignedOr<std::uint64_t>(document, "next_hid_accelerometer_tick", 0);
    hid.next_hid_gyroscope_tick = HostUnsignedOr<std::uint64_t>(document, "next_hid_gyroscope_tick", 0);
    hid.next_hid_pad_index = HostUnsigned<std::uint32_t>(document, "next_hid_pad_index");
    hid.next_hid_touch_index = HostUnsigned<std::uint32_t>(document, "next_hid_touch_index");
    hid.next_hid_accelerometer_index = HostUnsignedOr<std::uint32_t>(document, "next_hid_accelerometer_index", 0);
    hid.next_hid_gyroscope_index = HostUnsignedOr<std::uint32_t>(document, "next_hid_gyroscope_index", 0);
    hid.hid_schedule_initialized = HostBool(document, "hid_schedule_initialized");
    hid.hid_accelerometer_schedule_initialized =
        HostBoolOr(document, "hid_accelerometer_schedule_initialized", false);
    hid.hid_gyroscope_schedule_initialized = HostBoolOr(document, "hid_gyroscope_schedule_initialized", false);
    // Unlike the motion-sensor ticks, indexes and flags, both enable counts are read without a
    // fallback, so a document has to contain them.
    hid.hid_accelerometer_enable_count = HostUnsigned<std::uint32_t>(document, "hid_accelerometer_enable_count");
    hid.hid_gyroscope_enable_count = HostUnsigned<std::uint32_t>(document, "hid_gyroscope_enable_count");
}

}  // namespace TavroNativeGame
