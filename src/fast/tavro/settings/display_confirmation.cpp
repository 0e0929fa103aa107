#include "fast/tavro/settings/display_confirmation.h"

namespace Fast::Tavro {

void DrawDisplayConfirmation() {}

}  // namespace Fast::Tavro
