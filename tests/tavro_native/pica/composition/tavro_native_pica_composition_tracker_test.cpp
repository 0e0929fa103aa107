/*
 * Replays short scripts of guest block entries through a composition tracker and compares the
 * command spans and counters that result. Most scripts are rows of a table: a case names its
 * steps, the spans it should leave and its counters, and Check runs it on a tracker of its own. A
 * step is a program address with the registers and cursor seen there, and a context usually opens
 * at an entry address and closes when its return address is reached. Two longer tests build their
 * steps in loops, because they depend on the tracker's capacities for pending packet spans and for
 * actors.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "composition_script.h"

namespace composition_test {
namespace {

// Entry of the model pass routine, with the model in r0, the pass kind in r1 and the caller in
// r14. The tracker opens a pass only for callers it knows: 0x2FADDC is accepted, 0x2FADD8 is
// counted as an invalid return address.
constexpr std::uint32_t kModelPass = 0x30F4D0;
// Queues the composition current at this moment under the key in r1 when r2 is 1, and withdraws it
// when r2 is 0. A later pass can pick it up after the actor was popped or the atmosphere scope
// closed, so it has to be captured here.
constexpr std::uint32_t kQueue = 0x31487C;
// Takes a caster list in r0. Its models are marked as projected shadows for the callers 0x33EA3C
// and 0x1D04DC, while the same list from 0x33EA40 marks nothing.
constexpr std::uint32_t kShadowCasters = 0x372170;
// Primitive packets are measured with the packet cursor belonging to the object in r0, not with
// the command cursor that UI and atmosphere scopes use, so the steps set it through PacketCursor.
constexpr std::uint32_t kPrimitiveEntry = 0x313444;
constexpr std::uint32_t kPrimitiveReturn = 0x3FB984;
constexpr std::uint32_t kFade = 0x46423C;  // atmosphere scope returning to 0x2E2BD0
constexpr std::uint32_t kFadeReturn = 0x2E2BD0;
// Only the low 16 bits of r2 are kept as selector: 0x12345 is expected back as 0x2345.
constexpr std::uint32_t kSceneRenderer = 0x2D9664;  // selector in r2
// This pair stands for any UI view in the scripted cases; UiViewCases goes through the other
// pairs.
constexpr std::uint32_t kUiEntry = 0x42B9F4;
constexpr std::uint32_t kUiReturn = 0x3004E0;

// One row of the tables. The steps run in order on a new tracker, so a case may rely on nothing
// left by an earlier one. Spans are listed in the order the tracker returns them, and both spans
// and counters are complete: anything extra the tracker produces fails the case too.
struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<Expect> spans;
    // Holds only counters that are not zero. An empty map therefore states that the steps counted
    // nothing at all, as for the UI view entered from another view's caller.
    std::map<std::string, std::uint64_t> counters;
};

// Kind 0 is an opaque pass and 1 a transparent one, while 2 is invalid and also ends a pass that
// is open. The default caller 0x2FADDC is at the same time the address that closes the pass, so
// At(0x2FADDC) ends what Pass(0) began.
Step Pass(std::uint32_t kind, std::uint32_t caller = 0x2FADDC) {
    return At(kModelPass).R0(kModel).R1(kind).R14(caller);
}

// Builds one case per entry and caller pair. The cursor is at kBuf on entry and 0x40 further when
// the caller's address is reached, so one UI span of 0x40 bytes is expected, tagged with the entry
// address.
std::vector<Case> UiViewCases() {
    // 0x41EC50 is listed with two callers, so a tracker that knew only one return address per
    // entry would fail one of its cases.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> views = {
        {0x42B9F4, 0x3004E0}, {0x41EC50, 0x419830}, {0x41EC50, 0x30055C}, {0x41F308, 0x41983C}, {0x425930, 0x41EB14},
        {0x2FFF7C, 0x419824}, {0x41AFAC, 0x419890}, {0x4228E4, 0x300524}, {0x471F60, 0x30051C}, {0x477E30, 0x41984C},
        {0x42CB54, 0x300530}, {0x42A278, 0x30053C}, {0x427A3C, 0x300548}, {0x42CBCC, 0x300554}};
    std::vector<Case> cases;
    for (const auto& [entry, caller] : views) {
        std::ostringstream name;
        name << std::hex << "UI view " << entry << " called from " << caller;
        // The caller's address is used twice: in r14 to open the scope and as the program address
        // that closes it. The name carries both addresses, since it is the only thing that tells
        // these cases apart in a failure message.
        cases.push_back({name.str(),
                         {At(entry).R14(caller).Cursor(kBuf), At(caller).Cursor(kBuf + 0x40)},
                         {UiSpan(kBuf, kBuf + 0x40, entry)},
                         {{"ui_scope_entries", 1}, {"ui_scope_exits", 1}, {"ui_command_spans", 1}}});
    }
    return cases;
}

// The cases are grouped by context, and many of them fix which context wins when several are open.
// A finished UI scope replaces model spans inside its range and makes the tracker ignore
// atmosphere entries. An atmosphere scope gives its own composition to mesh packets even within a
// model pass. With neither open, the pass decides, and a mesh packet outside every context is
// counted as unattributed. Scopes do not nest: an inner entry leaves the first scope in force, and
// only the first scope's return address closes it.
std::vector<Case> ScriptedCases() {
    // A new tracker starts at epoch 1. Models drawn without an actor carry the epoch as their
    // temporal lifetime, which holds here because Check never reuses a tracker.
    const std::uint64_t epoch = 1;
    // Lifetimes are numbered on from the epoch, so the first actor pushed gets 2. That keeps an
    // actor's lifetime from ever being equal to the epoch used for models without one.
    const std::uint64_t first_lifetime = 2;
    // Several addresses are chosen for their arithmetic. A pass looks for a queued composition at
    // r8 + 8 x r4: 0x20006000 with r4 = 2 finds the one queued at 0x20006010, but 0xFFFFFFF8 with
    // r4 = 1 sums to 2^32 and must not wrap round to the one queued at 0. The large mesh is 0x100
    // bytes long, so from 0xFFFFFEF8 it ends at 0xFFFFFFF8 and is recorded, while from 0xFFFFFF00
    // it would end at 2^32 and is refused. A transparent pass shows up as 1 in the upper half of
    // the 64-bit temporal slot.
    return {
        // User-interface scopes.
        {"0x41EC50 from another view's caller opens nothing",
         {At(0x41EC50).R14(0x41983C).Cursor(kBuf), At(0x41983C).Cursor(kBuf + 0x40)},
         {},
         {}},
        {"a UI scope whose cursor did not advance records nothing",
         {At(kUiEntry).R14(kUiReturn).Cursor(kBuf), At(kUiReturn).Cursor(kBuf)},
         {},
         {{"ui_scope_entries", 1}, {"ui_scope_exits", 1}}},
        {"a UI scope with a misaligned cursor records nothing",
         {At(kUiEntry).R14(kUiReturn).Cursor(kBuf + 4), At(kUiReturn).Cursor(kBuf + 0x40)},
         {},
         {{"ui_scope_entries", 1}, {"ui_scope_exits", 1}}},
        {"a view inside a UI scope is ignored and only the scope's own exit closes it",
         {At(kUiEntry).R14(kUiReturn).Cursor(kBuf), At(0x41F308).R14(0x41983C).Cursor(kBuf + 8),
          At(0x41983C).Cursor(kBuf + 0x10), At(kUiReturn).Cursor(kBuf + 0x20)},
         {UiSpan(kBuf, kBuf + 0x20, kUiEntry)},
         {{"ui_scope_entries", 1}, {"ui_scope_exits", 1}, {"ui_command_spans", 1}}},
        {"an unreadable cursor at entry is not counted, at exit it is",
         {At(kUiEntry).R14(kUiReturn).NoCursor(), At(kUiReturn).Cursor(kBuf + 0x40),
          At(kUiEntry).R14(kUiReturn).Cursor(kBuf), At(kUiReturn).NoCursor()},
         {},
         {{"ui_scope_entries", 2}, {"ui_scope_exits", 2}, {"read_failures", 1}}},
        {"a UI span takes over the model spans written inside it",
         {At(kUiEntry).R14(kUiReturn).Cursor(kBuf), Pass(0), Mesh(kMesh, kBuf + 0x10),
          At(kUiReturn).Cursor(kBuf + 0x40)},
         {UiSpan(kBuf, kBuf + 0x40, kUiEntry)},
         {{"ui_scope_entries", 1},
          {"ui_scope_exits", 1},
          {"ui_command_spans", 1},
          {"cmb_opaque_pass_entries", 1},
          {"mesh_packet_entries", 1},
          {"recorded_packet_spans", 1}}},
        {"a mesh packet inside a UI scope carries no temporal instance",
         {At(kActorPush).R1(kActor), At(kUiEntry).R14(kUiReturn).Cursor(kBuf), Pass(0), Mesh(kMesh, kBuf + 0x10)},
         {PassSpan(kBuf + 0x10, kBuf + 0x30, 0)},
         {{"ui_scope_entries", 1},
          {"cmb_opaque_pass_entries", 1},
          {"mesh_packet_entries", 1},
          {"recorded_packet_spans", 1}}},

        // Atmosphere scopes.
        {"0x35BF50 from an unknown caller is an unrelated command list",
         {At(0x35BF50).R14(kFadeReturn).Cursor(kBuf), Mesh(kMesh, kBuf)},
         {},
         {{"ignored_unrelated_command_list_executions", 1},
          {"mesh_packet_entries", 1},
          {"unattributed_packet_spans", 1}}},
        {"another scope from an unknown caller is an invalid return address",
         {At(kFade).R14(0x2E2C04).Cursor(kBuf), Mesh(kMesh, kBuf)},
         {},
         {{"invalid_atmosphere_return_addresses", 1}, {"mesh_packet_entries", 1}, {"unattributed_packet_spans", 1}}},
        {"a scope records its whole range directly",
         {At(kSceneRenderer).R2(0x12345).R14(0x2E2BB8).Cursor(kBuf), Mesh(kMesh, kBuf + 0x10),
          At(0x2E2BB8).Cursor(kBuf + 0x40)},
         {AtmosphereSpan(kBuf, kBuf + 0x40, kSceneRenderer, 0x2345)},
         {{"atmosphere_scope_entries", 1},
          {"mesh_packet_entries", 1},
          {"atmosphere_packet_spans", 1},
          {"recorded_packet_spans", 1},
          {"direct_atmosphere_spans", 1},
          {"direct_atmosphere_bytes", 0x40},
          {"atmosphere_scope_exits", 1}}},
        {"a scope whose cursor went back recovers its packet spans",
         {At(kFade).R14(kFadeReturn).Cursor(kBuf + 0x40), Mesh(kMesh, kBuf + 0x40), Mesh(kMeshB, kBuf + 0x80),
          At(kFadeReturn).Cursor(kBuf)},
         {AtmosphereSpan(kBuf + 0x40, kBuf + 0x60, kFade, 0), AtmosphereSpan(kBuf + 0x80, kBuf + 0xA0, kFade, 0)},
         {{"atmosphere_scope_entries", 1},
          {"mesh_packet_entries", 2},
          {"atmosphere_packet_spans", 2},
          {"recorded_packet_spans", 2},
          {"invalid_atmosphere_command_ranges", 1},
          {"recovered_atmosphere_packet_spans", 2},
          {"atmosphere_scope_exits", 1}}},
        {"an empty scope range recovers its packet spans without being invalid",
         {At(kFade).R14(kFadeReturn).Cursor(kBuf), Mesh(kMesh, kBuf + 0x20), At(kFadeReturn).Cursor(kBuf)},
         {AtmosphereSpan(kBuf + 0x20, kBuf + 0x40, kFade, 0)},
         {{"atmosphere_scope_entries", 1},
          {"mesh_packet_entries", 1},
          {"atmosphere_packet_spans", 1},
          {"recorded_packet_spans", 1},
          {"recovered_atmosphere_packet_spans", 1},
          {"atmosphere_scope_exits", 1}}},
        {"an unreadable cursor at scope entry makes the range invalid",
         {At(kFade).R14(kFadeReturn).NoCursor(), At(kFadeReturn).Cursor(kBuf + 0x40)},
         {},
         {{"atmosphere_scope_entries", 1},
          {"read_failures", 1},
          {"invalid_atmosphere_command_ranges", 1},
          {"atmosphere_scope_exits", 1}}},
        {"the object scope's selector is the halfword at r0 + 28",
         {At(0x297508).R0(kSelectorObject).R14(kActorPop).Cursor(kBuf), At(kActorPop).Cursor(kBuf + 8)},
         {AtmosphereSpan(kBuf, kBuf + 8, 0x297508, 0x42)},
         {{"atmosphere_scope_entries", 1},
          {"direct_atmosphere_spans", 1},
          {"direct_atmosphere_bytes", 8},
          {"atmosphere_scope_exits", 1}}},
        {"an unreadable selector is 0xFFFF and counted on its own",
         {At(0x297508).R0(kUnmapped).R14(kActorPop).Cursor(kBuf), At(kActorPop).Cursor(kBuf + 8),
          At(0x297508).R0(0xFFFFFFF0).R14(kActorPop).Cursor(kBuf + 8), At(kActorPop).Cursor(kBuf + 0x10)},
         {AtmosphereSpan(kBuf, kBuf + 0x10, 0x297508, 0xFFFF)},
         {{"atmosphere_scope_entries", 2},
          {"atmosphere_selector_read_failures", 2},
          {"direct_atmosphere_spans", 2},
          {"coalesced_packet_spans", 1},
          {"direct_atmosphere_bytes", 0x10},
          {"atmosphere_scope_exits", 2}}},
        {"a second scope entry is nested and changes nothing",
         {At(kFade).R14(kFadeReturn).Cursor(kBuf), At(kSceneRenderer).R2(7).R14(0x2E2B8C).Cursor(kBuf + 8),
          At(0x2E2B8C).Cursor(kBuf + 0x10), At(kFadeReturn).Cursor(kBuf + 0x18)},
         {AtmosphereSpan(kBuf, kBuf + 0x18, kFade, 0)},
         {{"atmosphere_scope_entries", 1},
          {"nested_atmosphere_scope_entries", 1},
          {"direct_atmosphere_spans", 1},
          {"direct_atmosphere_bytes", 0x18},
          {"atmosphere_scope_exits", 1}}},
        {"scope entries during a UI scope are ignored",
         {At(kUiEntry).R14(kUiReturn).Cursor(kBuf), At(kFade).R14(kFadeReturn).Cursor(kBuf), Mesh(kMesh, kBuf),
          At(kFadeReturn).Cursor(kBuf + 0x20)},
         {},
         {{"ui_scope_entries", 1}, {"mesh_packet_entries", 1}, {"unattributed_packet_spans", 1}}},

        // Model passes and mesh packets.
        {"an opaque pass gives each mesh packet its model part, counted from its own base",
         {Pass(0), Mesh(kMesh, kBuf), Mesh(kMesh, kBuf + 0x20), At(0x2FADDC), Mesh(kMesh, kBuf + 0x40)},
         {PassSpan(kBuf, kBuf + 0x20, 0).Temporal(0, kModel, kMesh, 0, epoch, kBuf),
          PassSpan(kBuf + 0x20, kBuf + 0x40, 0).Temporal(0, kModel, kMesh, 0, epoch, kBuf + 0x20)},
         {{"cmb_opaque_pass_entries", 1},
          {"mesh_packet_entries", 3},
          {"recorded_packet_spans", 2},
          {"cmb_pass_exits", 1},
          {"unattributed_packet_spans", 1}}},
        {"a transparent pass of an actor uses the actor's lifetime and the pass slot",
         {At(kActorPush).R1(kActor), Pass(1, 0x3FE408), Mesh(kMesh, kBuf)},
         {PassSpan(kBuf, kBuf + 0x20, 1)
              .Actor(kActorIdentity)
              .Temporal(kActorIdentity, kModel, kMesh, 1ull << 32, first_lifetime, kBuf)},
         {{"cmb_transparent_pass_entries", 1}, {"mesh_packet_entries", 1}, {"recorded_packet_spans", 1}}},
        {"the actor with id 0x171 is lit on its own",
         {At(kActorPush).R1(kLitActor), Pass(0), Mesh(kMesh, kBuf)},
         {PassSpan(kBuf, kBuf + 0x20, 0)
              .Actor(kLitActorIdentity)
              .Temporal(kLitActorIdentity, kModel, kMesh, 0, first_lifetime, kBuf)},
         {{"cmb_opaque_pass_entries", 1}, {"mesh_packet_entries", 1}, {"recorded_packet_spans", 1}}},
        {"pass kind 2 is invalid and ends the open pass",
         {Pass(0), Pass(2), Mesh(kMesh, kBuf)},
         {},
         {{"cmb_opaque_pass_entries", 1},
          {"invalid_cmb_pass_entries", 1},
          {"mesh_packet_entries", 1},
          {"unattributed_packet_spans", 1}}},
        {"an unknown caller of the pass routine opens no pass",
         {Pass(0, 0x2FADD8), Mesh(kMesh, kBuf)},
         {},
         {{"invalid_cmb_return_addresses", 1}, {"mesh_packet_entries", 1}, {"unattributed_packet_spans", 1}}},
        {"a pass takes the whole queued composition found at r8 + 8 x r4",
         {At(kFade).R14(kFadeReturn).Cursor(kBuf), At(kQueue).R1(0x20006010).R2(1), At(kFadeReturn).Cursor(kBuf),
          Pass(0).R8(0x20006000).R4(2), Mesh(kMesh, kBuf)},
         {AtmosphereSpan(kBuf, kBuf + 0x20, kFade, 0).Temporal(0, kModel, kMesh, 0, epoch, kBuf)},
         {{"atmosphere_scope_entries", 1},
          {"atmosphere_scope_exits", 1},
          {"cmb_opaque_pass_entries", 1},
          {"mesh_packet_entries", 1},
          {"recorded_packet_spans", 1}}},
        {"a queued composition without a layer lends only its actor",
         {At(kActorPush).R1(kActor), At(kQueue).R1(0x20006010).R2(1), At(kActorPop), Pass(0).R8(0x20006010),
          Mesh(kMesh, kBuf)},
         {PassSpan(kBuf, kBuf + 0x20, 0)
              .Actor(kActorIdentity)
              .Temporal(kActorIdentity, kModel, kMesh, 0, first_lifetime, kBuf)},
         {{"cmb_opaque_pass_entries", 1}, {"mesh_packet_entries", 1}, {"recorded_packet_spans", 1}}},
        {"a key sum of 2^32 matches no queued composition",
         {At(kActorPush).R1(kActor), At(kQueue).R1(0).R2(1), At(kActorPop), Pass(0).R8(0xFFFFFFF8).R4(1),
          Mesh(kMesh, kBuf)},
         {PassSpan(kBuf, kBuf + 0x20, 0).Temporal(0, kModel, kMesh, 0, epoch, kBuf)},
         {{"cmb_opaque_pass_entries", 1}, {"mesh_packet_entries", 1}, {"recorded_packet_spans", 1}}},
        {"passes returning to 0x2FEA68 do not look up queued compositions",
         {At(kActorPush).R1(kActor), At(kQueue).R1(0x20006010).R2(1), At(kActorPop), Pass(0, 0x2FEA68).R8(0x20006010),
          Mesh(kMesh, kBuf)},
         {PassSpan(kBuf, kBuf + 0x20, 0).Temporal(0, kModel, kMesh, 0, epoch, kBuf)},
         {{"cmb_opaque_pass_entries", 1}, {"mesh_packet_entries", 1}, {"recorded_packet_spans", 1}}},
        {"queueing with r2 = 0 withdraws the composition",
         {At(kActorPush).R1(kActor), At(kQueue).R1(0x20006010).R2(1), At(kQueue).R1(0x20006010), At(kActorPop),
          Pass(0).R8(0x20006010), Mesh(kMesh, kBuf)},
         {PassSpan(kBuf, kBuf + 0x20, 0).Temporal(0, kModel, kMesh, 0, epoch, kBuf)},
         {{"cmb_opaque_pass_entries", 1}, {"mesh_packet_entries", 1}, {"recorded_packet_spans", 1}}},
        {"a projected-shadow caster list marks its models",
         {At(kShadowCasters).R0(kShadowList).R14(0x33EA3C), Pass(0), Mesh(kMesh, kBuf)},
         {PassSpan(kBuf, kBuf + 0x20, 0).Shadow().Temporal(0, kModel, kMesh, 0, epoch, kBuf)},
         {{"cmb_opaque_pass_entries", 1}, {"mesh_packet_entries", 1}, {"recorded_packet_spans", 1}}},
        {"a caster list from another caller marks nothing",
         {At(kShadowCasters).R0(kShadowList).R14(0x33EA40), Pass(0), Mesh(kMesh, kBuf)},
         {PassSpan(kBuf, kBuf + 0x20, 0).Temporal(0, kModel, kMesh, 0, epoch, kBuf)},
         {{"cmb_opaque_pass_entries", 1}, {"mesh_packet_entries", 1}, {"recorded_packet_spans", 1}}},
        {"mesh packets that cannot be a span",
         {Pass(0), Mesh(kUnmapped, kBuf), At(kMeshPacket).R0(kMesh).NoCursor(), Mesh(0xFFFFFFF8, kBuf),
          Mesh(kMeshEmpty, kBuf), Mesh(kMeshNegative, kBuf), Mesh(kMeshUnaligned, kBuf), Mesh(kMesh, kBuf + 4),
          Mesh(kMeshLarge, 0xFFFFFF00), Mesh(kMeshLarge, 0xFFFFFEF8)},
         {PassSpan(0xFFFFFEF8, 0xFFFFFFF8, 0).Temporal(0, kModel, kMeshLarge, 0, epoch, 0xFFFFFEF8)},
         {{"cmb_opaque_pass_entries", 1},
          {"mesh_packet_entries", 9},
          {"read_failures", 3},
          {"invalid_packet_spans", 3},
          {"recorded_packet_spans", 1}}},
        {"mesh packets of an atmosphere scope carry the scope",
         {At(kSceneRenderer).R2(3).R14(0x45D3E8).Cursor(kBuf), Pass(0), Mesh(kMesh, kBuf + 0x20),
          At(0x45D3E8).Cursor(kBuf + 4)},
         {AtmosphereSpan(kBuf + 0x20, kBuf + 0x40, kSceneRenderer, 3)},
         {{"atmosphere_scope_entries", 1},
          {"cmb_opaque_pass_entries", 1},
          {"mesh_packet_entries", 1},
          {"atmosphere_packet_spans", 1},
          {"recorded_packet_spans", 1},
          {"invalid_atmosphere_command_ranges", 1},
          {"recovered_atmosphere_packet_spans", 1},
          {"atmosphere_scope_exits", 1}}},

        // Primitive packets.
        {"a primitive packet outside every context names its caller",
         {At(kPrimitiveEntry).R0(kPrimitive).R14(kPrimitiveReturn).PacketCursor(kBuf),
          At(kPrimitiveReturn).PacketCursor(kBuf + 0x30)},
         {Expect(kBuf, kBuf + 0x30, 0, 2, kPrimitiveEntry, kPrimitiveReturn)},
         {{"primitive_packet_entries", 1},
          {"primitive_packet_exits", 1},
          {"primitive_packet_spans", 1},
          {"primitive_packet_bytes", 0x30}}},
        {"a primitive packet in a model pass takes the pass composition",
         {At(kShadowCasters).R0(kShadowList).R14(0x1D04DC), Pass(0),
          At(kPrimitiveEntry).R0(kPrimitive).R14(0x4527BC).PacketCursor(kBuf), At(0x4527BC).PacketCursor(kBuf + 0x10)},
         {PassSpan(kBuf, kBuf + 0x10, 0).Shadow()},
         {{"cmb_opaque_pass_entries", 1},
          {"primitive_packet_entries", 1},
          {"primitive_packet_exits", 1},
          {"primitive_packet_spans", 1},
          {"primitive_packet_bytes", 0x10}}},
        {"a primitive packet in a UI scope is interface",
         {At(kUiEntry).R14(kUiReturn).Cursor(kBuf), Pass(0),
          At(kPrimitiveEntry).R0(kPrimitive).R14(kPrimitiveReturn).PacketCursor(kBuf + 8),
          At(kPrimitiveReturn).PacketCursor(kBuf + 0x10)},
         {UiSpan(kBuf + 8, kBuf + 0x10, kUiEntry)},
         {{"ui_scope_entries", 1},
          {"cmb_opaque_pass_entries", 1},
          {"primitive_packet_entries", 1},
          {"primitive_packet_exits", 1},
          {"primitive_packet_spans", 1},
          {"primitive_packet_bytes", 8}}},
        {"a primitive packet inside an atmosphere scope merges into the scope's range",
         {At(kFade).R14(kFadeReturn).Cursor(kBuf),
          At(kPrimitiveEntry).R0(kPrimitive).R14(kPrimitiveReturn).PacketCursor(kBuf + 0x10),
          At(kPrimitiveReturn).PacketCursor(kBuf + 0x20), At(kFadeReturn).Cursor(kBuf + 0x40)},
         {AtmosphereSpan(kBuf, kBuf + 0x40, kFade, 0)},
         {{"atmosphere_scope_entries", 1},
          {"primitive_packet_entries", 1},
          {"primitive_packet_exits", 1},
          {"primitive_packet_spans", 1},
          {"primitive_packet_bytes", 0x10},
          {"direct_atmosphere_spans", 1},
          {"direct_atmosphere_bytes", 0x40},
          {"coalesced_packet_spans", 1},
          {"atmosphere_scope_exits", 1}}},
        {"a nested primitive packet entry is counted and the first packet goes on",
         {At(kPrimitiveEntry).R0(kPrimitive).R14(kPrimitiveReturn).PacketCursor(kBuf),
          At(kPrimitiveEntry).R0(kPrimitive).R14(0x3FB998).PacketCursor(kBuf + 8), At(0x3FB998),
          At(kPrimitiveReturn).PacketCursor(kBuf + 0x18)},
         {Expect(kBuf, kBuf + 0x18, 0, 2, kPrimitiveEntry, kPrimitiveReturn)},
         {{"primitive_packet_entries", 1},
          {"nested_primitive_packet_entries", 1},
          {"unmatched_primitive_packet_exits", 1},
          {"primitive_packet_exits", 1},
          {"primitive_packet_spans", 1},
          {"primitive_packet_bytes", 0x18}}},
        {"primitive packet entries and exits that make no span",
         {At(kPrimitiveReturn), At(kPrimitiveEntry).R0(kPrimitive).R14(0x3FB988),
          At(kPrimitiveEntry).R0(kPrimitive).R14(kPrimitiveReturn).PacketCursor(kBuf + 0x10),
          At(kPrimitiveReturn).PacketCursor(kBuf + 0x10),
          At(kPrimitiveEntry).R0(kPrimitive).R14(kPrimitiveReturn).PacketCursor(kBuf + 0x10),
          At(kPrimitiveReturn).PacketCursor(kBuf + 8), At(kPrimitiveEntry).R0(kUnmapped).R14(kPrimitiveReturn),
          At(kPrimitiveReturn).PacketCursor(kBuf + 0x20),
          At(kPrimitiveEntry).R0(kPrimitive).R14(kPrimitiveReturn).Word(kPrimitive, 0xFFFFFFF8), At(kPrimitiveReturn)},
         {},
         {{"unmatched_primitive_packet_exits", 1},
          {"invalid_primitive_packet_return_addresses", 1},
          {"primitive_packet_entries", 4},
          {"primitive_packet_exits", 4},
          {"invalid_primitive_packet_ranges", 4},
          {"read_failures", 2}}},
    };
}

// Runs one case from a clean state. Bus and tracker are local, so epochs, lifetimes, open scopes
// and pending spans start afresh and the fixed numbers in the tables hold. The trace puts the case
// name into a failure message, as the loops calling this have no other label.
void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    tavro_test::CompositionTestBus bus;
    MapObjects(bus);
    TavroNativePicaCompositionTracker tracker;
    RunSteps(tracker, bus, c.steps);
    // The counters are read before the spans are taken, so they describe the steps alone.
    EXPECT_EQ(Counters(tracker.Stats()), c.counters);
    // Both sides go through the same description, so a mismatch in any described field or in the
    // order of spans shows up in one comparison.
    EXPECT_EQ(Describe(TakeAll(tracker)), Describe(c.spans));
}

// Check uses only EXPECT, so one failing pair does not keep the later ones from running.
TEST(TavroNativePicaCompositionTrackerTest, UiViewPairsRecordTheirScopes) {
    for (const Case& c : UiViewCases()) Check(c);
}

// The order of the cases does not matter, so a new one can go in anywhere within its group.
TEST(TavroNativePicaCompositionTrackerTest, ScriptedBlockEntries) {
    for (const Case& c : ScriptedCases()) Check(c);
}

// A scope whose exit never comes keeps no more packet spans than the pending queue holds; the rest are
// counted as evicted, and an exit with an empty range recovers exactly the kept ones.
TEST(TavroNativePicaCompositionTrackerTest, AnAtmosphereScopeKeepsAtMostTheQueueCapacityOfPacketSpans) {
    // Taken from the tracker itself, so the test follows a change of the capacity without new
    // numbers.
    constexpr std::uint64_t kKept = TavroNativePicaCompositionTracker::kAtmospherePacketSpanCapacity;
    constexpr std::uint32_t kBeyond = 3;
    std::vector<Step> steps{At(kFade).R14(kFadeReturn).Cursor(kBuf)};
    // A packet of kMesh covers 0x20 bytes and the next starts 0x40 further on, so a gap of 0x20
    // bytes separates them. No two packets touch, and each one has to be kept or evicted as a span
    // of its own.
    for (std::uint32_t i = 0; i < kKept + kBeyond; ++i) steps.push_back(Mesh(kMesh, kBuf + 0x40 * i));
    // The cursor is back at its entry value, which makes the scope's range empty. An advanced
    // cursor would record the range as one span and hide which packets were kept.
    steps.push_back(At(kFadeReturn).Cursor(kBuf));
    tavro_test::CompositionTestBus bus;
    MapObjects(bus);
    TavroNativePicaCompositionTracker tracker;
    RunSteps(tracker, bus, steps);
    // Every mesh packet is counted on entry, but only the kept ones count as recorded. No invalid
    // range is listed, since an empty range is not an error.
    EXPECT_EQ(Counters(tracker.Stats()), (std::map<std::string, std::uint64_t>{
                                             {"atmosphere_scope_entries", 1},
                                             {"mesh_packet_entries", kKept + kBeyond},
                                             {"atmosphere_packet_spans", kKept},
                                             {"recorded_packet_spans", kKept},
                                             {"evicted_packet_spans", kBeyond},
                                             {"recovered_atmosphere_packet_spans", kKept},
                                             {"atmosphere_scope_exits", 1},
                                         }));
    const std::vector<Span> spans = TakeAll(tracker);
    ASSERT_EQ(spans.size(), kKept);
    EXPECT_EQ(spans.front().begin, kBuf);
    // Together with the first span at kBuf this shows which packets are lost: the last three, at
    // indices kKept to kKept + 2. The queue turns new packets away when full and does not drop its
    // oldest ones.
    EXPECT_EQ(spans.back().begin, kBuf + 0x40 * (kKept - 1));
}

// Actors pushed beyond the stack's capacity are not kept, yet their pops are matched: while too deep the
// deepest kept actor owns the geometry, and once unwound the outer actor owns it again.
TEST(TavroNativePicaCompositionTrackerTest, ActorsPushedBeyondTheStacksCapacityAreNotKept) {
    // The expectations need a capacity of at least two, because the outermost and the deepest kept
    // actor have to differ.
    constexpr std::size_t kCapacity = TavroNativePicaCompositionTracker::kActorStackCapacity;
    std::vector<Step> steps{At(kActorPush).R1(kActor)};
    // Starts at 1 because kActor already holds the bottom place. After the loop the stack is
    // exactly full, with kLitActor on top.
    for (std::size_t i = 1; i < kCapacity; ++i) steps.push_back(At(kActorPush).R1(kLitActor));
    steps.push_back(At(kActorPush).R1(kActor));  // beyond the capacity
    steps.push_back(Pass(0));
    steps.push_back(Mesh(kMesh, kBuf));
    // There were kCapacity + 1 pushes, so this many pops leaves one actor, the bottom one. The
    // first pop has to be matched with the push that was not kept. If it removed a kept actor
    // instead, the stack would be empty here and the second span would have no actor.
    for (std::size_t i = 0; i < kCapacity; ++i) steps.push_back(At(kActorPop));
    // The pass is entered again because an open pass keeps the actor it was entered with; without
    // this step the second mesh would still belong to kLitActor.
    steps.push_back(Pass(0));
    steps.push_back(Mesh(kMesh, kBuf + 0x40));
    tavro_test::CompositionTestBus bus;
    MapObjects(bus);
    TavroNativePicaCompositionTracker tracker;
    RunSteps(tracker, bus, steps);
    const std::vector<Span> spans = TakeAll(tracker);
    ASSERT_EQ(spans.size(), 2u);
    // The actor pushed last was kActor, so finding kLitActor here proves that the push beyond the
    // capacity did not overwrite the top of the stack.
    EXPECT_EQ(spans[0].native_actor_identity, kLitActorIdentity);
    EXPECT_EQ(spans[1].native_actor_identity, kActorIdentity);
}

}  // namespace
}  // namespace composition_test
