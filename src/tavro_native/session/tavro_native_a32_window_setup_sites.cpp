/*
 * Assembles the guest-address lists of a session from fixed tables, the hook lists of the runtimes
 * and the session options. BuildSessionSiteLists drives the work: the top-screen source-port list
 * is made first, because the dispatch, native block and candidate lists are derived from it.
 * Separate functions collect the addresses at which the title module must start a block, and
 * RequireBlockStarts compares such a list with the module's real block starts and throws if one is
 * absent. Nothing here keeps mutable state, so equal inputs give equal lists.
 */
#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "tavro_native/session/tavro_native_a32_window_sites.h"

namespace TavroA32Window {

namespace {

using TavroNativeGame::TavroUiProfile;

constexpr std::array<std::uint32_t, 8> kObserverFixedSites{0x2FDE9C, 0x300AA8, 0x417014, 0x1E1B54,
                                                           0x3FD27C, 0x3FD3A8, 0x3FD3B8, 0x466E2C};

// Some entries repeat addresses found elsewhere: 0x427A3C equals
// kPauseRendererVisibilityNativeDraw, and 0x41EC50 is also in the diagnostic table. The observer
// list removes such repeats when it is finished.
constexpr std::array<std::uint32_t, 11> kTopScreenObserverSites{0x42B884, 0x42B86C, 0x42B9F4, 0x300588,
                                                                0x2FEABC, 0x311364, 0x2FBC50, 0x41EC50,
                                                                0x419830, 0x427A3C, 0x2E6CD4};

constexpr std::array<std::uint32_t, 34> kObservedSiteTable{
    0x42F5CC, 0x42EC2C, 0x41DDC8, 0x442F38, 0x41EB40, 0x41EAE0, 0x41EB28, 0x419850, 0x419874,
    0x41952C, 0x4198B0, 0x419838, 0x300538, 0x300520, 0x300550, 0x30052C, 0x30055C, 0x42E644,
    0x41E984, 0x300544, 0x41988C, 0x23A930, 0x478EB8, 0x2D84C4, 0x2D84C8, 0x2E278C, 0x41EE1C,
    0x41EE74, 0x434CDC, 0x434D48, 0x41E9A4, 0x434B98, 0x424C34, 0x425878};

// Shares 33 addresses with kObservedSiteTable but is not a copy of it. This table adds 0x419830,
// 0x1DADCC and 0x42B9F4, while 0x2E278C is left out because BuildSourcePortSites appends it as
// kTopScreenGameplayCompositionPrefix. An edit to one table therefore does not carry over to the
// other.
constexpr std::array<std::uint32_t, 36> kSourcePortSiteTable{
    0x42F5CC, 0x42EC2C, 0x42E644, 0x41DDC8, 0x442F38, 0x41EAE0, 0x41EB28, 0x419850, 0x419874,
    0x41952C, 0x4198B0, 0x419838, 0x300538, 0x300520, 0x300550, 0x30052C, 0x419830, 0x30055C,
    0x41E984, 0x300544, 0x41988C, 0x23A930, 0x478EB8, 0x2D84C4, 0x2D84C8, 0x1DADCC, 0x41EE1C,
    0x41EE74, 0x434CDC, 0x434D48, 0x41E9A4, 0x434B98, 0x424C34, 0x425878, 0x42B9F4, 0x41EB40};

constexpr std::array<std::uint32_t, 20> kDiagnosticSiteTable{
    0x18CBB8, 0x1DA9F8, 0x1DA4F4, 0x41E968, 0x41EC50, 0x42F9A8, 0x46B114, 0x450B60, 0x2E2E60, 0x2E7AE0,
    0x2CE040, 0x2D2EF4, 0x2DBCBC, 0x490D60, 0x2D33CC, 0x30AB9C, 0x4667B8, 0x415AE4, 0x3025C0, 0x3FD420};

constexpr std::uint32_t kFileSelectDiagnosticSite = 0x16CB78;
// Four bytes, one A32 instruction, past the site 0x478EB8 that both large tables contain.
constexpr std::uint32_t kTouchUpdateEnd = 0x478EBC;

// The input must not view the output vector itself, because the insert may reallocate the storage
// being read. An empty span adds nothing.
void Append(std::vector<std::uint32_t>& out, std::span<const std::uint32_t> in) {
    out.insert(out.end(), in.begin(), in.end());
}

// std::unique drops only adjacent equals, so the sort has to come first. For example, 0x41EC50,
// 0x41E968, 0x41EC50 becomes 0x41E968, 0x41EC50.
void SortUnique(std::vector<std::uint32_t>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

bool TopScreen(const SessionSiteOptions& options) { return options.uiProfile == TavroUiProfile::TopScreen; }

}  // namespace

// These spans view constants with static storage, so callers may keep them for the whole run.
std::span<const std::uint32_t> ObserverFixedSites() { return kObserverFixedSites; }
std::span<const std::uint32_t> TopScreenObserverSites() { return kTopScreenObserverSites; }
std::span<const std::uint32_t> ObservedSiteTable() { return kObservedSiteTable; }
std::span<const std::uint32_t> SourcePortSiteTable() { return kSourcePortSiteTable; }
std::span<const std::uint32_t> DiagnosticSiteTable() { return kDiagnosticSiteTable; }

std::vector<std::uint32_t> BuildObserverSites(const SessionHookLists& hooks, const SessionSiteOptions& options) {
    std::vector<std::uint32_t> sites;
    Append(sites, kObserverFixedSites);
    Append(sites, hooks.actorVisibilityHookPcs);
    Append(sites, hooks.objectBankHookPcs);
    Append(sites, hooks.rainHookPcs);
    Append(sites, hooks.compositionHookPcs);
    // Player temporal hooks are observed only when their bridge is enabled, whatever the profile.
    if (options.playerTemporalBridge) Append(sites, hooks.playerTemporalHookPcs);
    Append(sites, hooks.uiEntryPoints);
    if (TopScreen(options)) {
        sites.push_back(kPauseUiUpdate);
        Append(sites, kTopScreenObserverSites);
        Append(sites, kObservedSiteTable);
        Append(sites, hooks.controlFlowSites);
        Append(sites, hooks.floatLoadSites);
        Append(sites, hooks.dungeonMapIconSites);
        Append(sites, hooks.itemDispatchEntries);
        sites.push_back(TavroNativeGame::kTopScreenInputUpdateBoundary);
        Append(sites, hooks.gameplayHookPcs);
    }
    // Independent of the profile. With the top-screen profile as well, 0x41E968 arrives twice,
    // once as kPauseUiUpdate and once from this table.
    if (options.extendedDiagnostics) {
        Append(sites, kDiagnosticSiteTable);
        sites.push_back(kFileSelectDiagnosticSite);
    }
    std::sort(sites.begin(), sites.end());
    if (options.hdFonts) {
        sites.push_back(TavroNativeGame::kNativeQbfA4Blit);
        sites.push_back(TavroNativeGame::kNativeQbfLookup);
    }
    // Has to follow the last append, font sites included, so that the returned list is ascending
    // and free of repeats.
    SortUnique(sites);
    return sites;
}

// Left unsorted on purpose: the result keeps table order, followed by the hook lists in the order
// appended. Callers that need ascending addresses sort their own copy.
std::vector<std::uint32_t> BuildSourcePortSites(const SessionHookLists& hooks) {
    std::vector<std::uint32_t> sites;
    Append(sites, kSourcePortSiteTable);
    Append(sites, hooks.controlFlowSites);
    Append(sites, hooks.floatLoadSites);
    Append(sites, hooks.dungeonMapIconSites);
    Append(sites, hooks.itemDispatchEntries);
    sites.push_back(kTopScreenGameplayCompositionPrefix);
    sites.push_back(TavroNativeGame::kTopScreenInputUpdateBoundary);
    Append(sites, hooks.gameplayHookPcs);
    return sites;
}

std::vector<std::uint32_t> BuildNativeBlockSites(const SessionHookLists& hooks, const SessionSiteOptions& options,
                                                 std::span<const std::uint32_t> sourcePortSites) {
    std::vector<std::uint32_t> sites;
    if (TopScreen(options)) {
        Append(sites, hooks.gameplayHookPcs);
        // The u suffixes matter: the braced list needs a single element type, and the named
        // constant is already unsigned.
        for (std::uint32_t pc : {0x23A930u, 0x2D84C4u, kTopScreenGameplayCompositionPrefix, 0x1DADCCu, 0x42B9F4u}) {
            sites.push_back(pc);
        }
        // The span built by BuildSourcePortSites already holds the gameplay hooks and the five
        // addresses above, so they overlap here and the final SortUnique merges them.
        Append(sites, sourcePortSites);
        sites.push_back(TavroNativeGame::kTopScreenInputUpdateBoundary);
        sites.push_back(kPauseRendererVisibilityNativeDraw);
        Append(sites, hooks.itemDispatchEntries);
    }
    // Outside the top-screen profile the object bank and rain hooks are the whole list.
    Append(sites, hooks.objectBankHookPcs);
    Append(sites, hooks.rainHookPcs);
    SortUnique(sites);
    return sites;
}

std::vector<std::uint32_t> BuildNativeCandidateSites(const SessionHookLists& hooks, const SessionSiteOptions& options,
                                                     std::span<const std::uint32_t> sourcePortSites) {
    std::vector<std::uint32_t> sites;
    Append(sites, hooks.typedGameplayEntryPoints);
    Append(sites, hooks.compiledFunctionEntryPoints);
    // Compiled entry points are candidates in every profile, whereas the source-port sites join
    // only for the top screen.
    if (TopScreen(options)) Append(sites, sourcePortSites);
    Append(sites, hooks.objectBankHookPcs);
    Append(sites, hooks.rainHookPcs);
    SortUnique(sites);
    return sites;
}

std::vector<std::uint32_t> BuildSourcePortDispatchList(const SessionHookLists& hooks,
                                                       std::span<const std::uint32_t> sourcePortSites) {
    // Works on a copy, since the caller's source-port list must keep its table order.
    std::vector<std::uint32_t> list(sourcePortSites.begin(), sourcePortSites.end());
    list.push_back(kPauseRendererVisibilityNativeDraw);
    Append(list, hooks.itemDispatchEntries);
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<std::uint32_t> TopScreenRequiredBlockStarts(const SessionHookLists& hooks,
                                                        std::span<const std::uint32_t> dispatchList) {
    std::vector<std::uint32_t> required(dispatchList.begin(), dispatchList.end());
    Append(required, hooks.controlFlowTargets);
    // The continuation is the next A32 instruction, four bytes on: a load site at 0x300520
    // requires a block start at 0x300524. The sites themselves come in through the dispatch list.
    for (std::uint32_t site : hooks.floatLoadSites) required.push_back(site + 4);
    for (std::uint32_t site : hooks.dungeonMapIconSites) required.push_back(site + 4);
    required.push_back(kTouchUpdateEnd);
    return required;
}

// Takes no options because the object bank and rain hooks enter the observer, block and candidate
// lists in every profile.
std::vector<std::uint32_t> ObjectBankRequiredBlockStarts(const SessionHookLists& hooks) {
    std::vector<std::uint32_t> required;
    Append(required, hooks.objectBankHookPcs);
    Append(required, hooks.objectBankResumePcs);
    Append(required, hooks.objectBankNativeCallPcs);
    Append(required, hooks.rainHookPcs);
    Append(required, hooks.rainResumePcs);
    Append(required, hooks.rainNativeCallPcs);
    return required;
}

SessionSiteLists BuildSessionSiteLists(const SessionHookLists& hooks, const SessionSiteOptions& options) {
    SessionSiteLists lists;
    lists.observerSites = BuildObserverSites(hooks, options);
    // In other profiles both source-port lists stay empty, and the two builders below receive an
    // empty span.
    if (TopScreen(options)) {
        lists.sourcePortSites = BuildSourcePortSites(hooks);
        lists.sourcePortPcs = BuildSourcePortDispatchList(hooks, lists.sourcePortSites);
    }
    lists.nativeBlockSites = BuildNativeBlockSites(hooks, options, lists.sourcePortSites);
    lists.nativeCandidateSites = BuildNativeCandidateSites(hooks, options, lists.sourcePortSites);
    return lists;
}

void RequireBlockStarts(std::span<const std::uint32_t> required, std::span<const std::uint32_t> blockStarts,
                        const std::string& name) {
    // Sorted in a local copy because binary_search needs ascending input, which lets the caller
    // pass block starts in any order.
    std::vector<std::uint32_t> starts(blockStarts.begin(), blockStarts.end());
    std::sort(starts.begin(), starts.end());
    std::string missing;
    for (std::uint32_t address : required) {
        if (std::binary_search(starts.begin(), starts.end(), address)) continue;
        // A space, 0x and eight digits take 11 characters plus the terminator, so 16 bytes
        // suffice; 0x478EBC prints as " 0x00478EBC".
        char text[16];
        std::snprintf(text, sizeof(text), " 0x%08X", address);
        missing += text;
    }
    // Thrown only after the whole loop, so one failure reports all the absent addresses. An empty
    // required list passes.
    if (!missing.empty()) {
        throw std::runtime_error("the title module does not start a block at the " + name + " sites" + missing +
                                 "; rebuild it with whole_aot_observed_sites.json");
    }
}

}  // namespace TavroA32Window
