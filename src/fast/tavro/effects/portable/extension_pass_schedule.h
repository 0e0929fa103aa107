#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "fast/tavro/effects/portable/extension_stage.h"

// Where in the guest frame an extension pass may run: its plan, the anchor the frame has reached, and
// the authorisation that results, which the pass checks once more before it executes.
namespace Fast::Renderer {

// 0 for an empty name, else FNV-1a-64 over the name's bytes from the basis 0x14650fb0739d0383.
std::uint64_t StableExtensionPassId(std::string_view name);

// The render target an anchor belongs to; digest is never 0 in a valid identity.
struct ExtensionSurfaceIdentity {
    std::uint64_t space = 0;
    std::uint64_t key = 0;
    std::uint64_t digest = 0;

    bool operator==(const ExtensionSurfaceIdentity&) const = default;
};

// One anchor of the current frame.
struct ExtensionScheduleBoundary {
    std::uint64_t sequence_id = 0;  // 0 is invalid
    ExtensionSurfaceIdentity surface;
    ExtensionStage stage = ExtensionStage::TargetBegin;
    bool target_end = false;
    std::uint64_t draw_ordinal = 0;  // the draw the anchor stands before; 0 exactly at the target end
    bool reached = false;

    bool StructurallyValid() const;
};

struct ExtensionPassAuthorization {
    std::uint64_t pass_id = 0;
    std::uint64_t sequence_id = 0;
    ExtensionSurfaceIdentity surface;
    ExtensionStage stage = ExtensionStage::TargetBegin;
    bool target_end = false;
    std::uint64_t draw_ordinal = 0;

    bool Valid() const;
    bool Matches(std::uint64_t pass_id, ExtensionStage stage, const ExtensionSurfaceIdentity& surface) const;
};

enum class ExtensionScheduleStatus : std::uint8_t {
    Authorized = 0,
    InvalidPlan = 1,
    InvalidBoundary = 2,
    StageMismatch = 3,
    NotReached = 4,
};

struct ExtensionScheduleResolution {
    ExtensionScheduleStatus status = ExtensionScheduleStatus::InvalidPlan;
    ExtensionPassAuthorization authorization;  // all zero unless Authorized
};

class ExtensionPassSchedulePlan;

// All zero (not valid) for a stage above 10, a zero id, or a fallback above 10 or not after the stage.
ExtensionPassSchedulePlan BuildExtensionPassSchedulePlan(std::uint64_t pass_id, ExtensionStage stage,
                                                         std::optional<ExtensionStage> fallback);

// A pass's id with the stages it may run at; default-constructed it is not valid.
class ExtensionPassSchedulePlan {
public:
    bool Valid() const { return valid_; }
    std::uint64_t PassId() const { return pass_id_; }
    ExtensionStage Stage() const { return stage_; }
    std::optional<ExtensionStage> FallbackStage() const { return fallback_stage_; }

    ExtensionScheduleResolution Resolve(const ExtensionScheduleBoundary& boundary) const;

private:
    friend ExtensionPassSchedulePlan BuildExtensionPassSchedulePlan(std::uint64_t, ExtensionStage,
                                                                    std::optional<ExtensionStage>);

    std::uint64_t pass_id_ = 0;
    ExtensionStage stage_ = ExtensionStage::TargetBegin;
    std::optional<ExtensionStage> fallback_stage_;
    bool valid_ = false;
};

}  // namespace Fast::Renderer
