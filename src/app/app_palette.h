#pragma once

namespace penwick::app {

// Draws the program's own parts (menu bars, menus, dialogs Qt draws, any widgets) light or dark:
// in dark the Fusion style with a dark palette, in light the platform's style and palette as the
// program found them. The first call notes what the platform's were.
void apply_app_palette(bool dark);

}  // namespace penwick::app
