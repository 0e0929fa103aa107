/*
 * Draws the texture pack's switches, folder fields, reload button and status lines. Typed folder
 * names live in the panel state and reach the settings only on an apply, while the switches write
 * to the settings at once. The runtime is reached through two functions, one to request a reload
 * and one to read a status snapshot, which is taken after the controls so that it follows a reload
 * requested in the same frame.
 */
#include "fast/tavro/settings/window/texture_pack_panel.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include <imgui.h>

#include "fast/tavro/settings/window/settings_layout_report.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace Fast::Tavro {

namespace {

// The field edits the string's whole allocation: the string is kept at its capacity while ImGui
// holds it and cut back to the text afterwards, so every byte ImGui writes belongs to the string.
bool FolderField(const char* label, const char* hint, std::string& text) {
    // Gives a short string room to type in before the resize callback is needed. The copy fits the
    // reserved block, and the move then hands that block to the edited string.
    if (text.capacity() < 257) {
        std::string fresh;
        fresh.reserve(271);
        fresh = text;
        text = std::move(fresh);
    }
    // Fills the spare room with zero bytes, so the old text stays terminated. A capacity of 271
    // gives ImGui a buffer of 272 bytes, the string's own terminator included.
    text.resize(text.capacity());
    // Returns true on Enter, not on each keystroke; what is typed still lands in the string
    // meanwhile.
    const bool entered = ImGui::InputTextWithHint(
        label, hint, text.data(), text.size() + 1,
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackResize, ResizeStringInput, &text);
    // Needed whether or not Enter was pressed: without it the padding would remain part of the
    // folder name and break comparisons and paths.
    text.resize(std::strlen(text.c_str()));
    return entered;
}

// Shows the folders as the runtime resolved them, which is how an empty setting still displays a
// real path.
void DrawResolvedPaths(const ::Tavro::Renderer::RaziziTexturePackStatus& status, const std::string& line,
                       bool customLoadFolder) {
    Vorn::ImGuiCompat::SeparatorText("Resolved paths");
    ImGui::TextWrapped("Load: %s", status.loadFolder.string().c_str());
    // A folder the player named that is not there loads nothing, which applying it does not show.
    std::error_code error;
    // Asked only for a folder set by the player. The error_code form reports a failed query as
    // false instead of throwing out of the drawing code.
    if (customLoadFolder && !status.loadFolder.empty() && !std::filesystem::is_directory(status.loadFolder, error)) {
        ImGui::TextWrapped("The custom texture folder %s does not exist: nothing is loaded from it until it does.",
                           status.loadFolder.string().c_str());
        SettingsUi::ReportItem("status/texture folder missing");
    }
    ImGui::TextWrapped("Dump: %s", status.dumpFolder.string().c_str());
    ImGui::Text("Indexed: %zu  Loaded: %zu  Loading: %zu  Failed: %zu", status.indexedTextures,
                status.loadedTextureCount, status.pendingLoads, status.failedTextureCount);
    SettingsUi::ReportItem("status/texture pack counts");
    ImGui::Text("PBR materials: %zu indexed  %zu loaded  %zu failed", status.indexedMaterials,
                status.loadedMaterialCount, status.failedMaterialCount);
    if (status.busy) ImGui::TextDisabled("Indexing texture and material files...");
    ImGui::Text("Dumped: %zu  Pending dumps: %zu", status.dumpedCount, status.pendingDumps);
    if (status.compressedAwaitingUpload != 0) {
        ImGui::TextDisabled("DDS/KTX awaiting compressed GPU upload: %zu", status.compressedAwaitingUpload);
    }
    // A runtime error takes the place of the panel's own status line, so at most one of the two is
    // shown.
    if (!status.lastError.empty()) {
        ImGui::TextWrapped("Error: %s", status.lastError.c_str());
        SettingsUi::ReportItem("status/texture pack error", status.lastError);
    } else if (!line.empty()) {
        ImGui::TextDisabled("%s", line.c_str());
        SettingsUi::ReportItem("status/texture pack", line);
    }
}

}  // namespace

// ImGui calls this when the text outgrows the buffer, with BufTextLen holding the length it needs.
// The first resize may move the allocation, so the pointer and the size must both be handed back;
// the second stays within the capacity and moves nothing.
int ResizeStringInput(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackResize) return 0;
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    // Hand back the whole allocation, as the field was given it.
    text->resize(text->capacity());
    data->Buf = text->data();
    data->BufSize = static_cast<int>(text->size() + 1);
    return 0;
}

// Binds the panel to the process-wide runtime; the drawing itself is in the overload below.
bool DrawRaziziTexturePackPanel(RaziziTexturePackSettings& settings, RaziziTexturePackPanelState& state) {
    ::Tavro::Renderer::RaziziTexturePackRuntime& runtime = ::Tavro::Renderer::RaziziTexturePackRuntime::Instance();
    return DrawRaziziTexturePackPanel(settings, state,
                                      {[&runtime] { runtime.Reload(); }, [&runtime] { return runtime.Snapshot(); }});
}

bool DrawRaziziTexturePackPanel(RaziziTexturePackSettings& settings, RaziziTexturePackPanelState& state,
                                const TexturePackRuntimeAccess& runtime) {
    // A folder changed elsewhere (a preset, a reloaded document) replaces text typed but not applied.
    if (!state.seeded || state.seenLoadDirectory != settings.LoadDirectory ||
        state.seenDumpDirectory != settings.DumpDirectory) {
        // Typing changes only the edit copy, so the seen copy still equals the setting and the
        // text survives. If the setting goes from "A" to "C" elsewhere, the seen "A" differs and
        // both fields are refilled, even when only one folder changed.
        state.loadFolderEdit = settings.LoadDirectory;
        state.seenLoadDirectory = settings.LoadDirectory;
        state.dumpFolderEdit = settings.DumpDirectory;
        state.seenDumpDirectory = settings.DumpDirectory;
        state.seeded = true;
    }
    bool switched = ImGui::Checkbox("Load custom textures", &settings.LoadCustomTextures);
    // The widget call stands left of ||, here and for the folder controls below; on the right it
    // would be skipped, and not drawn, once an earlier one returned true.
    switched = ImGui::Checkbox("Dump native textures", &settings.DumpTextures) || switched;
    // Dumps are named by the new hash, which only the dump's pack.json turns on.
    ImGui::TextWrapped("Dumped files are used only beside the pack.json the dump wrote: a pack without one is "
                       "looked up by the legacy hash, which their names do not carry.");

    Vorn::ImGuiCompat::SeparatorText("Folders");
    bool apply = FolderField("Custom texture folder", "Razizi default", state.loadFolderEdit);
    apply = FolderField("Texture dump folder", "Razizi default", state.dumpFolderEdit) || apply;
    apply = ImGui::Button("Apply folders") || apply;
    ImGui::SameLine();
    if (ImGui::Button("Use Razizi defaults")) {
        // An empty string stands for the default folder, as the fields' hint says.
        state.loadFolderEdit.clear();
        state.dumpFolderEdit.clear();
        apply = true;
    }
    // Enter in either field applies both folders, as the button does.
    if (apply) {
        settings.LoadDirectory = state.loadFolderEdit;
        settings.DumpDirectory = state.dumpFolderEdit;
        // Recording the values just written keeps the next frame from taking them for an outside
        // change.
        state.seenLoadDirectory = settings.LoadDirectory;
        state.seenDumpDirectory = settings.DumpDirectory;
    }

    if (ImGui::Button("Reload custom textures")) {
        // Changes no setting, so it does not count towards the return value.
        runtime.reload();
        state.status = "Custom texture and material reload requested";
    }
    // The flag comes from the applied setting, so a folder still being typed does not trigger the
    // missing-folder check.
    DrawResolvedPaths(runtime.snapshot(), state.status, !settings.LoadDirectory.empty());
    return apply || switched;
}

}  // namespace Fast::Tavro
