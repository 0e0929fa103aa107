#pragma once

// The guest-address sets of a session: where the block-entry observer is called, where the native
// block callback may take a block, the candidates handed to the guest process, and the top-screen
// source-port sites. Pure functions of the hook lists they are given; every result is sorted and free
// of duplicates except where noted.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/ui/tavro_ui_profile.h"

namespace TavroNativeGame {
inline constexpr std::uint32_t kTopScreenInputUpdateBoundary = 0x41E988;
inline constexpr std::uint32_t kNativeQbfA4Blit = 0x2D2504;
inline constexpr std::uint32_t kNativeQbfLookup = 0x2D2674;
}  // namespace TavroNativeGame

namespace TavroA32Window {

inline constexpr std::uint32_t kPauseUiUpdate = 0x41E968;
inline constexpr std::uint32_t kTopScreenGameplayCompositionPrefix = 0x2E278C;
inline constexpr std::uint32_t kPauseRendererVisibilityNativeDraw = 0x427A3C;

// The hook addresses the session collects from its runtimes.
struct SessionHookLists {
    std::span<const std::uint32_t> actorVisibilityHookPcs;
    std::span<const std::uint32_t> objectBankHookPcs;
    std::span<const std::uint32_t> objectBankResumePcs;
    std::span<const std::uint32_t> objectBankNativeCallPcs;
    std::span<const std::uint32_t> rainHookPcs;
    std::span<const std::uint32_t> rainResumePcs;
    std::span<const std::uint32_t> rainNativeCallPcs;
    std::span<const std::uint32_t> compositionHookPcs;
    std::span<const std::uint32_t> playerTemporalHookPcs;
    std::span<const std::uint32_t> uiEntryPoints;
    // Site and target of each control-flow contract; site of each float-load contract.
    std::vector<std::uint32_t> controlFlowSites;
    std::vector<std::uint32_t> controlFlowTargets;
    std::vector<std::uint32_t> floatLoadSites;
    std::span<const std::uint32_t> dungeonMapIconSites;
    std::span<const std::uint32_t> itemDispatchEntries;
    std::span<const std::uint32_t> gameplayHookPcs;
    // Compiled code the title module offers.
    std::span<const std::uint32_t> typedGameplayEntryPoints;
    std::span<const std::uint32_t> compiledFunctionEntryPoints;
};

struct SessionSiteOptions {
    TavroNativeGame::TavroUiProfile uiProfile = TavroNativeGame::TavroUiProfile::Tavro;
    bool extendedDiagnostics = false;
    bool hdFonts = false;
    bool playerTemporalBridge = false;
};

struct SessionSiteLists {
    std::vector<std::uint32_t> observerSites;
    std::vector<std::uint32_t> nativeBlockSites;
    std::vector<std::uint32_t> nativeCandidateSites;
    // In table order, top-screen profile only.
    std::vector<std::uint32_t> sourcePortSites;
    // The native block callback's source-port list, ascending (top-screen profile only).
    std::vector<std::uint32_t> sourcePortPcs;
};

// The fixed tables of the title's code, in their order.
std::span<const std::uint32_t> ObserverFixedSites();
std::span<const std::uint32_t> TopScreenObserverSites();
std::span<const std::uint32_t> ObservedSiteTable();
std::span<const std::uint32_t> SourcePortSiteTable();
std::span<const std::uint32_t> DiagnosticSiteTable();

std::vector<std::uint32_t> BuildObserverSites(const SessionHookLists& hooks, const SessionSiteOptions& options);
std::vector<std::uint32_t> BuildSourcePortSites(const SessionHookLists& hooks);
std::vector<std::uint32_t> BuildNativeBlockSites(const SessionHookLists& hooks, const SessionSiteOptions& options,
                                                 std::span<const std::uint32_t> sourcePortSites);
std::vector<std::uint32_t> BuildNativeCandidateSites(const SessionHookLists& hooks, const SessionSiteOptions& options,
                                                     std::span<const std::uint32_t> sourcePortSites);
std::vector<std::uint32_t> BuildSourcePortDispatchList(const SessionHookLists& hooks,
                                                       std::span<const std::uint32_t> sourcePortSites);
// The addresses the module must start a block at: the dispatch list, the contract targets and
// continuations, the icon-site continuations and the end of the touch update.
std::vector<std::uint32_t> TopScreenRequiredBlockStarts(const SessionHookLists& hooks,
                                                        std::span<const std::uint32_t> dispatchList);
// Hook, resume and native-call addresses of the object bank, then of the rain adapter.
std::vector<std::uint32_t> ObjectBankRequiredBlockStarts(const SessionHookLists& hooks);

SessionSiteLists BuildSessionSiteLists(const SessionHookLists& hooks, const SessionSiteOptions& options);

// Throws "the title module does not start a block at the <name> sites 0x........; rebuild it with
// whole_aot_observed_sites.json", naming every address of `required` missing from `blockStarts`.
void RequireBlockStarts(std::span<const std::uint32_t> required, std::span<const std::uint32_t> blockStarts,
                        const std::string& name);

}  // namespace TavroA32Window
