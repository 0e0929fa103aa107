#pragma once

// The vocabulary of the native interface: which interface area a piece of guest code serves, what it
// does, and the quads and texture names every presentation builder produces. Plain values and one
// abstract texture source; nothing here owns threads or locks.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavro_native/ui/ui_texture_key.h"

namespace tavro::ui {

enum class UiSubsystem : std::uint8_t {
    GameplayHud = 0,
    PauseShell = 1,
    Items = 2,
    Equipment = 3,
    QuestStatus = 4,
    Map = 5,
    SystemMenu = 6,
    FileSelect = 7,
    NameEntry = 8,
    TouchControls = 9,
};
inline constexpr std::size_t kUiSubsystemCount = 10;

enum class UiSemanticMechanic : std::uint8_t {
    HudVisibility = 0,
    HudAlpha = 1,
    PauseSession = 2,
    ItemSelection = 3,
    ItemAssignment = 4,
    ArrowTypeSelection = 5,
    EquipmentSelection = 6,
    QuestStatus = 7,
    MapNavigation = 8,
    SystemSave = 9,
    TouchControls = 10,
    FileSelection = 11,
    NameEntry = 12,
    InventoryItems = 13,
    InventoryEquipment = 14,
    InventoryUpgrades = 15,
    InventoryAmmo = 16,
    InventoryBottles = 17,
    InventoryLookup = 18,
    HudButtons = 19,
    HudHealth = 20,
    HudMagic = 21,
    HudMinimap = 22,
    HudActionLabel = 23,
    HudContextPrompt = 24,
    PlayerEnvironmentHazard = 25,
    GameplayFrame = 26,
};

enum class UiSeamPhase : std::uint8_t {
    Update = 0,
    Draw = 1,
    Submit = 2,
    Initialize = 3,
    Reset = 4,
    Input = 5,
    Composite = 6,
    Helper = 7,
    Action = 8,
    Query = 9,
};

// Only Replaceable functions may be taken over natively; the others always run as guest code.
enum class UiNativeDisposition : std::uint8_t {
    Replaceable = 0,
    RetainActionSink = 1,
    RetainQuery = 2,
    RetainComposite = 3,
    RetainOrderingOwner = 4,
};

// Static names; "invalid" for any value outside the enumeration.
const char* UiSubsystemName(UiSubsystem subsystem);
const char* UiSemanticMechanicName(UiSemanticMechanic mechanic);
const char* UiSeamPhaseName(UiSeamPhase phase);
const char* UiNativeDispositionName(UiNativeDisposition disposition);

struct UiRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const UiRect&) const = default;
};

struct UiColor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    bool operator==(const UiColor&) const = default;
};

// Names one texture. Identities compare field by field: the same key over other guest objects is
// another texture.
struct UiTextureIdentity {
    std::uint32_t sourceGuestAddress = 0;   // the title's texture object; 0 without a guest source
    std::uint32_t surfaceGuestAddress = 0;  // the object's pixel surface when the identity was made
    UiTextureKey semantic;                  // lower-case words separated by "/"
    bool operator==(const UiTextureIdentity&) const = default;
};

struct UiTexturePixels {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> rgba;  // width x height x 4 bytes
    bool pending = false;            // a custom replacement is still being prepared

    void Reset() {
        width = 0;
        height = 0;
        rgba.clear();
        pending = false;
    }
};

// What a quad depicts. Consumers do not branch on it unless told to; builders assign the values.
enum class UiPrimitiveRole : std::uint8_t {
    None = 0,
    Heart = 1,
    MagicFrame = 2,
    MagicFill = 3,
    DoscaIcon = 4,
    SmallKeyIcon = 5,
    CounterDigit = 6,
    Button = 7,  // also the HUD button frame
    ButtonItem = 8,
    AmmoDigit = 9,
    Backdrop = 13,
    Highlight = 14,
    FileSelectElement = 20,
    NameEntryElement = 21,
    HorseStaminaGauge = 23,
};

struct UiQuadVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    bool operator==(const UiQuadVertex&) const = default;
};

// One textured quad.
struct UiPrimitive {
    UiSubsystem subsystem = UiSubsystem::GameplayHud;
    UiPrimitiveRole role = UiPrimitiveRole::None;
    std::uint32_t ownerGuestAddress = 0;
    std::uint32_t descriptorGuestAddress = 0;
    std::uint32_t elementIndex = 0;
    UiTextureIdentity texture;
    UiRect destination;                      // canvas units
    UiRect source{0.0f, 0.0f, 1.0f, 1.0f};  // normalised u, v, width, height
    UiColor color;                           // alpha <= 0 hides the quad
    std::uint32_t layer = 0;                 // stable ascending draw order
    bool visible = true;
    bool rotateSource = false;  // sample the source a quarter turn clockwise
    // Explicit corners in strip order (triangles 0-1-2 and 2-1-3); destination and source are then ignored.
    std::optional<std::array<UiQuadVertex, 4>> quad;
    bool alphaTexture = false;
    float intensity = 1.0f;
};

// Whether the renderer draws the quad at all: visible, not fully transparent, and with explicit
// corners or a destination of positive size.
bool UiPrimitiveDrawable(const UiPrimitive& primitive);

// Where the interface renderer gets its textures.
class UiTextureProvider {
public:
    virtual ~UiTextureProvider();
    // Resets `pixels`, then fills them and returns true, or returns false with a message in `error`
    // (which may be null).
    virtual bool Resolve(const UiTextureIdentity& identity, UiTexturePixels& pixels, std::string* error) const = 0;
    // Changes whenever a texture resolved before may now resolve differently.
    virtual std::uint64_t Revision() const { return 0; }
};

}  // namespace tavro::ui
