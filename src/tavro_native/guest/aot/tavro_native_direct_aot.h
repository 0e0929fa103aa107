#pragma once

// Binding of the title code module (loaded once per process, never unloaded, its descriptors checked
// before use) and the whole-program dispatch into it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/native_a32_host_services.h"
#include "title_aot/corvane_title_aot_contract.h"

namespace tavro::recomp::a32 {
class MemoryBus;
}

namespace TavroNativeGame {

// Selects the module file before the first query; throws std::runtime_error afterwards or when the
// file is not an existing regular file.
void ConfigureTitlePlugin(const std::filesystem::path& path);

// Why the loaded module is not used (it was built against another guest memory layout), or empty:
// such a module offers no descriptor.
std::string TitlePluginRefusal();

bool TavroWholeAotPluginV2Available();
bool TavroWholeAotPluginObservesMemoryWrites();
bool TavroWholeAotPluginExecutionActive();
// Leaves compiled code at pc by unwinding through the caller's frames; never returns.
[[noreturn]] void TavroWholeAotPluginObservableExit(std::uint32_t pc, const tavro::recomp::a32::GuestState& state);
std::span<const std::uint32_t> TavroWholeAotEntryPoints();
bool TavroWholeAotAvailable();

// Where the module is looked for when none was selected: "corvane_title_aot" beside the executable.
std::filesystem::path DefaultTitlePluginPath();
// The module a run loads: the one selected, else the default one.
std::filesystem::path TitlePluginPath();

// Executable-side record of one block-level call; the module passes it through unread.
struct TavroWholeAotContext {
    tavro::recomp::a32::MemoryBus* bus = nullptr;
    NativeA32Memory* memory = nullptr;
    TavroWholeAotStats* stats = nullptr;
    TavroWholeAotExternalCallFunction external_call = nullptr;
    NativeA32BlockEntryCallback callback = nullptr;
    void* user = nullptr;
    const std::uint32_t* hooks = nullptr;
    std::uint64_t hook_count = 0;
    const TavroAotBlockEntryFilter* filter = nullptr;
    std::uint8_t skip_first_entry = 0;
    std::uint32_t blocks_remaining = 0;
    std::uint32_t blocks_run = 0;
};

// Runs compiled code of the module at pc: through its whole-program execute function when it has
// one, else through its block-level functions. False when the module has no code at pc.
bool ExecuteTavroWholeAotFunction(std::uint32_t pc, tavro::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                  tavro::recomp::a32::ExecutionResult* result, TavroWholeAotStats* stats,
                                  TavroWholeAotExternalCallFunction external_call, std::uint32_t budget,
                                  std::uint32_t* blocks_run, NativeA32BlockEntryCallback callback, void* user,
                                  const std::uint32_t* hooks, std::uint64_t hook_count,
                                  const TavroAotBlockEntryFilter* filter, bool skip_first_entry,
                                  std::uint32_t stop_address);

// Block runner handed to block-level functions: runs one block of packed operations under the
// call's budget and block-entry callback and writes the flow.
void ExecuteDirectAotBlock(TavroWholeAotFlow* flow, TavroWholeAotFrame* frame, TavroWholeAotContext* context,
                           std::uint32_t pc, const tavro::recomp::a32::PackedOp* ops, std::uint32_t count);

// True when a block-entry callback is due at pc under the hook list and its prefilter.
bool BlockEntryHooked(std::uint32_t pc, const std::uint32_t* hooks, std::uint64_t hook_count,
                      const TavroAotBlockEntryFilter* filter);

}  // namespace TavroNativeGame
