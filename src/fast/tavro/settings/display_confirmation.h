#pragma once

namespace Fast::Tavro {

// The keep-or-revert prompt of a display change. This build has no prompt: nothing is drawn, so its
// countdown never starts and a waiting change rolls back when the transaction says so.
void DrawDisplayConfirmation();

}  // namespace Fast::Tavro
