/*
 * Checks that the UI state captured from guest memory matches a fixture of region images and a
 * JSON list of members, each with its address, size, value and save flag. A test maps some or all
 * of the images into a NativeA32Memory, runs the capture through NativeA32UiMemoryReader, then
 * flattens the typed state into a map from name to value and compares it with the list. The
 * fixture is loaded once and shared, while memory is built anew for each scenario, so writes to
 * one do not reach the next. Further tests cover the reader's edge cases and the selector's
 * pointer chain.
 */
#include "tavro_native/ui/ui_state_capture.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/native_a32_ui_memory_reader.h"
#include "tavro_native/ui/native_tarvi_phelm_selector.h"

namespace tavro::ui {
namespace {

using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::NativeA32UiMemoryReader;

// A captured value with its type removed, so that members of different widths can share one map
// and be compared with the fixture's unsigned 64-bit numbers.
struct Member {
    std::uint64_t value = 0;
    bool valid = false;
};

template <typename T>
Member Of(const SemanticValue<T>& v) {
    // A negative halfword has to pass through uint16_t first. A value of -1 then becomes 0xFFFF,
    // the raw bits as stored in memory, while a direct cast to 64 bits would sign-extend it to
    // 0xFFFFFFFFFFFFFFFF and miss the fixture value.
    if constexpr (std::is_same_v<T, std::int16_t>) return {static_cast<std::uint16_t>(v.value), v.valid};
    else return {static_cast<std::uint64_t>(v.value), v.valid};
}

using Members = std::map<std::string, Member>;

template <typename T, std::size_t N>
void Add(Members& out, const std::string& name, const SemanticArray<T, N>& values) {
    // Each element becomes a member of its own, so an array called ammo gives the keys ammo[0],
    // ammo[1] and so on. N comes from the array's type, so a change of length changes the number
    // of keys and is caught by the size check in ExpectMembers.
    for (std::size_t i = 0; i < N; ++i) out[name + "[" + std::to_string(i) + "]"] = Of(values[i]);
}
template <typename T>
void Add(Members& out, const std::string& name, const SemanticValue<T>& value) {
    out[name] = Of(value);
}

// Every read member of the record by its name in the fixture.
Members ReadMembers(const TavroUiSemanticState& s) {
    // The map has one entry per distinct name. Listing a member twice overwrites its entry and
    // leaving one out drops it, and both make the map smaller than kTavroUiCapturedFieldCount. A
    // new captured member therefore has to be added here and in the fixture under the same name.
    Members m;
// The macro uses the member path both as the expression and as the key, so M(pause.pauseA_14)
// reads s.pause.pauseA_14 and stores it as "pause.pauseA_14". Renaming a field in the struct thus
// changes the key that the fixture must use.
#define M(member) Add(m, #member, s.member)
    M(save_0000); M(save_0008); M(save_000C); M(save_0010); M(save_001C); M(save_002C); M(save_002D);
    M(save_14D8); M(save_14DC); M(save_14E4); M(age); M(save_000E); M(save_007E); M(save_0046); M(save_004A);
    M(save_004C); M(magicAcquired); M(doubleMagic); M(doubleDefense); M(save_0052);
    // The three equips records have the same fields, so the loop takes pointers to them and builds
    // keys such as equipsA.buttonItems[0] by hand. The pointers refer into s and are used only
    // during this call.
    for (const auto& [name, equips] : {std::pair{"equipsA", &s.equipsA}, std::pair{"equipsB", &s.equipsB},
                                       std::pair{"equipsCurrent", &s.equipsCurrent}}) {
        Add(m, std::string(name) + ".buttonItems", equips->buttonItems);
        Add(m, std::string(name) + ".buttonSlots", equips->buttonSlots);
        Add(m, std::string(name) + ".equipment", equips->equipment);
    }
    M(items); M(ammo); M(ownedEquipment); M(upgrades); M(questItems); M(dungeonItems); M(dungeonKeys);
    M(save_00E7); M(save_00E8); M(save_1370);
    M(questProgress.progressBytes); M(questProgress.progressWords); M(questProgress.progressLongs);
    M(health); M(healthCapacity); M(magic); M(magicCapacity); M(dosca); M(save_1578); M(hudVisibilityMode);
    M(save_157C); M(save_1580); M(save_1586); M(save_1588); M(save_1594); M(save_1596);
    M(pause.pauseA_14); M(pause.pauseA_18); M(pause.pauseA_1C); M(pause.pauseA_24); M(pause.pauseA_20);
    M(pause.pauseA_00); M(pause.pauseA_02); M(pause.pauseA_04); M(pause.childItemGrid); M(pause.adultItemGrid);
    M(pause.pauseB_34); M(pause.pauseB_38); M(pause.pauseB_60); M(pause.pauseB_50); M(pause.pauseB_54);
    M(pause.pauseB_64); M(pause.pauseB_68); M(pause.pauseB_6C); M(pause.pauseB_70); M(pause.pauseB_78);
    M(pause.pauseB_7C); M(pause.pauseB_84); M(pause.pauseB_80); M(pause.pauseB_88); M(pause.pauseB_8C);
    M(pause.pauseB_90); M(pause.pauseB_94); M(pause.pauseB_98); M(pause.pauseB_9C); M(pause.pauseB_A0);
    M(pause.pauseB_A4); M(pause.pauseB_A8); M(pause.pauseB_AC);
    M(pause.pauseC_18); M(pause.pauseC_1C); M(pause.pauseC_20); M(pause.pauseC_24); M(pause.pauseC_28);
    M(pause.pauseC_30); M(pause.pauseC_34); M(pause.pauseC_38); M(pause.pauseC_40); M(pause.pauseC_44);
    M(pause.pauseC_48); M(pause.pauseC_4C); M(pause.pauseC_50);
    M(pause.pauseD_44); M(pause.pauseD_48); M(pause.pauseD_4C); M(pause.pauseD_50); M(pause.pauseD_54);
    M(pause.pauseD_58); M(pause.pauseD_64); M(pause.pauseD_68);
    M(pause.pauseE_14); M(pause.pauseE_18); M(pause.pauseE_1C); M(pause.pauseE_20); M(pause.pauseE_24);
    M(pause.pauseE_28); M(pause.pauseE_2C); M(pause.pauseE_30); M(pause.pauseE_34); M(pause.pauseE_38);
    M(pause.pauseE_3C); M(pause.pauseE_40); M(pause.pauseE_44); M(pause.pauseE_48); M(pause.pauseE_4C);
    M(pause.pauseF_30); M(pause.pauseF_38); M(pause.pauseF_44); M(pause.pauseF_48); M(pause.pauseF_54);
    M(pause.pauseF_58); M(pause.pauseF_5C); M(pause.pauseF_60);
    M(pause.pauseG_24); M(pause.pauseG_28); M(pause.pauseG_2C); M(pause.pauseG_30); M(pause.pauseG_34);
    M(pause.pauseG_38); M(pause.pauseG_3C); M(pause.pauseG_40);
    M(pause.pauseH_00); M(pause.pauseH_04); M(pause.pauseH_08); M(pause.pauseH_0C); M(pause.pauseH_10);
    M(pause.pauseH_14); M(pause.pauseH_18); M(pause.pauseH_1C); M(pause.pauseH_20); M(pause.pauseH_24);
    M(pause.pauseI_34); M(pause.pauseI_54); M(pause.pauseI_58); M(pause.pauseI_5C); M(pause.pauseI_60);
    M(pause.pauseI_68); M(pause.pauseI_6C); M(pause.pauseI_70); M(pause.pauseI_78); M(pause.pauseI_80);
    M(pause.pauseJ_00); M(pause.pauseJ_02);
    M(save_155C); M(save_155E); M(save_1560); M(save_1562); M(save_1564); M(save_1566); M(save_1568);
    M(save_156A); M(save_156C); M(buttonStatus); M(save_1576); M(save_157E); M(save_1582); M(save_158A);
    M(mapIndex); M(save_15A0); M(save_15A2); M(save_15B2);
    M(fileSelectControllerState); M(fileSelectSelectedSlot); M(fileSelect_18); M(fileSelect_1C); M(fileSelect_20);
    M(fileSelect_24); M(fileSelect_48); M(fileSelect_4C); M(fileSelect_50); M(fileSlotWords);
    // The slot index goes in the middle of the key, as in fileSlots[0].health, which the
    // stringizing macro cannot produce from a loop variable. Hence the prefix and the direct Add
    // calls.
    for (std::size_t i = 0; i < s.fileSlots.size(); ++i) {
        const FileSelectSlotSummaryState& slot = s.fileSlots[i];
        const std::string p = "fileSlots[" + std::to_string(i) + "].";
        Add(m, p + "slot_002E", slot.slot_002E); Add(m, p + "slot_002F", slot.slot_002F);
        Add(m, p + "slot_0036", slot.slot_0036); Add(m, p + "healthCapacity", slot.healthCapacity);
        Add(m, p + "health", slot.health); Add(m, p + "questItems", slot.questItems);
        Add(m, p + "slot_13BC", slot.slot_13BC); Add(m, p + "slot_13C0", slot.slot_13C0);
        Add(m, p + "slot_13C4", slot.slot_13C4); Add(m, p + "slot_13C8", slot.slot_13C8);
        Add(m, p + "slot_13CC", slot.slot_13CC); Add(m, p + "slot_14D8", slot.slot_14D8);
    }
    M(nameEntryControllerState); M(nameEntryKeyboardPage); M(nameEntry_0C); M(nameEntryCursorColumn);
    M(nameEntryCursorRow); M(nameEntry_18); M(nameEntry_1C); M(nameEntry_20); M(nameEntryLength);
    M(nameEntryActionChoice); M(nameEntryConfirmationChoice); M(nameEntry_30); M(nameEntry_34); M(nameEntry_38);
    M(nameEntrySaveCommitTimer); M(nameEntry_40); M(nameEntry_44); M(nameEntry_48); M(nameEntryCharacters);
#undef M
    return m;
}

// One row of the fixture's member list. The address is an absolute guest address, not an offset
// into a record, and save tells whether the member belongs to the save record.
struct ExpectedMember {
    std::string name;
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::uint64_t value = 0;
    bool save = false;
};

// The bytes of one guest region, where bytes[0] sits at guest address base.
struct RegionImage {
    std::string name;
    std::uint32_t base = 0;
    std::vector<std::uint8_t> bytes;
};

// The fixture written by tests/fixtures/ui_state/make_ui_state_images.py.
struct Fixture {
    // Guest address of the save record. Save offsets used in the tests are added to it, and the
    // capture roots are built from it.
    std::uint32_t saveContext = 0;
    std::uint32_t inventoryOffset = 0;
    std::uint32_t inventorySize = 0;
    std::vector<RegionImage> regions;
    std::vector<ExpectedMember> members;

    // The fixture is loaded on the first call and then shared as const by the tests. A size
    // mismatch found while loading is therefore reported against whichever test asked for it
    // first.
    static const Fixture& Get() {
        static const Fixture fixture = Load();
        return fixture;
    }

    // The reference points into the shared fixture and stays valid for the tests. An unknown name
    // throws, which GoogleTest reports as a failure of the running test.
    const RegionImage& Region(const std::string& name) const {
        for (const RegionImage& region : regions) {
            if (region.name == name) return region;
        }
        throw std::runtime_error("no region " + name);
    }

private:
    static Fixture Load() {
        const std::string dir = TAVRO_UI_STATE_DIR;
        std::ifstream in(dir + "/ui_state.json");
        // A missing or malformed JSON file throws here, and at() throws for an absent key, so a
        // broken fixture cannot pass as an empty one.
        const nlohmann::json doc = nlohmann::json::parse(in);
        Fixture f;
        f.saveContext = doc.at("saveContext").get<std::uint32_t>();
        f.inventoryOffset = doc.at("inventory").at("offset").get<std::uint32_t>();
        f.inventorySize = doc.at("inventory").at("size").get<std::uint32_t>();
        for (const auto& r : doc.at("regions")) {
            // Binary mode keeps the bytes exact on platforms that translate line endings. A file
            // that cannot be opened gives an empty image, which the size check below reports
            // against the size named in the JSON.
            std::ifstream file(dir + "/" + r.at("file").get<std::string>(), std::ios::binary);
            RegionImage image{r.at("name").get<std::string>(), r.at("base").get<std::uint32_t>(),
                              std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {})};
            EXPECT_EQ(image.bytes.size(), r.at("size").get<std::size_t>());
            f.regions.push_back(std::move(image));
        }
        for (const auto& m : doc.at("members")) {
            // The braces fill ExpectedMember by position, so the order here must follow the order
            // of its fields. Swapping address and size would still compile.
            f.members.push_back({m.at("name").get<std::string>(), m.at("address").get<std::uint32_t>(),
                                 m.at("size").get<std::uint32_t>(), m.at("value").get<std::uint64_t>(),
                                 m.at("save").get<bool>()});
        }
        return f;
    }
};

// Maps the bytes from begin up to but not including end. Both are offsets into the image, not
// guest addresses, and need begin <= end <= bytes.size() for the subspan to be valid. A failed
// ASSERT leaves only this helper, and the calling test carries on after the recorded failure.
void MapPart(NativeA32Memory& memory, const RegionImage& image, std::uint32_t begin, std::uint32_t end,
             const std::string& name) {
    TavroNativeGame::NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base = image.base + begin;
    config.size = end - begin;
    config.writable = true;
    // The span views the image's own bytes without copying them, so the image must be alive during
    // MapRegion. Images taken from the shared fixture are.
    config.initial_image = std::span<const std::uint8_t>(image.bytes).subspan(begin, end - begin);
    std::string error;
    ASSERT_TRUE(memory.MapRegion(config, &error)) << error;
}

void Map(NativeA32Memory& memory, const RegionImage& image) {
    MapPart(memory, image, 0, static_cast<std::uint32_t>(image.bytes.size()), image.name);
}

void MapAll(NativeA32Memory& memory) {
    for (const RegionImage& region : Fixture::Get().regions) Map(memory, region);
}

// The save region as two adjacent regions meeting at save + splitOffset.
void MapSaveSplit(NativeA32Memory& memory, std::uint32_t splitOffset) {
    const Fixture& f = Fixture::Get();
    const RegionImage& save = f.Region("save");
    // Turns an offset from the save context into an offset into the image, since the image need
    // not start at the save context. If it started 0x100 bytes below, a splitOffset of 0x1567
    // would cut the image at 0x1667.
    const std::uint32_t split = f.saveContext + splitOffset - save.base;
    MapPart(memory, save, 0, split, "save_low");
    MapPart(memory, save, split, static_cast<std::uint32_t>(save.bytes.size()), "save_high");
}

// The roots are computed from the save context address alone, so they are the same whichever
// regions a test has mapped. Unmapped parts then show up as missing members rather than as
// different addresses.
TavroUiSemanticState Capture(const NativeA32Memory& memory) {
    const NativeA32UiMemoryReader reader(memory);
    return CaptureTavroUiState(reader, BuildVerifiedTavroUiGuestRoots(Fixture::Get().saveContext));
}

// Checks every member: valid with its fixture value where `readable` says so, else invalid at 0.
void ExpectMembers(const TavroUiSemanticState& state, const std::function<bool(const ExpectedMember&)>& readable) {
    const Members members = ReadMembers(state);
    // Checked first because a lost or doubled key would otherwise hide a member from the loop. On
    // failure it returns from this helper only.
    ASSERT_EQ(members.size(), kTavroUiCapturedFieldCount);
    for (const ExpectedMember& e : Fixture::Get().members) {
        const auto it = members.find(e.name);
        ASSERT_NE(it, members.end()) << e.name;
        if (readable(e)) {
            EXPECT_TRUE(it->second.valid) << e.name;
            EXPECT_EQ(it->second.value, e.value) << e.name;
        } else {
            // An unreadable member must also hold 0, so bytes from a partly completed read cannot
            // show through to code that ignores the valid flag.
            EXPECT_FALSE(it->second.valid) << e.name;
            EXPECT_EQ(it->second.value, 0u) << e.name;
        }
    }
}

TEST(UiStateCapture, FixtureListsEveryMemberOnce) {
    const Fixture& f = Fixture::Get();
    ASSERT_EQ(f.members.size(), kTavroUiCapturedFieldCount);
    // A default state is enough here, because the keys depend on the struct's shape and not on
    // captured values. No guest memory is needed.
    const Members members = ReadMembers(TavroUiSemanticState{});
    std::size_t save = 0;
    for (const ExpectedMember& e : f.members) {
        EXPECT_TRUE(members.contains(e.name)) << e.name;
        save += e.save ? 1 : 0;
    }
    EXPECT_EQ(save, kTavroUiSaveRecordFieldCount);
}

TEST(UiStateCapture, FullImageReadsEveryMember) {
    NativeA32Memory memory;
    MapAll(memory);
    const TavroUiSemanticState state = Capture(memory);
    // The totals are written as literals so that a change to the field tables has to be made here
    // too. The 344 save members and the 237 others make 581.
    EXPECT_EQ(state.capture.fieldsRead, 581u);
    EXPECT_EQ(state.capture.fieldsMissing, 0u);
    ExpectMembers(state, [](const ExpectedMember&) { return true; });

    // Derived members follow their sources and are not counted.
    EXPECT_TRUE(state.pause.pauseAOpen.valid);
    // Compared with the source word rather than a fixed answer, so it holds for whatever the
    // fixture stores. PauseOpenFollowsItsWord pins both outcomes.
    EXPECT_EQ(state.pause.pauseAOpen.value, state.pause.pauseA_14.value != 0);
    EXPECT_TRUE(state.pause.pauseB_64Copy.valid);
    EXPECT_EQ(state.pause.pauseB_64Copy.value, state.pause.pauseB_64.value);
    EXPECT_TRUE(state.pause.pauseC_20Copy.valid);
    EXPECT_EQ(state.pause.pauseC_20Copy.value, state.pause.pauseC_20.value);
}

TEST(UiStateCapture, SaveRecordOnly) {
    NativeA32Memory memory;
    // With only the save region present, the full capture still attempts the other records and
    // counts them as missing: 581 - 344 = 237.
    Map(memory, Fixture::Get().Region("save"));
    const TavroUiSemanticState state = Capture(memory);
    EXPECT_EQ(state.capture.fieldsRead, 344u);
    EXPECT_EQ(state.capture.fieldsMissing, 237u);
    ExpectMembers(state, [](const ExpectedMember& e) { return e.save; });
    EXPECT_FALSE(state.pause.pauseAOpen.valid);
    EXPECT_FALSE(state.pause.pauseAOpen.value);

    // The save-record overload reads the same and leaves the interface records alone.
    NativeA32Memory all;
    MapAll(all);
    const NativeA32UiMemoryReader allReader(all);
    // Here all regions are mapped, yet the overload that takes only the save context must not fill
    // the other members. They stay invalid but were never attempted, so fieldsMissing is 0 and not
    // 237 as above.
    const TavroUiSemanticState saveOnly = CaptureTavroUiState(allReader, Fixture::Get().saveContext);
    EXPECT_EQ(saveOnly.capture.fieldsRead, 344u);
    EXPECT_EQ(saveOnly.capture.fieldsMissing, 0u);
    ExpectMembers(saveOnly, [](const ExpectedMember& e) { return e.save; });
}

// An empty memory still gives a complete state with each member invalid and counted as missing.
// The capture has no separate failure result for the caller to test.
TEST(UiStateCapture, NothingMapped) {
    const NativeA32Memory memory;
    const TavroUiSemanticState state = Capture(memory);
    EXPECT_EQ(state.capture.fieldsRead, 0u);
    EXPECT_EQ(state.capture.fieldsMissing, 581u);
    ExpectMembers(state, [](const ExpectedMember&) { return false; });
}

// Adjacent members are fetched in one read, called a row here. A read that crosses from one region
// into the next fails even though both sides are mapped, so the whole row becomes invalid,
// including members that lie entirely on one side.
TEST(UiStateCapture, RowSplitAcrossRegionsIsReadWholeOrNotAtAll) {
    const Fixture& f = Fixture::Get();
    // Both offsets are relative to the save context and the range is half open. In the second case
    // the cut at 0x1567 falls inside the halfword at 0x1566, and its neighbour at 0x1568 is lost
    // with it although it lies wholly in the upper region: 2 missing, 579 read.
    struct Case {
        const char* what;
        std::uint32_t splitOffset;
        std::uint32_t begin;  // the save offsets of the failing row
        std::uint32_t end;
        std::uint64_t missing;
    };
    const Case cases[] = {
        {"inventory block", 0x008C + 0x30, 0x008C, 0x008C + 94, 86},
        {"halfword pair at 0x1566", 0x1567, 0x1566, 0x156A, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NativeA32Memory memory;
        MapSaveSplit(memory, c.splitOffset);
        // The other regions are mapped whole, so the split row is the only source of missing
        // members and the counts can be exact.
        Map(memory, f.Region("interface"));
        Map(memory, f.Region("slots"));
        const TavroUiSemanticState state = Capture(memory);
        EXPECT_EQ(state.capture.fieldsRead, 581u - c.missing);
        EXPECT_EQ(state.capture.fieldsMissing, c.missing);
        const std::uint32_t begin = f.saveContext + c.begin;
        const std::uint32_t end = f.saveContext + c.end;
        ExpectMembers(state, [&](const ExpectedMember& e) { return !(e.save && e.address >= begin && e.address < end); });
    }
}

// Records every read and passes it on.
class RecordingReader final : public GuestMemoryReader {
public:
    // Keeps a reference, so the inner reader must outlive this one.
    explicit RecordingReader(const GuestMemoryReader& inner) : inner_(inner) {}
    bool Read(std::uint32_t address, void* destination, std::uint64_t size) const override {
        // Recorded before the read is passed on, so failed attempts are listed too. The test below
        // relies on this to prove that an address was not even tried.
        reads.push_back({address, size});
        return inner_.Read(address, destination, size);
    }
    // Mutable because Read is const in the interface but still has to append here.
    mutable std::vector<std::pair<std::uint32_t, std::uint64_t>> reads;

private:
    const GuestMemoryReader& inner_;
};

TEST(UiStateCapture, FileSlotsStopAtTheSixthCopy) {
    NativeA32Memory memory;
    MapAll(memory);
    const NativeA32UiMemoryReader inner(memory);
    const RecordingReader reader(inner);
    const TavroUiGuestRoots roots = BuildVerifiedTavroUiGuestRoots(Fixture::Get().saveContext);
    const TavroUiSemanticState state = CaptureTavroUiState(reader, roots);
    EXPECT_EQ(state.fileSlots[5].health.valid, true);

    // Records are 0x15C4 bytes apart, so the sixth, at index 5, starts at 5 * 0x15C4 = 0x6CD4.
    const std::uint32_t slot5 = roots.fileSlotRecords + 0x6CD4;
    std::size_t slotReads = 0;
    bool slot5Health = false;
    for (const auto& [address, size] : reader.reads) {
        // Reads are counted by start address within the six records, which span 6 * 0x15C4 =
        // 0x8298 bytes. The next check rejects reads that start in the following 0x15C4 bytes,
        // where a seventh record would be.
        if (address >= roots.fileSlotRecords && address < roots.fileSlotRecords + 6 * 0x15C4) ++slotReads;
        EXPECT_FALSE(address >= roots.fileSlotRecords + 6 * 0x15C4 && address < roots.fileSlotRecords + 7 * 0x15C4)
            << std::hex << address;
        if (address == slot5 + 0x44 && size == 2) slot5Health = true;
    }
    // Six slots with the twelve members that ReadMembers lists for each give 72 reads.
    EXPECT_EQ(slotReads, 72u);
    EXPECT_TRUE(slot5Health);
    // One read per row: fewer than 300 reads for the whole capture.
    EXPECT_LT(reader.reads.size(), 300u);
}

TEST(UiStateCapture, PauseOpenFollowsItsWord) {
    NativeA32Memory memory;
    MapAll(memory);
    const TavroUiGuestRoots roots = BuildVerifiedTavroUiGuestRoots(Fixture::Get().saveContext);
    // Written after mapping, so the test controls the word whatever the fixture image holds.
    ASSERT_TRUE(memory.Write32(roots.pauseA + 0x14, 0));
    TavroUiSemanticState state = Capture(memory);
    EXPECT_TRUE(state.pause.pauseAOpen.valid);
    EXPECT_FALSE(state.pause.pauseAOpen.value);
    // The low byte of 0x100 is zero, so this fails if only that byte is tested or the word is
    // narrowed to 8 bits. Any set bit in the word must count as open.
    ASSERT_TRUE(memory.Write32(roots.pauseA + 0x14, 0x100));
    state = Capture(memory);
    EXPECT_TRUE(state.pause.pauseAOpen.valid);
    EXPECT_TRUE(state.pause.pauseAOpen.value);
}

TEST(UiStateCapture, SaveContextNearTheEndOfTheAddressSpaceIsUnreadableNotWrapped) {
    // The record would run past 0xFFFFFFFF; its wrapped addresses are mapped and must not be read.
    NativeA32Memory memory;
    TavroNativeGame::NativeA32MemoryRegionConfig low{"low", 0, 0x2000, true, false, {}};
    // The region ends exactly at the top of the 32-bit space: 0xFFFFF000 + 0x1000 = 0x100000000.
    TavroNativeGame::NativeA32MemoryRegionConfig high{"high", 0xFFFFF000u, 0x1000, true, false, {}};
    ASSERT_TRUE(memory.MapRegion(low, nullptr));
    ASSERT_TRUE(memory.MapRegion(high, nullptr));
    const NativeA32UiMemoryReader reader(memory);
    // Only 0x100 bytes remain above this save context, so save_0000 can be read while members at
    // higher offsets cannot.
    const TavroUiSemanticState state = CaptureTavroUiState(reader, 0xFFFFFF00u);
    EXPECT_TRUE(state.save_0000.valid);
    EXPECT_FALSE(state.mapIndex.valid);  // 0xFFFFFF00 + 0x1592 wraps into "low"
    // 0xFFFFFF00 + 0x1370 would wrap to 0x1270, also inside "low". This covers an array element
    // besides the single value above.
    EXPECT_FALSE(state.save_1370[0].valid);
    // Members past the end are still counted as missing, so the two counts add up to the full save
    // record.
    EXPECT_EQ(state.capture.fieldsRead + state.capture.fieldsMissing, 344u);
}

TEST(NativeA32UiMemoryReader, NullDestinationAndEmptyReads) {
    NativeA32Memory memory;
    ASSERT_TRUE(memory.MapRegion({"data", 0x1000, 0x100, true, false, {}}, nullptr));
    const NativeA32UiMemoryReader reader(memory);
    std::uint8_t byte = 0;
    EXPECT_FALSE(reader.Read(0x1000, nullptr, 1));
    // A read of zero bytes succeeds without looking at the destination or the address, so neither
    // the null pointer here nor the unmapped 0x9000 below matters.
    EXPECT_TRUE(reader.Read(0x1000, nullptr, 0));
    EXPECT_TRUE(reader.Read(0x9000, &byte, 0));
    // The region covers 0x1000 to 0x10FF. Its last byte is readable, but a two-byte read from
    // there runs past the end and must fail as a whole.
    EXPECT_TRUE(reader.Read(0x10FF, &byte, 1));
    EXPECT_FALSE(reader.Read(0x10FF, &byte, 2));
}

// Fresh memory for each selector scenario, with no initial image. The scenarios rely on words they
// have not written reading as 0. "interface" spans 0x00504000 to 0x0050BFFF and so holds both
// fixed words, at 0x005043F4 and 0x0050BB50.
class SelectorMemory {
public:
    SelectorMemory() {
        // EXPECT is used because GoogleTest's ASSERT macros contain a return statement that cannot
        // be used in a constructor.
        EXPECT_TRUE(memory.MapRegion({"interface", 0x00504000, 0x8000, true, false, {}}, nullptr));
        EXPECT_TRUE(memory.MapRegion({"objects", 0x00700000, 0x2000, true, false, {}}, nullptr));
    }
    NativeA32Memory memory;
};

TEST(NativeTarviPhelmSelector, ReadsOwnerChain) {
    using TavroNativeGame::NativeTarviPhelmSelectorState;
    using TavroNativeGame::ReadNativeTarviPhelmSelectorState;
    {
        SCOPED_TRACE("no owner");
        SelectorMemory m;
        ASSERT_TRUE(m.memory.Write32(0x005043F4, 7));
        NativeTarviPhelmSelectorState state;
        // A leftover value that a successful read must replace with 0, even when there is no owner
        // to follow.
        state.value = 99;
        ASSERT_TRUE(ReadNativeTarviPhelmSelectorState(m.memory, &state));
        EXPECT_TRUE(state.active);
        EXPECT_EQ(state.owner, 0u);
        EXPECT_EQ(state.ownerBytes, (std::array<std::uint8_t, 3>{}));
        EXPECT_EQ(state.value, 0u);
        EXPECT_FALSE(ReadNativeTarviPhelmSelectorState(m.memory, nullptr));
    }
    {
        SCOPED_TRACE("owner, link and value");
        SelectorMemory m;
        // The chain starts at the owner pointer in this word. Three bytes are read from owner + 4,
        // a link from owner + 0x498, and the value from link + 0x4C, so the link 0x00701000
        // written below leads to 0x0070104C.
        ASSERT_TRUE(m.memory.Write32(0x0050BB50, 0x00700000));
        ASSERT_TRUE(m.memory.Write8(0x00700004, 0x11) && m.memory.Write8(0x00700005, 0x22) &&
                    m.memory.Write8(0x00700006, 0x33));
        NativeTarviPhelmSelectorState state;
        ASSERT_TRUE(ReadNativeTarviPhelmSelectorState(m.memory, &state));
        EXPECT_FALSE(state.active);
        EXPECT_EQ(state.ownerBytes, (std::array<std::uint8_t, 3>{0x11, 0x22, 0x33}));
        EXPECT_EQ(state.value, 0u);  // the +0x498 link is 0

        ASSERT_TRUE(m.memory.Write32(0x00700498, 0x00701000));
        ASSERT_TRUE(m.memory.Write32(0x0070104C, 0xABCD));
        ASSERT_TRUE(ReadNativeTarviPhelmSelectorState(m.memory, &state));
        EXPECT_EQ(state.value, 0xABCDu);

        ASSERT_TRUE(m.memory.Write32(0x00700498, 0x00900000));  // unmapped link: value 0, still true
        ASSERT_TRUE(ReadNativeTarviPhelmSelectorState(m.memory, &state));
        // The same state object held 0xABCD after the previous read, so this also shows that the
        // old value is cleared when the link cannot be followed.
        EXPECT_EQ(state.value, 0u);
    }
    {
        SCOPED_TRACE("owner near the end of the address space");
        SelectorMemory m;
        // Maps the top page so that the owner's bytes at 0xFFFFFFF4 to 0xFFFFFFF6 can be read.
        // Only the link address then goes past the end. Unlike an unmapped link, which gives value
        // 0 and true, this makes the whole read fail.
        ASSERT_TRUE(m.memory.MapRegion({"top", 0xFFFFF000u, 0x1000, true, false, {}}, nullptr));
        ASSERT_TRUE(m.memory.MapRegion({"bottom", 0, 0x1000, true, false, {}}, nullptr));
        // owner + 0x498 wraps to 0x488, which is mapped and holds a link; it must not be followed.
        ASSERT_TRUE(m.memory.Write32(0x0050BB50, 0xFFFFFFF0u));
        ASSERT_TRUE(m.memory.Write32(0x488, 0x00700000));
        NativeTarviPhelmSelectorState state;
        // A marker that shows whether a failed read wrote to the caller's state.
        state.owner = 5;
        EXPECT_FALSE(ReadNativeTarviPhelmSelectorState(m.memory, &state));
        EXPECT_EQ(state.owner, 5u);  // unchanged on failure
    }
    {
        SCOPED_TRACE("unreadable words");
        // Uses a bare memory instead of SelectorMemory, so even the fixed words cannot be read.
        // That is a failure, unlike a readable owner word of 0, which means there is no owner.
        NativeA32Memory empty;
        NativeTarviPhelmSelectorState state;
        EXPECT_FALSE(ReadNativeTarviPhelmSelectorState(empty, &state));
    }
}

}  // namespace
}  // namespace tavro::ui
