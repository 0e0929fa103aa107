#pragma once

#include <string>
#include <string_view>

#include "fast/tavro/settings/graphics_settings_validation.h"

namespace SettingsUi {

// "Applied" or "Rejected", then one line per issue: "<path>: <message>".
std::string DescribeApply(const Fast::Tavro::GraphicsSettingsValidation& validation);

// A tab's contents are drawn into the page itself, in an id scope named `id`: the page is the one
// region that scrolls, so a tab at the end of a long page is as tall as its contents (a child region
// filling the space left shrank to a few pixels there, and the mouse wheel over it scrolled only it).
// Controls keep the width a region of their own gave them, less the room `longestLabel` (the widest
// label beside a control there) takes, so that it is read whole at the region's edge.
void BeginTabContents(const char* id, const char* longestLabel = nullptr);
void EndTabContents();

// A line that comes and goes under a control (a note, a status): it wraps at the region's edge and
// always takes the room `longest` (the longest text it can say) takes there, one line at least, so
// the rows below stay under the pointer when it comes, goes or changes, wrapped or not. A text longer
// than `longest` takes the room it needs.
void ReservedLine(std::string_view text, std::string_view longest = {});

// A band `lines` lines of text high for the lines that come and go above a region's controls (what an
// editor says of its document and its saves): always as high, so the controls below keep their place
// whatever it says; what does not fit scrolls inside it with its scrollbar, while the mouse wheel over
// it goes on turning the page. Its texts wrap at its edge.
void BeginStatusBand(const char* id, int lines);
void EndStatusBand();

}  // namespace SettingsUi
