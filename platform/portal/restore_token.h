#pragma once
// The RemoteDesktop portal's restore token, kept between runs: the one file the program writes.
// A desktop remembers a user's "allow" only for a program that presents the token it was given
// last, so without it the desktop asks at every start. The file holds the token alone, mode
// 0600, in a folder of the program's own (0700) under $XDG_STATE_HOME; deleting it makes the
// desktop ask again.
//
// The folder is the user's, but anything that can write there could plant a link to make the
// program write through it, or plant a token that is not one: no link is followed (the file is
// written under a temporary name and renamed into place), a file or folder owned by someone
// else is not used, and a token read back is sent only when it is a short printable text.

#include <optional>
#include <string>
#include <string_view>

namespace platform::portal {

// $XDG_STATE_HOME/velmora-clicks/remote-desktop-token, or ~/.local/state/... when that is unset
// or not an absolute path (as the XDG rules say); empty when neither gives a place.
std::string default_token_file();

// What a restore token may be: 1 to 512 printable ASCII characters, no white space. Portals
// hand out UUIDs; anything else read back (a stray edit, a truncated write, a planted file) is
// not sent.
bool plausible_token(std::string_view token);

// The token kept in `path`, if the file is a regular file of this user's, not a link, and holds
// a plausible token (one trailing newline allowed).
std::optional<std::string> load_token(const std::string& path);

// Replaces the file's content with `token`, creating the folders it needs (0700) and the file
// (0600); false when the token is not plausible or it cannot be written, which leaves any old
// file untouched.
bool save_token(const std::string& path, const std::string& token);

// Removes the file (not a link's target); nothing when it is not there.
void forget_token(const std::string& path);

}  // namespace platform::portal
