#pragma once

// The scene-light fields of a draw plan's light binding in the visual replay blob: the three light
// sources, the world-to-view matrix, and references to point and directional snapshots that are
// stored once per blob and shared by index afterwards.

#include <string>

#include "tavro_native/pica/pica_native_light_binding.h"
#include "tavro_native/trace/tavro_pica_visual_replay_primitives.h"

namespace TavroNativeGame::VisualReplay {

inline constexpr std::uint32_t kMaxSnapshotReference = 4096;

bool ReadLightSources(Reader& reader, Fast::Renderer3ds::PicaNativeLightBinding& binding);
bool ReadWorldToView(Reader& reader, Fast::Renderer3ds::PicaNativeLightBinding& binding);
// Index 0 leaves the handle empty; the next free index brings a new snapshot into the reader's dictionary.
bool ReadPointLightReference(Reader& reader, Fast::Renderer3ds::PicaNativeLightBinding& binding);
bool ReadDirectionalLightReference(Reader& reader, Fast::Renderer3ds::PicaNativeLightBinding& binding);

// The writers refuse what the readers would refuse, with a message naming the rule broken.
bool WriteLightSources(Writer& writer, const Fast::Renderer3ds::PicaNativeLightBinding& binding, std::string* error);
bool WriteWorldToView(Writer& writer, const Fast::Renderer3ds::PicaNativeLightBinding& binding, std::string* error);
bool WritePointLightReference(Writer& writer, const Fast::Renderer3ds::PicaNativeLightBinding& binding,
                              std::string* error);
bool WriteDirectionalLightReference(Writer& writer, const Fast::Renderer3ds::PicaNativeLightBinding& binding,
                                    std::string* error);

}  // namespace TavroNativeGame::VisualReplay
