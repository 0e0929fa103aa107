// The interface state captured from guest memory, and the content and HUD built from it.
//
// Input: byte 0 chooses the mapped regions (bit 0 the save record, bit 1 the interface records, bit 2
// the save-slot copies, bit 3 splits the save record in two at the offset of bytes 1-2); the rest is
// laid over the save record, then the interface records, then the slot copies, in that order.

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/native_a32_ui_memory_reader.h"
#include "tavro_native/ui/native_tarvi_phelm_selector.h"
#include "tavro_native/ui/ui_frontend_content.h"
#include "tavro_native/ui/ui_hud_content.h"
#include "tavro_native/ui/ui_inventory_content.h"
#include "tavro_native/ui/ui_state_capture.h"
#include "tavro_native/ui/varmo_gameplay_hud.h"

namespace tavro_fuzz_ui_state {

namespace {

using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::NativeA32MemoryRegionConfig;

// Length of the save record in guest memory. The split offset is derived from it, so both halves
// keep at least one byte.
constexpr std::uint32_t kSaveSize = 0x15C0;
constexpr std::uint32_t kInterfaceBase = 0x004FC000;
constexpr std::uint32_t kInterfaceSize = 0x10000;
constexpr std::uint32_t kSlotsBase = 0x0055B000;
constexpr std::uint32_t kSlotsSize = 0xA000;

// Cuts up to `size` bytes off the front of `rest` and advances it, so successive calls return
// adjacent parts. Input that runs out gives a shorter or empty part instead of failing.
std::span<const std::uint8_t> Take(std::span<const std::uint8_t>& rest, std::size_t size) {
    const std::span<const std::uint8_t> part = rest.first(std::min(size, rest.size()));
    rest = rest.subspan(part.size());
    return part;
}

void Map(NativeA32Memory& memory, const char* name, std::uint32_t base, std::uint32_t size,
         std::span<const std::uint8_t> image) {
    NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base = base;
    config.size = size;
    config.writable = true;
    // An image may be longer than its region and is cut to fit. The low half of a split save
    // relies on this, as it is handed the whole record but maps only `split` bytes.
    config.initial_image = image.first(std::min<std::size_t>(image.size(), size));
    if (!memory.MapRegion(config, nullptr)) std::abort();
}

// A status is an ordered value with kUiContentKnown as its highest; anything above it aborts.
template <typename T>
void CheckStatus(const tavro::ui::UiContentValue<T>& value) {
    if (value.status > tavro::ui::kUiContentKnown) std::abort();
}

}  // namespace

// A capture counts every field once whatever memory holds, and nothing built from it fails.
TAVRO_FUZZ_TARGET(ui_state) {
    // The region byte and both split bytes must exist before they are read. Exactly three bytes is
    // still a valid run, with every image empty.
    if (size < 3) return;
    const std::uint8_t regions = data[0];
    // The remainder is at most kSaveSize - 2, so the split lies between 1 and kSaveSize - 1 and
    // neither half is empty. Bytes 0x00 0x10 read as 0x1000 and give 0x1001, leaving 0x5BF bytes
    // for the high half.
    const std::uint32_t split = 1 + ((data[1] | (std::uint32_t{data[2]} << 8)) % (kSaveSize - 1));
    std::span<const std::uint8_t> rest(data + 3, size - 3);

    NativeA32Memory memory;
    // All three parts are taken whatever the region bits say, so flipping a bit changes what is
    // mapped but not which input bytes belong to which region.
    const std::span<const std::uint8_t> save = Take(rest, kSaveSize);
    const std::span<const std::uint8_t> interface = Take(rest, kInterfaceSize);
    const std::span<const std::uint8_t> slots = Take(rest, kSlotsSize);
    if ((regions & 1) != 0) {
        if ((regions & 8) != 0) {
            Map(memory, "save_low", tavro::ui::kTavroUiSaveContextAddress, split, save);
            // subspan past the end is undefined, so a save that stops at or before the split gives
            // the high half an empty image.
            Map(memory, "save_high", tavro::ui::kTavroUiSaveContextAddress + split, kSaveSize - split,
                save.size() > split ? save.subspan(split) : std::span<const std::uint8_t>{});
        } else {
            Map(memory, "save", tavro::ui::kTavroUiSaveContextAddress, kSaveSize, save);
        }
    }
    if ((regions & 2) != 0) Map(memory, "interface", kInterfaceBase, kInterfaceSize, interface);
    if ((regions & 4) != 0) Map(memory, "slots", kSlotsBase, kSlotsSize, slots);

    const TavroNativeGame::NativeA32UiMemoryReader reader(memory);
    const tavro::ui::TavroUiSemanticState state =
        tavro::ui::CaptureTavroUiState(reader, tavro::ui::BuildVerifiedTavroUiGuestRoots(tavro::ui::kTavroUiSaveContextAddress));
    // With regions left unmapped the two counts may shift between read and missing, but their sum
    // must stay the same. A field skipped or counted twice breaks it.
    if (state.capture.fieldsRead + state.capture.fieldsMissing != tavro::ui::kTavroUiCapturedFieldCount) std::abort();

    const tavro::ui::UiHudContentSnapshot hud = tavro::ui::BuildTavroUiHudContent(state);
    CheckStatus(hud.heartContainers);
    CheckStatus(hud.smallKeys);
    for (const auto& button : hud.buttons) CheckStatus(button.ammo);
    const tavro::ui::UiFrontendMenuContent frontend = tavro::ui::BuildTavroUiFrontendMenuContent(state);
    for (const auto& character : frontend.visibleName.characters) CheckStatus(character);
    const tavro::ui::UiInventoryContent inventory = tavro::ui::BuildTavroUiInventoryContent(state);
    for (const auto& cell : inventory.grid) CheckStatus(cell.item);

    // The catalog does not depend on the input, so it is built on the first run that gets here and
    // reused after that.
    static const tavro::ui::TavroHudAssetCatalog catalog = tavro::ui::BuildVerifiedTavroHudAssetCatalog(
        {{0, 0, "tavro/hud"}, {0, 0, "tavro/items"}, {0, 0, "tavro/digits"}});
    std::vector<tavro::ui::UiPrimitive> primitives;
    const tavro::ui::VarmoGameplayHudBuildStats stats = tavro::ui::AppendVarmoGameplayHudPresentation(
        hud, catalog, tavro::ui::BuildCanonicalVarmoGameplayHudLayout(), primitives);
    // The vector starts empty, so the reported count must equal its whole size.
    if (stats.primitives != primitives.size()) std::abort();

    // The selector is read straight from guest memory, not from the captured state. Its result is
    // not checked; the call only has to return.
    TavroNativeGame::NativeTarviPhelmSelectorState selector;
    TavroNativeGame::ReadNativeTarviPhelmSelectorState(memory, &selector);
}

}  // namespace tavro_fuzz_ui_state
