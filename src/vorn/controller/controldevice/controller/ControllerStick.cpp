/*
 * Turns the mappings of one stick into signed x and y values. Mappings are grouped by direction
 * and then by id; UpdatePad() takes the strongest value of each direction, subtracts opposite
 * directions, and applies sensitivity, dead zone, octagonal gate and notch snapping in that order.
 * The tuning setters write to the config as they change a value, whereas a mapping change lasts
 * only if the mapping's record and the id lists are saved as well. Key and mouse events are
 * offered to the binding capture in mRawPress before the mappings get them.
 */
#include "vorn/controller/controldevice/controller/ControllerStick.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldevice/controller/MappingIdList.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/factories/AxisDirectionMappingFactory.h"
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToAxisDirectionMapping.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

// These names become part of the config keys, so changing one cuts the link to settings already
// stored under it.
const std::unordered_map<StickIndex, std::string> stickIndexToConfigStickIndexName = {
    {StickIndex::LeftStick, "LeftStick"},
    {StickIndex::RightStick, "RightStick"},
};

const std::unordered_map<Direction, std::string> directionToConfigDirectionName = {
    {Direction::Left, "Left"},
    {Direction::Right, "Right"},
    {Direction::Up, "Up"},
    {Direction::Down, "Down"},
};

namespace {

constexpr uint8_t kDefaultSensitivityPercentage = 100;
constexpr uint8_t kDefaultDeadzonePercentage = 20;
constexpr uint8_t kDefaultNotchSnapAngle = 0;
// Full deflection in stick units.
constexpr double kMaxAxisRange = 85.0;
// Octagonal gate: corners at 85 on the axes and at (69, 69) on the diagonals.
constexpr double kOctagonK = 16.0 / 69.0;
// Share of full deflection from which notch snapping applies: 0.9 * 85 = 76.5 stick units.
constexpr double kNotchSnapMinimum = 0.9;
constexpr Direction kAllDirections[] = {Direction::Left, Direction::Right, Direction::Up, Direction::Down};

std::string NameIn(const auto& table, auto value) {
    const auto found = table.find(value);
    return found != table.end() ? found->second : std::string();
}

int8_t ToStickUnits(double magnitude, double sign) {
    // NaN arises from 0 / 0 in Process(), for instance with a dead zone of 0 and the stick at
    // rest, and has to give 0; converting NaN to an integer is undefined.
    if (std::isnan(magnitude)) return 0;
    const double value = sign < 0 ? -magnitude : magnitude;
    // Truncation goes toward zero, so both signs behave alike: 42.5 becomes 42 and -42.5 becomes
    // -42.
    return static_cast<int8_t>(static_cast<int32_t>(std::trunc(value)));
}

// Negative values become 0; a bare cast would turn -1 into 255.
uint8_t StoredTuning(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

// Sets the members directly, as the setters would write to the config. The derived values must
// agree with the percentages: 100 / 100 = 1.0 and 20 / 100 * 85 = 17.
ControllerStick::ControllerStick(uint8_t portIndex, StickIndex stickIndex)
    : mPortIndex(portIndex), mStickIndex(stickIndex), mSensitivityPercentage(kDefaultSensitivityPercentage),
      mSensitivity(1.0f), mDeadzonePercentage(kDefaultDeadzonePercentage), mDeadzone(17.0f),
      mNotchSnapAngle(kDefaultNotchSnapAngle) {}

ControllerStick::~ControllerStick() = default;

std::string ControllerStick::StickName() { return NameIn(stickIndexToConfigStickIndexName, mStickIndex); }

std::string ControllerStick::IdsKey(Direction direction) {
    return StringHelper::Sprintf(".Controllers.Port%d.%s.%sAxisDirectionMappingIds", mPortIndex + 1,
                                 StickName().c_str(), NameIn(directionToConfigDirectionName, direction).c_str());
}

std::string ControllerStick::TuningKey(const char* name) {
    return StringHelper::Sprintf(".Controllers.Port%d.%s.%s", mPortIndex + 1, StickName().c_str(), name);
}

// On first use of a direction operator[] creates an empty map for it, so even lookups can insert.
// Do not call this while iterating mAxisDirectionMappings, as an insertion may rehash and
// invalidate the iterators; references to the inner maps stay valid until their entry is removed.
ControllerStick::DirectionMappings& ControllerStick::MappingsOf(Direction direction) {
    return mAxisDirectionMappings[direction];
}

void ControllerStick::UpdatePad(int8_t& x, int8_t& y) { Process(x, y); }

float ControllerStick::GetAxisDirectionValue(Direction direction) {
    float strongest = 0.0f;
    // The flag lets the first value count even if it is below 0; with no mappings the result is 0.
    bool first = true;
    for (const auto& [id, mapping] : MappingsOf(direction)) {
        const float value = mapping->GetNormalizedAxisDirectionValue();
        if (first || value > strongest) strongest = value;
        first = false;
    }
    return strongest;
}

// Angles are in radians and notches lie 45 degrees apart. snapWindow is the full width around a
// notch: with 10 degrees, 401 is 4 away from 405 and becomes 405, while 399 is 6 away and stays. A
// window of 0 never snaps because the comparison is strict.
double ControllerStick::GetClosestNotch(double angle, double snapWindow) {
    constexpr double kNotch = std::numbers::pi / 4.0;
    const double notch = std::round(angle / kNotch) * kNotch;
    const double distance =
        std::fabs(std::fmod(notch - angle + std::numbers::pi, 2.0 * std::numbers::pi) - std::numbers::pi);
    return distance < snapWindow * 0.5 ? notch : angle;
}

void ControllerStick::Process(int8_t& x, int8_t& y) {
    // Opposite directions cancel out. The signs of dx and dy are put back at the end, because the
    // steps between work on absolute values, that is in one quadrant.
    const auto dx = static_cast<double>(GetAxisDirectionValue(Direction::Right) - GetAxisDirectionValue(Direction::Left));
    const auto dy = static_cast<double>(GetAxisDirectionValue(Direction::Up) - GetAxisDirectionValue(Direction::Down));

    // Sensitivity acts before the dead zone, so it also changes how far the stick must move to
    // leave it: 10 at 200 percent is 20 and passes the default edge of 17.
    double ax = std::fabs(dx) * mSensitivity;
    double ay = std::fabs(dy) * mSensitivity;

    // Radial dead zone, then the range from its edge up to full deflection.
    const double magnitude = std::sqrt(ax * ax + ay * ay);
    double scale;
    // A dead zone above 100 percent works here too: 120 percent gives 102, below which the result
    // is 0 and from which the magnitude is cut back to 85.
    if (mDeadzone > magnitude) {
        scale = 0.0;
    } else if (magnitude > kMaxAxisRange) {
        scale = kMaxAxisRange / magnitude;
    } else {
        // Starts at 0 on the edge, so leaving the dead zone makes no jump. With the default edge
        // of 17, a magnitude of 51 becomes (51 - 17) * 85 / 68 = 42.5.
        scale = ((magnitude - mDeadzone) * kMaxAxisRange / static_cast<double>(85.0f - mDeadzone)) / magnitude;
    }
    ax *= scale;
    ay *= scale;

    // The circle of radius 85 onto the octagonal gate.
    if (ax != 0.0 && ay != 0.0) {
        // Both axes are nonzero here, so neither ay / ax nor 1.0 / slope divides by zero; on an
        // axis the gate and the circle meet at 85 anyway.
        const double slope = ay / ax;
        // edgeX is where the stick's ray meets the gate line through (0, 85) and (69, 69); edgeY
        // is the lower of the height there and the height on the line through (85, 0) and (69,
        // 69). The factor is the distance to that point over 85. On the diagonal the slope is 1,
        // both edges are 85 / (1 + 16 / 69) = 69 and the factor is about 97.6 / 85 = 1.15, which
        // moves (60.1, 60.1) to (69, 69).
        const double edgeX = kMaxAxisRange / (slope + kOctagonK);
        const double edgeY = std::min(edgeX * slope, kMaxAxisRange / (1.0 / slope + kOctagonK));
        const double factor = std::sqrt(edgeY * edgeY + (edgeY / slope) * (edgeY / slope)) / kMaxAxisRange;
        ax *= factor;
        ay *= factor;
    }

    const double length = std::sqrt(ax * ax + ay * ay) / kMaxAxisRange;
    if (length >= kNotchSnapMinimum) {
        double angle = std::atan2(ay, ax) + 2.0 * std::numbers::pi;
        angle = GetClosestNotch(angle, mNotchSnapAngle * 2.0 * std::numbers::pi / 360.0);
        ax = std::cos(angle) * length * kMaxAxisRange;
        ay = std::sin(angle) * length * kMaxAxisRange;
    }

    // The caller's x and y are overwritten, not added to; without mappings both become 0.
    x = ToStickUnits(ax, dx);
    y = ToStickUnits(ay, dy);
}

void ControllerStick::AddAxisDirectionMapping(Direction direction,
                                              std::shared_ptr<ControllerAxisDirectionMapping> mapping) {
    const std::string id = mapping->GetAxisDirectionMappingId();
    MappingsOf(direction)[id] = std::move(mapping);
}

// An id filed under another direction is not found. The save runs in either case and rewrites the
// lists of all directions present in the map.
void ControllerStick::ClearAxisDirectionMapping(Direction direction, std::string id) {
    auto& mappings = MappingsOf(direction);
    const auto found = mappings.find(id);
    if (found != mappings.end()) {
        found->second->EraseFromConfig();
        mappings.erase(found);
    }
    SaveAxisDirectionMappingIdsToConfig();
}

void ControllerStick::ClearAxisDirectionMapping(Direction direction,
                                                std::shared_ptr<ControllerAxisDirectionMapping> mapping) {
    ClearAxisDirectionMapping(direction, mapping->GetAxisDirectionMappingId());
}

void ControllerStick::ClearAxisDirectionMappingId(Direction direction, std::string id) {
    MappingsOf(direction).erase(id);
    SaveAxisDirectionMappingIdsToConfig();
}

std::shared_ptr<ControllerAxisDirectionMapping> ControllerStick::GetAxisDirectionMappingById(Direction direction,
                                                                                            std::string id) {
    auto& mappings = MappingsOf(direction);
    const auto found = mappings.find(id);
    return found != mappings.end() ? found->second : nullptr;
}

ControllerStick::DirectionMappings ControllerStick::GetAllAxisDirectionMappingByDirection(Direction direction) {
    return MappingsOf(direction);
}

std::unordered_map<Direction, ControllerStick::DirectionMappings> ControllerStick::GetAllAxisDirectionMappings() {
    return mAxisDirectionMappings;
}

bool ControllerStick::HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType) {
    for (const auto& [direction, mappings] : mAxisDirectionMappings) {
        for (const auto& [id, mapping] : mappings) {
            if (mapping->GetPhysicalDeviceType() == physicalDeviceType) return true;
        }
    }
    return false;
}

void ControllerStick::AddDefaultMappings(PhysicalDeviceType physicalDeviceType) {
    std::vector<std::shared_ptr<ControllerAxisDirectionMapping>> defaults;
    if (physicalDeviceType == PhysicalDeviceType::Keyboard) {
        defaults = AxisDirectionMappingFactory::CreateDefaultKeyboardAxisDirectionMappings(mPortIndex, mStickIndex);
    } else if (physicalDeviceType == PhysicalDeviceType::SDLGamepad) {
        defaults = AxisDirectionMappingFactory::CreateDefaultSDLAxisDirectionMappings(mPortIndex, mStickIndex);
    }
    for (auto& mapping : defaults) AddAxisDirectionMapping(mapping->GetDirection(), mapping);
    for (const auto& [direction, mappings] : mAxisDirectionMappings) {
        for (const auto& [id, mapping] : mappings) mapping->SaveToConfig();
    }
    SaveAxisDirectionMappingIdsToConfig();
}

void ControllerStick::ClearAllMappings() {
    for (const auto& [direction, mappings] : mAxisDirectionMappings) {
        for (const auto& [id, mapping] : mappings) mapping->EraseFromConfig();
    }
    mAxisDirectionMappings.clear();
    // With no direction left the save below would not touch the identifier keys; clear them so no
    // identifier of an erased record stays behind.
    if (const auto variables = MappingServices::Variables()) {
        for (const Direction direction : kAllDirections) variables->ClearVariable(IdsKey(direction).c_str());
    }
    // The map is empty by now, so this call amounts to Save() on the variables, after the keys
    // were cleared.
    SaveAxisDirectionMappingIdsToConfig();
    SetDeadzone(kDefaultDeadzonePercentage);
    SetNotchSnapAngle(kDefaultNotchSnapAngle);
}

void ControllerStick::ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType) {
    std::vector<std::pair<Direction, std::string>> cleared;
    for (const auto& [direction, mappings] : mAxisDirectionMappings) {
        for (const auto& [id, mapping] : mappings) {
            if (mapping->GetPhysicalDeviceType() != physicalDeviceType) continue;
            mapping->EraseFromConfig();
            cleared.emplace_back(direction, id);
        }
    }
    // Removing after the loops keeps their iterators valid. The inner map stays even when empty,
    // so the save below still writes that direction.
    for (const auto& [direction, id] : cleared) mAxisDirectionMappings[direction].erase(id);
    SaveAxisDirectionMappingIdsToConfig();
}

void ControllerStick::LoadAxisDirectionMappingFromConfig(std::string id) {
    auto mapping = AxisDirectionMappingFactory::CreateAxisDirectionMappingFromConfig(mPortIndex, mStickIndex, id);
    // The direction comes from the mapping itself, not from the list that named the id.
    if (mapping) AddAxisDirectionMapping(mapping->GetDirection(), mapping);
}

void ControllerStick::ReloadAllMappingsFromConfig() {
    mAxisDirectionMappings.clear();
    const auto variables = MappingServices::Variables();
    if (!variables) return;
    for (const Direction direction : kAllDirections) {
        const std::string ids = variables->GetString(IdsKey(direction).c_str(), "");
        for (const auto& id : MappingIdList::Split(ids)) LoadAxisDirectionMappingFromConfig(id);
    }
    // Clamped, not cut to the low 8 bits: 300 is taken as 255, not 44.
    SetSensitivity(StoredTuning(
        variables->GetInteger(TuningKey("SensitivityPercentage").c_str(), kDefaultSensitivityPercentage)));
    // The setters store what was just read, so loading also writes: a missing key ends up in the
    // config with its default.
    SetDeadzone(
        StoredTuning(variables->GetInteger(TuningKey("DeadzonePercentage").c_str(), kDefaultDeadzonePercentage)));
    SetNotchSnapAngle(
        StoredTuning(variables->GetInteger(TuningKey("NotchSnapAngle").c_str(), kDefaultNotchSnapAngle)));
}

void ControllerStick::SaveAxisDirectionMappingIdsToConfig() {
    const auto variables = MappingServices::Variables();
    if (!variables) return;
    for (const auto& [direction, mappings] : mAxisDirectionMappings) {
        // A direction whose inner map is empty is still passed on, which is how the removal of its
        // last mapping reaches the config.
        MappingIdList::Store(*variables, IdsKey(direction), MappingIdList::Join(mappings));
    }
    variables->Save();
}

bool ControllerStick::AddOrEditAxisDirectionMappingFromRawPress(Direction direction, std::string id) {
    mRawPress.Begin();
    std::shared_ptr<ControllerAxisDirectionMapping> mapping;
    if (mRawPress.Scancode() != KbScancode::Unknown) {
        mapping = std::make_shared<KeyboardKeyToAxisDirectionMapping>(mPortIndex, mStickIndex, direction,
                                                                      mRawPress.Scancode());
    } else if (MappingServices::MouseOverBindingPopup()) {
        if (mRawPress.MouseButton() != MouseBtn::MOUSE_BTN_UNKNOWN) {
            mapping = std::make_shared<MouseButtonToAxisDirectionMapping>(mPortIndex, mStickIndex, direction,
                                                                          mRawPress.MouseButton());
        } else {
            mapping =
                AxisDirectionMappingFactory::CreateAxisDirectionMappingFromMouseWheelInput(mPortIndex, mStickIndex,
                                                                                           direction);
        }
    }
    if (!mapping) {
        mapping = AxisDirectionMappingFactory::CreateAxisDirectionMappingFromSDLInput(mPortIndex, mStickIndex,
                                                                                      direction);
    }
    if (!mapping) return false;

    mRawPress.End();

    // Only the given direction is searched for the old id. It has to go before the add, or a new
    // mapping with the same id would be removed again along with its record.
    if (!id.empty()) ClearAxisDirectionMapping(direction, id);
    AddAxisDirectionMapping(direction, mapping);
    mapping->SaveToConfig();
    SaveAxisDirectionMappingIdsToConfig();
    MappingServices::MarkPortConfigured(mPortIndex);
    return true;
}

bool ControllerStick::ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode) {
    if (mRawPress.TakeKeyboardEvent(eventType, scancode)) return true;
    // As for buttons: an all-keys-up releases every key of the stick.
    const bool releaseAll = eventType == KbEventType::AllKeysUp;
    bool result = false;
    // Copies the nested maps, so a handler that adds or removes mappings cannot invalidate the
    // loops or destroy the mapping being called.
    const auto all = mAxisDirectionMappings;
    for (const auto& [direction, mappings] : all) {
        for (const auto& [id, mapping] : mappings) {
            if (mapping->GetMappingType() != MappingType::Keyboard) continue;
            const auto keyboard = std::dynamic_pointer_cast<KeyboardKeyToAxisDirectionMapping>(mapping);
            if (!keyboard || (result && !releaseAll)) continue;
            result = keyboard->ProcessKeyboardEvent(eventType, scancode) || result;
        }
    }
    return result;
}

bool ControllerStick::ProcessMouseButtonEvent(bool isPressed, MouseBtn button) {
    if (mRawPress.TakeMouseButtonEvent(isPressed, button)) return true;
    const auto all = mAxisDirectionMappings;
    for (const auto& [direction, mappings] : all) {
        for (const auto& [id, mapping] : mappings) {
            if (mapping->GetMappingType() != MappingType::Mouse) continue;
            const auto mouse = std::dynamic_pointer_cast<MouseButtonToAxisDirectionMapping>(mapping);
            if (mouse && mouse->ProcessMouseButtonEvent(isPressed, button)) return true;
        }
    }
    return false;
}

void ControllerStick::SetSensitivity(uint8_t sensitivityPercentage) {
    mSensitivityPercentage = sensitivityPercentage;
    mSensitivity = static_cast<float>(sensitivityPercentage) / 100.0f;
    if (const auto variables = MappingServices::Variables()) {
        variables->SetInteger(TuningKey("SensitivityPercentage").c_str(), mSensitivityPercentage);
        variables->Save();
    }
}

void ControllerStick::ResetSensitivityToDefault() { SetSensitivity(kDefaultSensitivityPercentage); }

uint8_t ControllerStick::GetSensitivityPercentage() { return mSensitivityPercentage; }

bool ControllerStick::SensitivityIsDefault() { return mSensitivityPercentage == kDefaultSensitivityPercentage; }

void ControllerStick::SetDeadzone(uint8_t deadzonePercentage) {
    mDeadzonePercentage = deadzonePercentage;
    // In stick units, as Process() compares it with the magnitude: 50 percent gives 42.5.
    mDeadzone = static_cast<float>(deadzonePercentage) / 100.0f * 85.0f;
    if (const auto variables = MappingServices::Variables()) {
        variables->SetInteger(TuningKey("DeadzonePercentage").c_str(), mDeadzonePercentage);
        variables->Save();
    }
}

void ControllerStick::ResetDeadzoneToDefault() { SetDeadzone(kDefaultDeadzonePercentage); }

uint8_t ControllerStick::GetDeadzonePercentage() { return mDeadzonePercentage; }

bool ControllerStick::DeadzoneIsDefault() { return mDeadzonePercentage == kDefaultDeadzonePercentage; }

// The angle is in degrees and spans both sides of a notch: 10 snaps within 5 degrees either way,
// and 0 turns snapping off.
void ControllerStick::SetNotchSnapAngle(uint8_t notchSnapAngle) {
    mNotchSnapAngle = notchSnapAngle;
    if (const auto variables = MappingServices::Variables()) {
        variables->SetInteger(TuningKey("NotchSnapAngle").c_str(), mNotchSnapAngle);
        variables->Save();
    }
}

void ControllerStick::ResetNotchSnapAngleToDefault() { SetNotchSnapAngle(kDefaultNotchSnapAngle); }

uint8_t ControllerStick::GetNotchSnapAngle() { return mNotchSnapAngle; }

bool ControllerStick::NotchSnapAngleIsDefault() { return mNotchSnapAngle == kDefaultNotchSnapAngle; }

StickIndex ControllerStick::GetStickIndex() { return mStickIndex; }

}  // namespace Vorn
