#pragma once

namespace tesk {

// Plugs the real cloud account (sign-in screen, sign-out and account switch, the
// signed-in address) into the settings screen's account cards. Called once at start-up;
// without a backend the cards stay, and the sign-in card says why nothing can be done.
void plugCloudAccountIntoSettings();

// Plugs the update service's check dialog into the settings' update action.
void plugUpdateCheckIntoSettings();

} // namespace tesk
