/*
 * Reads interface state out of 32-bit guest memory into semantic values that carry their own valid
 * flag. The record functions pass a guest base, an offset and a destination to a shared row
 * reader, which checks the range, fetches the bytes, decodes them as little-endian and adds to the
 * read or missing count. The short capture covers the save record; the longer one runs it first,
 * then adds the pause, file select and name entry records to the same counts. Members computed
 * from other members need their source row read earlier in the same function.
 */
#include "tavro_native/ui/ui_state_capture.h"

#include <array>
#include <span>
#include <type_traits>

namespace tavro::ui {
namespace {

// One past the last 32-bit guest address, held in 64 bits so that a row ending exactly at the top
// still passes: address 0xFFFFFFFC plus four bytes equals this value.
constexpr std::uint64_t kAddressSpaceEnd = 0x100000000ull;

// Builds the number byte by byte from the lowest address up, so the result depends neither on the
// host's byte order nor on the alignment of the buffer: bytes 34 12 become 0x1234. The type alone
// decides how many bytes are taken, so the caller must supply at least sizeof(T).
template <typename T>
T LoadLittle(const std::uint8_t* bytes) {
    // An enum is decoded as its underlying integer and then cast, with no check that the number
    // matches a named enumerator.
    if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(LoadLittle<std::underlying_type_t<T>>(bytes));
    } else {
        using U = std::make_unsigned_t<T>;
        U value = 0;
        // Widening to U before the shift keeps the upper bytes of a 64-bit type. For 8 and 16-bit
        // types the arithmetic happens in int, hence the cast back.
        for (std::size_t i = 0; i < sizeof(U); ++i) value = static_cast<U>(value | (U{bytes[i]} << (8 * i)));
        // For signed types the cast restores the sign: FF FF read as a signed halfword is -1.
        return static_cast<T>(value);
    }
}

// Both parameters deduce T, so the value's type must match the member's exactly; a raw byte can go
// only into an 8-bit unsigned member. A member whose row fails never gets here and keeps its
// earlier state.
template <typename T>
void Store(SemanticValue<T>& out, T value) {
    out.value = value;
    out.valid = true;
}

// One row at a time: a row is all or nothing, and counts its fields as read or missing.
class RowReader {
public:
    // Both arguments are held by reference, so the memory reader and the counts must outlive this
    // object.
    RowReader(const GuestMemoryReader& reader, UiStateCaptureResult& counts) : reader_(reader), counts_(counts) {}

    // Reads N bytes at base + offset and lets `fill` decode them before returning; the pointer it
    // receives is a stack buffer, so it must not be kept. `fields` has to equal the number of
    // members that `fill` stores, because nothing checks it and the totals rest on it.
    template <std::size_t N, typename Fill>
    void Row(std::uint32_t base, std::uint64_t offset, std::uint32_t fields, Fill&& fill) {
        std::array<std::uint8_t, N> bytes{};
        // The sum is formed in 64 bits so that a base near the top cannot wrap round to low
        // addresses: 0xFFFFFFFE with a four-byte row goes past the end and counts as missing.
        const std::uint64_t address = std::uint64_t{base} + offset;
        // The range test comes first, so the cast to 32 bits loses nothing. On a failed read the
        // buffer is unspecified, which is why `fill` is not called then.
        if (address + N <= kAddressSpaceEnd && reader_.Read(static_cast<std::uint32_t>(address), bytes.data(), N)) {
            fill(bytes.data());
            counts_.fieldsRead += fields;
        } else {
            counts_.fieldsMissing += fields;
        }
    }

    // The read width comes from the member's declared type, so changing that type in the state
    // header also changes how many guest bytes are read here.
    template <typename T>
    void Scalar(std::uint32_t base, std::uint64_t offset, SemanticValue<T>& out) {
        Row<sizeof(T)>(base, offset, 1, [&](const std::uint8_t* bytes) { Store(out, LoadLittle<T>(bytes)); });
    }

    // A flag stored as a guest value of `Width` bytes.
    template <std::size_t Width>
    void Flag(std::uint32_t base, std::uint64_t offset, SemanticValue<bool>& out) {
        using Raw = std::conditional_t<Width == 1, std::uint8_t, std::uint32_t>;
        // Widths other than 1 select the 32-bit type, so a width of 2 stops the build here instead
        // of reading four bytes.
        static_assert(sizeof(Raw) == Width);
        // A nonzero raw value of any size counts as true, so 0x00000100 in a four-byte flag is
        // true although its lowest byte is zero.
        Row<Width>(base, offset, 1, [&](const std::uint8_t* bytes) { Store(out, LoadLittle<Raw>(bytes) != 0); });
    }

    // `Count` consecutive elements in one read, starting at `first`.
    template <std::size_t Count, typename T>
    void Elements(std::uint32_t base, std::uint64_t offset, SemanticValue<T>* first) {
        // The elements share one row: if a single byte of the range cannot be read, all `Count` of
        // them stay unset and count as missing. `first` must point at that many elements, which is
        // not checked here.
        Row<Count * sizeof(T)>(base, offset, Count, [&](const std::uint8_t* bytes) {
            for (std::size_t i = 0; i < Count; ++i) Store(first[i], LoadLittle<T>(bytes + i * sizeof(T)));
        });
    }

    template <typename T, std::size_t N>
    void Array(std::uint32_t base, std::uint64_t offset, SemanticArray<T, N>& out) {
        Elements<N>(base, offset, out.data());
    }

private:
    const GuestMemoryReader& reader_;
    UiStateCaptureResult& counts_;
};

// Decodes one twelve-byte equip block, which occurs three times in the save record. The ten fields
// are five items, four slots and one halfword.
void ReadItemEquip(RowReader& rows, std::uint32_t save, std::uint64_t offset, ItemEquipState& out) {
    rows.Row<12>(save, offset, 10, [&](const std::uint8_t* bytes) {
        for (std::size_t i = 0; i < 5; ++i) Store(out.buttonItems[i], bytes[i]);
        for (std::size_t i = 0; i < 4; ++i) Store(out.buttonSlots[i], bytes[5 + i]);
        // The nine single bytes end at index 8 and the halfword starts at 10; byte 9 is fetched
        // but not stored.
        Store(out.equipment, LoadLittle<std::uint16_t>(bytes + 10));
    });
}

// Takes the block from 0x8C up to 0xEA in one read, so the whole inventory is valid or missing
// together. Offsets inside are relative to 0x8C: 0x5B is save offset 0xE7.
void ReadInventory(RowReader& rows, std::uint32_t save, TavroUiSemanticState& s) {
    // Of the 86 fields five are single values, so the four arrays must add up to 81 elements.
    // Resizing one of them in the state header needs a new count here, and it must still end
    // before the next offset used below.
    rows.Row<94>(save, 0x008C, 86, [&](const std::uint8_t* bytes) {
        for (std::size_t i = 0; i < s.items.size(); ++i) Store(s.items[i], bytes[i]);
        for (std::size_t i = 0; i < s.ammo.size(); ++i) Store(s.ammo[i], bytes[0x1A + i]);
        Store(s.ownedEquipment, LoadLittle<std::uint16_t>(bytes + 0x2A));
        Store(s.upgrades, LoadLittle<std::uint32_t>(bytes + 0x2C));
        Store(s.questItems, LoadLittle<std::uint32_t>(bytes + 0x30));
        for (std::size_t i = 0; i < s.dungeonItems.size(); ++i) Store(s.dungeonItems[i], bytes[0x34 + i]);
        for (std::size_t i = 0; i < s.dungeonKeys.size(); ++i) Store(s.dungeonKeys[i], bytes[0x48 + i]);
        Store(s.save_00E7, bytes[0x5B]);
        Store(s.save_00E8, LoadLittle<std::uint16_t>(bytes + 0x5C));
    });
}

// Rows here are independent, so one that cannot be read does not stop the rest. Adding or dropping
// a field changes the total that the header gives as kTavroUiSaveRecordFieldCount.
void ReadSaveRecord(RowReader& rows, std::uint32_t save, TavroUiSemanticState& s) {
    rows.Scalar(save, 0x0000, s.save_0000);
    rows.Scalar(save, 0x0008, s.save_0008);
    rows.Scalar(save, 0x000C, s.save_000C);
    rows.Scalar(save, 0x0010, s.save_0010);
    rows.Array(save, 0x001C, s.save_001C);
    rows.Scalar(save, 0x002C, s.save_002C);
    rows.Scalar(save, 0x002D, s.save_002D);
    rows.Scalar(save, 0x14D8, s.save_14D8);
    rows.Scalar(save, 0x14DC, s.save_14DC);
    rows.Scalar(save, 0x14E4, s.save_14E4);
    rows.Scalar(save, 0x0004, s.age);
    rows.Flag<1>(save, 0x000E, s.save_000E);
    rows.Scalar(save, 0x007E, s.save_007E);
    rows.Scalar(save, 0x0046, s.save_0046);
    rows.Scalar(save, 0x004A, s.save_004A);
    rows.Scalar(save, 0x004C, s.save_004C);
    rows.Flag<1>(save, 0x004E, s.magicAcquired);
    rows.Flag<1>(save, 0x0050, s.doubleMagic);
    rows.Flag<1>(save, 0x0051, s.doubleDefense);
    rows.Scalar(save, 0x0052, s.save_0052);
    ReadItemEquip(rows, save, 0x0054, s.equipsA);
    ReadItemEquip(rows, save, 0x0060, s.equipsB);
    ReadItemEquip(rows, save, 0x0080, s.equipsCurrent);
    ReadInventory(rows, save, s);
    rows.Array(save, 0x1370, s.save_1370);
    // The two grids belong to the save record although they are stored under `pause`, so they are
    // filled even when no pause root is supplied.
    rows.Array(save, 0x138A, s.pause.childItemGrid);
    rows.Array(save, 0x13A2, s.pause.adultItemGrid);

    QuestProgressState& quest = s.questProgress;
    rows.Array(save, 0x0EB4, quest.progressBytes);
    // Three reads fill one array: 14 elements go to indices 0 to 13, 4 to 14 to 17, and 30 to 18
    // to 47. Keeping them separate means an unreadable stretch loses only its own elements.
    rows.Elements<14>(save, 0x0EEC, quest.progressWords.data());
    rows.Elements<4>(save, 0x0F08, quest.progressWords.data() + 14);
    rows.Elements<30>(save, 0x0F10, quest.progressWords.data() + 18);
    // The same scheme with 1, 9 and 9 elements, landing at index 0, 1 to 9 and 10 to 18. The first
    // comes from a distant offset, so it cannot share a read with the others.
    rows.Elements<1>(save, 0x0F50, quest.progressLongs.data());
    rows.Elements<9>(save, 0x1450, quest.progressLongs.data() + 1);
    rows.Elements<9>(save, 0x1474, quest.progressLongs.data() + 10);

    rows.Scalar(save, 0x0044, s.health);
    rows.Scalar(save, 0x0042, s.healthCapacity);
    rows.Scalar(save, 0x0047, s.magic);
    rows.Scalar(save, 0x1584, s.magicCapacity);
    rows.Scalar(save, 0x0048, s.dosca);
    rows.Scalar(save, 0x1578, s.save_1578);
    rows.Scalar(save, 0x157A, s.hudVisibilityMode);
    rows.Scalar(save, 0x157C, s.save_157C);
    rows.Scalar(save, 0x1580, s.save_1580);
    rows.Scalar(save, 0x1586, s.save_1586);
    rows.Scalar(save, 0x1588, s.save_1588);
    rows.Scalar(save, 0x1594, s.save_1594);
    rows.Scalar(save, 0x1596, s.save_1596);

    rows.Scalar(save, 0x155C, s.save_155C);
    rows.Scalar(save, 0x155E, s.save_155E);
    rows.Scalar(save, 0x1560, s.save_1560);
    rows.Scalar(save, 0x1562, s.save_1562);
    rows.Scalar(save, 0x1564, s.save_1564);
    // The two halfwords come from one read, so they are valid together or not at all. The same
    // holds for the pair at 0x156A.
    rows.Row<4>(save, 0x1566, 2, [&](const std::uint8_t* bytes) {
        Store(s.save_1566, LoadLittle<std::uint16_t>(bytes));
        Store(s.save_1568, LoadLittle<std::uint16_t>(bytes + 2));
    });
    rows.Row<4>(save, 0x156A, 2, [&](const std::uint8_t* bytes) {
        Store(s.save_156A, LoadLittle<std::uint16_t>(bytes));
        Store(s.save_156C, LoadLittle<std::uint16_t>(bytes + 2));
    });
    rows.Array(save, 0x156F, s.buttonStatus);
    rows.Scalar(save, 0x1576, s.save_1576);
    rows.Scalar(save, 0x157E, s.save_157E);
    rows.Scalar(save, 0x1582, s.save_1582);
    rows.Array(save, 0x158A, s.save_158A);
    rows.Scalar(save, 0x1592, s.mapIndex);
    rows.Scalar(save, 0x15A0, s.save_15A0);
    rows.Scalar(save, 0x15A2, s.save_15A2);
    rows.Scalar(save, 0x15B2, s.save_15B2);
}

// Reads ten separate guest records, each from its own root. A root of zero gets no special
// treatment: its rows are simply tried at the low addresses that result.
void ReadPause(RowReader& rows, const TavroUiGuestRoots& roots, PauseState& p) {
    const std::uint32_t a = roots.pauseA;
    rows.Scalar(a, 0x14, p.pauseA_14);
    rows.Scalar(a, 0x18, p.pauseA_18);
    rows.Scalar(a, 0x1C, p.pauseA_1C);
    rows.Flag<4>(a, 0x24, p.pauseA_24);
    rows.Flag<4>(a, 0x20, p.pauseA_20);
    rows.Flag<1>(a, 0x00, p.pauseA_00);
    rows.Scalar(a, 0x02, p.pauseA_02);
    rows.Scalar(a, 0x04, p.pauseA_04);
    // Derived from the row read above, so it stays unset when that row was missing. It is not
    // counted as a field.
    if (p.pauseA_14.valid) Store(p.pauseAOpen, p.pauseA_14.value != 0);

    const std::uint32_t b = roots.pauseB;
    // This list and bOffsets are paired by position, and neither is in plain ascending order (0x60
    // precedes 0x50, 0x84 precedes 0x80). Insert or move entries in both at the same place.
    SemanticValue<std::uint32_t>* const bWords[] = {
        &p.pauseB_34, &p.pauseB_38, &p.pauseB_60, &p.pauseB_50, &p.pauseB_54, &p.pauseB_64, &p.pauseB_68, &p.pauseB_6C,
        &p.pauseB_70, &p.pauseB_78, &p.pauseB_7C, &p.pauseB_84, &p.pauseB_80, &p.pauseB_88, &p.pauseB_8C, &p.pauseB_90,
        &p.pauseB_94, &p.pauseB_98, &p.pauseB_9C, &p.pauseB_A0, &p.pauseB_A4, &p.pauseB_A8};
    constexpr std::uint32_t bOffsets[] = {0x34, 0x38, 0x60, 0x50, 0x54, 0x64, 0x68, 0x6C, 0x70, 0x78, 0x7C,
                                          0x84, 0x80, 0x88, 0x8C, 0x90, 0x94, 0x98, 0x9C, 0xA0, 0xA4, 0xA8};
    for (std::size_t i = 0; i < std::size(bOffsets); ++i) rows.Scalar(b, bOffsets[i], *bWords[i]);
    rows.Flag<4>(b, 0xAC, p.pauseB_AC);
    // The copy takes the valid flag along with the value and adds nothing to the counts. It has to
    // follow the loop that reads its source.
    p.pauseB_64Copy = p.pauseB_64;

    const std::uint32_t c = roots.pauseC;
    rows.Scalar(c, 0x18, p.pauseC_18);
    rows.Scalar(c, 0x1C, p.pauseC_1C);
    rows.Scalar(c, 0x20, p.pauseC_20);
    rows.Scalar(c, 0x24, p.pauseC_24);
    rows.Scalar(c, 0x28, p.pauseC_28);
    rows.Flag<4>(c, 0x30, p.pauseC_30);
    rows.Flag<4>(c, 0x34, p.pauseC_34);
    rows.Scalar(c, 0x38, p.pauseC_38);
    rows.Scalar(c, 0x40, p.pauseC_40);
    rows.Scalar(c, 0x44, p.pauseC_44);
    rows.Scalar(c, 0x48, p.pauseC_48);
    rows.Scalar(c, 0x4C, p.pauseC_4C);
    rows.Flag<4>(c, 0x50, p.pauseC_50);
    p.pauseC_20Copy = p.pauseC_20;

    const std::uint32_t d = roots.pauseD;
    rows.Scalar(d, 0x44, p.pauseD_44);
    rows.Scalar(d, 0x48, p.pauseD_48);
    rows.Scalar(d, 0x4C, p.pauseD_4C);
    rows.Scalar(d, 0x50, p.pauseD_50);
    rows.Scalar(d, 0x54, p.pauseD_54);
    rows.Scalar(d, 0x58, p.pauseD_58);
    rows.Scalar(d, 0x64, p.pauseD_64);
    rows.Flag<4>(d, 0x68, p.pauseD_68);

    const std::uint32_t e = roots.pauseE;
    rows.Scalar(e, 0x14, p.pauseE_14);
    rows.Scalar(e, 0x18, p.pauseE_18);
    rows.Scalar(e, 0x1C, p.pauseE_1C);
    rows.Scalar(e, 0x20, p.pauseE_20);
    rows.Scalar(e, 0x24, p.pauseE_24);
    rows.Flag<4>(e, 0x28, p.pauseE_28);
    rows.Scalar(e, 0x2C, p.pauseE_2C);
    rows.Scalar(e, 0x30, p.pauseE_30);
    rows.Scalar(e, 0x34, p.pauseE_34);
    rows.Scalar(e, 0x38, p.pauseE_38);
    rows.Flag<4>(e, 0x3C, p.pauseE_3C);
    rows.Flag<4>(e, 0x40, p.pauseE_40);
    rows.Flag<4>(e, 0x44, p.pauseE_44);
    rows.Scalar(e, 0x48, p.pauseE_48);
    rows.Flag<4>(e, 0x4C, p.pauseE_4C);

    const std::uint32_t f = roots.pauseF;
    rows.Scalar(f, 0x30, p.pauseF_30);
    rows.Scalar(f, 0x38, p.pauseF_38);
    rows.Scalar(f, 0x44, p.pauseF_44);
    rows.Scalar(f, 0x48, p.pauseF_48);
    rows.Scalar(f, 0x54, p.pauseF_54);
    rows.Scalar(f, 0x58, p.pauseF_58);
    rows.Scalar(f, 0x5C, p.pauseF_5C);
    rows.Array(f, 0x60, p.pauseF_60);

    const std::uint32_t g = roots.pauseG;
    SemanticValue<std::uint32_t>* const gWords[] = {&p.pauseG_24, &p.pauseG_28, &p.pauseG_2C, &p.pauseG_30,
                                                    &p.pauseG_34, &p.pauseG_38, &p.pauseG_3C, &p.pauseG_40};
    // The position in the list gives the offset, so the order matters: index 0 reads 0x24 and
    // index 7 reads 0x40.
    for (std::size_t i = 0; i < std::size(gWords); ++i) rows.Scalar(g, 0x24 + 4 * i, *gWords[i]);

    const std::uint32_t h = roots.pauseH;
    SemanticValue<std::uint32_t>* const hWords[] = {&p.pauseH_00, &p.pauseH_04, &p.pauseH_08, &p.pauseH_0C,
                                                    &p.pauseH_10, &p.pauseH_14, &p.pauseH_18, &p.pauseH_1C,
                                                    &p.pauseH_20, &p.pauseH_24};
    for (std::size_t i = 0; i < std::size(hWords); ++i) rows.Scalar(h, 4 * i, *hWords[i]);

    const std::uint32_t in = roots.pauseI;
    rows.Scalar(in, 0x34, p.pauseI_34);
    rows.Scalar(in, 0x54, p.pauseI_54);
    rows.Scalar(in, 0x58, p.pauseI_58);
    rows.Scalar(in, 0x5C, p.pauseI_5C);
    rows.Scalar(in, 0x60, p.pauseI_60);
    rows.Scalar(in, 0x68, p.pauseI_68);
    rows.Scalar(in, 0x6C, p.pauseI_6C);
    rows.Array(in, 0x70, p.pauseI_70);
    rows.Scalar(in, 0x78, p.pauseI_78);
    rows.Flag<4>(in, 0x80, p.pauseI_80);

    const std::uint32_t j = roots.pauseJ;
    rows.Flag<1>(j, 0x00, p.pauseJ_00);
    // Elements are read one by one at a stride of two bytes, not as one array row, so an
    // unreadable element does not invalidate its neighbours.
    for (std::size_t i = 0; i < p.pauseJ_02.size(); ++i) rows.Scalar(j, 0x02 + 2 * i, p.pauseJ_02[i]);
}

void ReadFileSelect(RowReader& rows, const TavroUiGuestRoots& roots, TavroUiSemanticState& s) {
    const std::uint32_t fs = roots.fileSelect;
    rows.Scalar(fs, 0x10, s.fileSelectControllerState);
    rows.Scalar(fs, 0x14, s.fileSelectSelectedSlot);
    rows.Scalar(fs, 0x18, s.fileSelect_18);
    rows.Scalar(fs, 0x1C, s.fileSelect_1C);
    rows.Scalar(fs, 0x20, s.fileSelect_20);
    rows.Scalar(fs, 0x24, s.fileSelect_24);
    rows.Scalar(fs, 0x48, s.fileSelect_48);
    rows.Scalar(fs, 0x4C, s.fileSelect_4C);
    rows.Scalar(fs, 0x50, s.fileSelect_50);
    // This array sits at its own root and is read whole, apart from the slot records below.
    rows.Array(roots.fileSlotFlags, 0, s.fileSlotWords);

    for (std::size_t i = 0; i < s.fileSlots.size(); ++i) {
        FileSelectSlotSummaryState& slot = s.fileSlots[i];
        const std::uint32_t base = roots.fileSlotRecords;
        // The product is widened to 64 bits before the row reader adds the base. For slot 1,
        // health is at 0x15C4 + 0x44 = 0x1608, which from the root 0x0055BEC0 gives 0x0055D4C8.
        const std::uint64_t at = std::uint64_t{kTavroUiFileSlotStride} * i;
        rows.Scalar(base, at + 0x002E, slot.slot_002E);
        rows.Scalar(base, at + 0x002F, slot.slot_002F);
        rows.Scalar(base, at + 0x0036, slot.slot_0036);
        // The offsets for health, its capacity, the quest items and 0x14D8 equal those used for
        // the live save record, so a layout change there applies here too.
        rows.Scalar(base, at + 0x0042, slot.healthCapacity);
        rows.Scalar(base, at + 0x0044, slot.health);
        rows.Scalar(base, at + 0x00BC, slot.questItems);
        rows.Scalar(base, at + 0x13BC, slot.slot_13BC);
        rows.Scalar(base, at + 0x13C0, slot.slot_13C0);
        rows.Scalar(base, at + 0x13C4, slot.slot_13C4);
        rows.Scalar(base, at + 0x13C8, slot.slot_13C8);
        rows.Scalar(base, at + 0x13CC, slot.slot_13CC);
        rows.Scalar(base, at + 0x14D8, slot.slot_14D8);
    }
}

void ReadNameEntry(RowReader& rows, const TavroUiGuestRoots& roots, TavroUiSemanticState& s) {
    // Position decides the offset, starting at 0x04: nameEntryLength has index 8 and is read from
    // 0x04 + 32 = 0x24. A word that is of no interest still needs its place, or the later ones
    // shift.
    SemanticValue<std::uint32_t>* const words[] = {
        &s.nameEntryControllerState, &s.nameEntryKeyboardPage, &s.nameEntry_0C, &s.nameEntryCursorColumn,
        &s.nameEntryCursorRow, &s.nameEntry_18, &s.nameEntry_1C, &s.nameEntry_20, &s.nameEntryLength,
        &s.nameEntryActionChoice, &s.nameEntryConfirmationChoice, &s.nameEntry_30, &s.nameEntry_34, &s.nameEntry_38,
        &s.nameEntrySaveCommitTimer, &s.nameEntry_40, &s.nameEntry_44, &s.nameEntry_48};
    for (std::size_t i = 0; i < std::size(words); ++i) rows.Scalar(roots.nameEntry, 0x04 + 4 * i, *words[i]);
    rows.Array(roots.nameEntryText, 0, s.nameEntryCharacters);
}

}  // namespace

GuestMemoryReader::~GuestMemoryReader() = default;

// Only the save address comes from the caller; the others are fixed for the supported build and
// are not checked against guest memory here.
TavroUiGuestRoots BuildVerifiedTavroUiGuestRoots(std::uint32_t saveContext) {
    TavroUiGuestRoots roots;
    roots.saveContext = saveContext;
    roots.pauseA = 0x005043D4;
    roots.pauseB = 0x005066F8;
    roots.pauseC = 0x0050446C;
    roots.pauseD = 0x004FC648;
    roots.pauseE = 0x005093E4;
    roots.pauseF = 0x00506CB0;
    roots.pauseG = 0x0050A508;
    roots.pauseH = 0x0050AF0C;
    // The ten words read from pauseH end exactly here: 0x0050AF0C + 40 bytes = 0x0050AF34.
    roots.pauseI = 0x0050AF34;
    roots.pauseJ = 0x0050BB38;
    roots.fileSelect = 0x00504FA0;
    roots.fileSlotFlags = 0x0055BEA8;
    roots.fileSlotRecords = 0x0055BEC0;
    roots.nameEntry = 0x005077F0;
    roots.nameEntryText = 0x0055BE4C;
    return roots;
}

TavroUiSemanticState CaptureTavroUiState(const GuestMemoryReader& reader, std::uint32_t saveContext) {
    TavroUiSemanticState state;
    state.capture = {};
    // The row reader counts straight into the state that is returned, so it must not be used after
    // this function ends.
    RowReader rows(reader, state.capture);
    ReadSaveRecord(rows, saveContext, state);
    return state;
}

TavroUiSemanticState CaptureTavroUiState(const GuestMemoryReader& reader, const TavroUiGuestRoots& roots) {
    TavroUiSemanticState state = CaptureTavroUiState(reader, roots.saveContext);
    // A new row reader is needed because the first one referred to the other function's local
    // state. The counts are not reset, so the fields below add to those of the save record and
    // reach the full total.
    RowReader rows(reader, state.capture);
    ReadPause(rows, roots, state.pause);
    ReadFileSelect(rows, roots, state);
    ReadNameEntry(rows, roots, state);
    return state;
}

}  // namespace tavro::ui
