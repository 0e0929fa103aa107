/*
 * Checks how a session's address lists are built from hook lists and options, and how missing
 * block starts are reported. The expected lists come from address tables kept here, so an address
 * changed in the tested code has to be changed here too. StandInHooks gives each hook source
 * recognisable addresses, and each profile runs once with them and once with empty lists, called
 * the seam. The observer, native block and candidate lists are expected sorted and free of
 * duplicates, while the source port and required block start tests compare an exact, unsorted
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_native/session/tavro_native_a32_window_sites.h"

namespace {

using TavroA32Window::SessionHookLists;
using TavroA32Window::SessionSiteOptions;
using TavroNativeGame::TavroUiProfile;
using Sites = std::vector<std::uint32_t>;

// The tables as the title's code fixes them, written out here independently of the code under test.
const Sites kFixed{0x2FDE9C, 0x300AA8, 0x417014, 0x1E1B54, 0x3FD27C, 0x3FD3A8, 0x3FD3B8, 0x466E2C};
// Joins the observer sites under the top-screen profile alone. 0x41E968 and 0x41EC50 also stand in
// kDiagnostic, so with diagnostics on the merge meets them twice and must keep one of each.
const Sites kTopScreenFixed{0x41E968, 0x42B884, 0x42B86C, 0x42B9F4, 0x300588, 0x2FEABC, 0x311364,
                            0x2FBC50, 0x41EC50, 0x419830, 0x427A3C, 0x2E6CD4, 0x41E988};
// Nearly the same addresses as kSourcePort: 0x2E278C is only here, while 0x419830, 0x1DADCC and
// 0x42B9F4 are only there. The order here is free, since ExpectedObserverSites sorts its result.
const Sites kObserved{0x42F5CC, 0x42EC2C, 0x41DDC8, 0x442F38, 0x41EB40, 0x41EAE0, 0x41EB28, 0x419850, 0x419874,
                      0x41952C, 0x4198B0, 0x419838, 0x300538, 0x300520, 0x300550, 0x30052C, 0x30055C, 0x42E644,
                      0x41E984, 0x300544, 0x41988C, 0x23A930, 0x478EB8, 0x2D84C4, 0x2D84C8, 0x2E278C, 0x41EE1C,
                      0x41EE74, 0x434CDC, 0x434D48, 0x41E9A4, 0x434B98, 0x424C34, 0x425878};
// Order matters in this table: SourcePortSitesKeepTheirTableOrder compares it element by element,
// so sorting it or putting an address in another place fails that test.
const Sites kSourcePort{0x42F5CC, 0x42EC2C, 0x42E644, 0x41DDC8, 0x442F38, 0x41EAE0, 0x41EB28, 0x419850, 0x419874,
                        0x41952C, 0x4198B0, 0x419838, 0x300538, 0x300520, 0x300550, 0x30052C, 0x419830, 0x30055C,
                        0x41E984, 0x300544, 0x41988C, 0x23A930, 0x478EB8, 0x2D84C4, 0x2D84C8, 0x1DADCC, 0x41EE1C,
                        0x41EE74, 0x434CDC, 0x434D48, 0x41E9A4, 0x434B98, 0x424C34, 0x425878, 0x42B9F4, 0x41EB40};
const Sites kDiagnostic{0x18CBB8, 0x1DA9F8, 0x1DA4F4, 0x41E968, 0x41EC50, 0x42F9A8, 0x46B114,
                        0x450B60, 0x2E2E60, 0x2E7AE0, 0x2CE040, 0x2D2EF4, 0x2DBCBC, 0x490D60,
                        0x2D33CC, 0x30AB9C, 0x4667B8, 0x415AE4, 0x3025C0, 0x3FD420, 0x16CB78};
const Sites kHdFonts{0x2D2504, 0x2D2674};

// std::unique drops only neighbouring equals, so the sort has to come first: {5, 3, 5} becomes {3,
// 5, 5} and then {3, 5}. The argument is a copy, so the caller's table keeps its order.
Sites Sorted(Sites values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

Sites Join(std::initializer_list<const Sites*> parts) {
    Sites all;
    for (const Sites* part : parts) all.insert(all.end(), part->begin(), part->end());
    return Sorted(all);
}

// Stand-in hook lists of this test's own, one list per hook source, with values no table holds.
struct StandInHooks {
    // 0x100100 stands in both bank and compiled, so the candidate list has to merge the two into
    // one entry.
    Sites actor{0x100000}, bank{0x100100, 0x100104}, bankResume{0x100200}, bankCall{0x100300}, rain{0x100400},
        rainResume{0x100500}, rainCall{0x100600}, composition{0x100700}, temporal{0x100800}, ui{0x100900},
        icons{0x100A00}, items{0x100B00}, gameplay{0x100C00}, typed{0x100D00}, compiled{0x100E00, 0x100100};
    // Sites and targets have different values so that a mix-up shows: the sites belong in the
    // observer and native block lists, the targets in the required block starts.
    Sites controlSites{0x100F00}, controlTargets{0x101000}, floatSites{0x101100};

    // Reads the fields as they are now, so a test that changes one, such as bankResume, must do so
    // before calling this.
    SessionHookLists Lists() const {
        SessionHookLists hooks;
        hooks.actorVisibilityHookPcs = actor;
        hooks.objectBankHookPcs = bank;
        hooks.objectBankResumePcs = bankResume;
        hooks.objectBankNativeCallPcs = bankCall;
        hooks.rainHookPcs = rain;
        hooks.rainResumePcs = rainResume;
        hooks.rainNativeCallPcs = rainCall;
        hooks.compositionHookPcs = composition;
        hooks.playerTemporalHookPcs = temporal;
        hooks.uiEntryPoints = ui;
        hooks.controlFlowSites = controlSites;
        hooks.controlFlowTargets = controlTargets;
        hooks.floatLoadSites = floatSites;
        hooks.dungeonMapIconSites = icons;
        hooks.itemDispatchEntries = items;
        hooks.gameplayHookPcs = gameplay;
        hooks.typedGameplayEntryPoints = typed;
        hooks.compiledFunctionEntryPoints = compiled;
        return hooks;
    }
};

struct ProfileCase {
    const char* name;
    SessionSiteOptions options;
};

// The three flags are, in order, extended diagnostics, HD fonts and the player temporal bridge.
// Only the last row turns the bridge on.
const ProfileCase kProfiles[] = {
    {"tavro", {TavroUiProfile::Tavro, false, false, false}},
    {"topscreen", {TavroUiProfile::TopScreen, false, false, false}},
    {"halvoric", {TavroUiProfile::Halvoric, false, false, false}},
    {"tavro_diagnostics_fonts", {TavroUiProfile::Tavro, true, true, false}},
    {"topscreen_diagnostics_fonts_temporal", {TavroUiProfile::TopScreen, true, true, true}},
};

bool TopScreen(const SessionSiteOptions& options) { return options.uiProfile == TavroUiProfile::TopScreen; }

// A null `hooks` stands for empty hook lists. Resume, native call and control flow target
// addresses are left out, as are typed and compiled entry points, so one of them turning up in
// observerSites fails the comparison.
Sites ExpectedObserverSites(const SessionSiteOptions& options, const StandInHooks* hooks) {
    Sites all = kFixed;
    auto add = [&](const Sites& part) { all.insert(all.end(), part.begin(), part.end()); };
    if (hooks) {
        add(hooks->actor), add(hooks->bank), add(hooks->rain), add(hooks->composition), add(hooks->ui);
        if (options.playerTemporalBridge) add(hooks->temporal);
    }
    if (TopScreen(options)) {
        add(kTopScreenFixed), add(kObserved);
        if (hooks) {
            add(hooks->controlSites), add(hooks->floatSites), add(hooks->icons), add(hooks->items),
                add(hooks->gameplay);
        }
    }
    if (options.extendedDiagnostics) add(kDiagnostic);
    if (options.hdFonts) add(kHdFonts);
    return Sorted(all);
}

Sites ExpectedNativeBlockSites(const SessionSiteOptions& options, const StandInHooks* hooks) {
    Sites all;
    auto add = [&](const Sites& part) { all.insert(all.end(), part.begin(), part.end()); };
    if (TopScreen(options)) {
        add(kSourcePort);
        // Four of these seven are in kSourcePort already. 0x2E278C, 0x41E988 and 0x427A3C are new,
        // so with empty hook lists the result has 36 + 3 = 39 addresses.
        add(Sites{0x23A930, 0x2D84C4, 0x2E278C, 0x1DADCC, 0x42B9F4, 0x41E988, 0x427A3C});
        if (hooks) {
            add(hooks->gameplay), add(hooks->controlSites), add(hooks->floatSites), add(hooks->icons),
                add(hooks->items);
        }
    }
    if (hooks) add(hooks->bank), add(hooks->rain);
    return Sorted(all);
}

TEST(SessionSiteLists, EveryProfileGivesTheTablesWithTheSeamsAndWithStandInLists) {
    const StandInHooks standIn;
    for (const ProfileCase& profile : kProfiles) {
        // The cast gives both elements one type; a bare nullptr beside &standIn would stop the
        // braced list from deducing its element type.
        for (const StandInHooks* hooks : {static_cast<const StandInHooks*>(nullptr), &standIn}) {
            SCOPED_TRACE(std::string(profile.name) + (hooks ? " stand-in" : " seam"));
            const SessionHookLists lists = hooks ? hooks->Lists() : SessionHookLists{};
            const auto sites = TavroA32Window::BuildSessionSiteLists(lists, profile.options);

            EXPECT_EQ(sites.observerSites, ExpectedObserverSites(profile.options, hooks));
            EXPECT_EQ(sites.nativeBlockSites, ExpectedNativeBlockSites(profile.options, hooks));
            Sites candidates;
            if (hooks) candidates = Join({&hooks->typed, &hooks->compiled, &hooks->bank, &hooks->rain});
            if (TopScreen(profile.options)) {
                // Taken from the result under test, so this checks only that the two lists agree.
                // The table itself is compared in SourcePortSitesKeepTheirTableOrder.
                candidates.insert(candidates.end(), sites.sourcePortSites.begin(), sites.sourcePortSites.end());
                candidates = Sorted(candidates);
            }
            EXPECT_EQ(sites.nativeCandidateSites, candidates);

            if (TopScreen(profile.options)) {
                Sites dispatch = sites.sourcePortSites;
                dispatch.push_back(0x427A3C);
                if (hooks) dispatch.insert(dispatch.end(), hooks->items.begin(), hooks->items.end());
                // Sorted but not deduplicated: an address found both in sourcePortSites and in
                // items has to stand twice in sourcePortPcs.
                std::sort(dispatch.begin(), dispatch.end());
                EXPECT_EQ(sites.sourcePortPcs, dispatch);
            } else {
                EXPECT_TRUE(sites.sourcePortSites.empty());
                EXPECT_TRUE(sites.sourcePortPcs.empty());
            }
        }
    }
}

TEST(SessionSiteLists, SharedAddressesAppearOnce) {
    const SessionSiteOptions all{TavroUiProfile::TopScreen, true, true, false};
    const auto sites = TavroA32Window::BuildSessionSiteLists({}, all);
    // In the top-screen list and in the diagnostic table.
    EXPECT_EQ(std::count(sites.observerSites.begin(), sites.observerSites.end(), 0x41E968u), 1);
    EXPECT_TRUE(std::is_sorted(sites.observerSites.begin(), sites.observerSites.end()));
    // adjacent_find sees only neighbouring equals, so it proves there are no duplicates only
    // together with the sorted check above.
    EXPECT_EQ(std::adjacent_find(sites.observerSites.begin(), sites.observerSites.end()), sites.observerSites.end());
    // Fonts add their two addresses; the diagnostics their 21.
    const auto plain = TavroA32Window::BuildSessionSiteLists({}, {TavroUiProfile::Tavro, false, false, false});
    const auto fonts = TavroA32Window::BuildSessionSiteLists({}, {TavroUiProfile::Tavro, false, true, false});
    const auto diagnostics = TavroA32Window::BuildSessionSiteLists({}, {TavroUiProfile::Tavro, true, false, false});
    EXPECT_EQ(plain.observerSites.size(), 8u);
    EXPECT_EQ(fonts.observerSites.size(), 10u);
    EXPECT_EQ(diagnostics.observerSites.size(), 29u);
}

TEST(SessionSiteLists, SourcePortSitesKeepTheirTableOrder) {
    const StandInHooks standIn;
    Sites expected = kSourcePort;
    for (const Sites* part : {&standIn.controlSites, &standIn.floatSites, &standIn.icons, &standIn.items}) {
        expected.insert(expected.end(), part->begin(), part->end());
    }
    // These two fixed addresses come between the item entries and the gameplay hooks, and the
    // comparison below holds them to that place.
    expected.push_back(0x2E278C);
    expected.push_back(0x41E988);
    expected.insert(expected.end(), standIn.gameplay.begin(), standIn.gameplay.end());
    EXPECT_EQ(TavroA32Window::BuildSourcePortSites(standIn.Lists()), expected);
}

TEST(SessionBlockStartCheck, NamesEveryMissingAddressInListOrder) {
    StandInHooks standIn;
    // The higher address comes first, so a report sorted by value would not match the message
    // expected below.
    standIn.bankResume = {0x00ABCDE0, 0x00ABCD00};
    const SessionHookLists hooks = standIn.Lists();
    const Sites required = TavroA32Window::ObjectBankRequiredBlockStarts(hooks);
    // Hook, resume and native call addresses of the object bank come first, then the same three
    // groups for rain, each in its own list order.
    EXPECT_EQ(required, (Sites{0x100100, 0x100104, 0x00ABCDE0, 0x00ABCD00, 0x100300, 0x100400, 0x100500, 0x100600}));

    // The module starts every block but the two resume addresses.
    Sites starts = required;
    // The shift drops the low 12 bits: 0x00ABCDE0 and 0x00ABCD00 both give 0xABC, while the other
    // addresses give 0x100 and stay.
    starts.erase(std::remove_if(starts.begin(), starts.end(), [](std::uint32_t a) { return a >> 12 == 0xABC; }),
                 starts.end());
    // The starts now run from 0x100600 down to 0x100100, so the check has to find addresses in a
    // list that is not ascending.
    std::reverse(starts.begin(), starts.end());
    try {
        TavroA32Window::RequireBlockStarts(required, starts, "object bank");
        // Reached only if nothing was thrown; without it a silent pass would go unnoticed.
        FAIL() << "missing block starts were accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "the title module does not start a block at the object bank sites 0x00ABCDE0 0x00ABCD00; "
                     "rebuild it with whole_aot_observed_sites.json");
    }
    starts.push_back(0x00ABCDE0);
    starts.push_back(0x00ABCD00);
    EXPECT_NO_THROW(TavroA32Window::RequireBlockStarts(required, starts, "object bank"));
    // The seam lists ask for nothing, so any module passes.
    EXPECT_NO_THROW(TavroA32Window::RequireBlockStarts(TavroA32Window::ObjectBankRequiredBlockStarts({}), {},
                                                       "object bank"));
}

TEST(SessionBlockStartCheck, TopScreenStartsCoverTargetsContinuationsAndTheTouchUpdateEnd) {
    const StandInHooks standIn;
    const SessionHookLists hooks = standIn.Lists();
    const Sites dispatch{0x200000, 0x200010};
    // After the dispatch addresses and the control flow target come continuations, one four-byte
    // A32 instruction past their site: 0x101100 gives 0x101104, 0x100A00 gives 0x100A04, and
    // 0x478EB8 from the source port table gives 0x478EBC.
    EXPECT_EQ(TavroA32Window::TopScreenRequiredBlockStarts(hooks, dispatch),
              (Sites{0x200000, 0x200010, 0x101000, 0x101104, 0x100A04, 0x478EBC}));
}

}  // namespace
