#pragma once

// Scripted input for automated, repeatable runs: frame ranges, each with the buttons, sticks, touch
// point and motion the console sees during it. While a timeline is loaded it replaces host input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tavro_native/input/native_a32_input_frame.h"
#include "tavro_native/input/quarrow_input_frame.h"

namespace TavroNativeGame {

inline constexpr const char* kNativeA32InputTimelineSchema = "tavro.native_game.input_timeline.v1";

class NativeA32InputTimeline {
public:
    struct Segment {
        Quarrow::Input::InputFrame input;
        std::uint32_t start_frame = 0;
        std::uint32_t end_frame_exclusive = 0;
    };

    // An empty path gives a disabled timeline. Throws std::runtime_error naming the timeline; JSON
    // syntax errors propagate as the library's own.
    static NativeA32InputTimeline LoadFile(const std::filesystem::path& path);

    bool Enabled() const { return !source_path_.empty(); }
    std::size_t SegmentCount() const { return segments_.size(); }
    const std::string& SourcePath() const { return source_path_; }
    NativeA32InputTimelineFrameOrigin FrameOrigin() const { return frame_origin_; }
    const std::vector<Segment>& Segments() const { return segments_; }

    // The input of one guest refresh: the covering segment's, else the neutral frame.
    NativeA32InputFrame Sample(std::uint32_t guest_frame, std::uint32_t run_frame) const;

private:
    std::string source_path_;
    std::vector<Segment> segments_;
    NativeA32InputTimelineFrameOrigin frame_origin_ = NativeA32InputTimelineFrameOrigin::Guest;
};

}  // namespace TavroNativeGame
