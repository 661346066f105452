// Every run starts clean: a stand-in game laid out as ROOT\Meteorite\Binaries\Win64\ gets its
// own user profile, ROOT\Profile\ (or, with QUELLIX_GAME_USER=NAME set, a profile named as a
// user's, Users\NAME\ beside ROOT), so whatever it writes under the profile's folders (a staged
// variant, temporary files) goes away with the game folder and no later run sees it.
#pragma once

#include <string>

// Creates the profile and its folders and points this process's profile variables at them
// (children inherit them; one that is a game of the same folder keeps what it inherited).
// Returns the profile folder, with its trailing backslash; "" when the executable does not sit
// in a game folder, and then the environment is left as it was.
std::wstring use_game_folder_profile();
