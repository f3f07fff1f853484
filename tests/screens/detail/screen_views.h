#pragma once

// The section screens' QML modules, and those they import, live in static libraries:
// a module registers itself only when the test program refers to its registration.
void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Player();
void qml_register_types_Tesk_Metadata();
void qml_register_types_Tesk_Screens();

namespace tesk::testing {

// Keeps the section screens' views (Tesk.Screens and the modules it imports) in the
// test program.
inline void keepScreenViews()
{
    [[maybe_unused]] volatile auto shell = &qml_register_types_Tesk_Shell;
    [[maybe_unused]] volatile auto player = &qml_register_types_Tesk_Player;
    [[maybe_unused]] volatile auto metadata = &qml_register_types_Tesk_Metadata;
    [[maybe_unused]] volatile auto screens = &qml_register_types_Tesk_Screens;
}

} // namespace tesk::testing
