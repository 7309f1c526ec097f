#pragma once

namespace penwick::app {

// Chooses how Qt Quick composes the windows' web views, before the first window exists. Where
// OpenGL is only emulated in software (no GPU: virtual machines, remote desktops, a virtual X
// server), Qt Quick's own software renderer composes them instead: emulated OpenGL held the UI
// thread for hundreds of milliseconds at start and for tens of milliseconds on each repaint. A
// backend the person chose (QT_QUICK_BACKEND) is left as it is. Only where Qt Quick draws with
// OpenGL: not on Windows or macOS.
void choose_scene_graph_backend();

}  // namespace penwick::app
