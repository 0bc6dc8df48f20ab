#pragma once

#include <string>

#include "platform/input.h"

namespace clicking {

// Display name of a key for the hotkey button: its character upper-cased (full Unicode
// mapping, so "ß" gives "SS"), else its name upper-cased, else its textual form upper-cased.
// UTF-8.
std::string key_display_name(const platform::Key& key);

}  // namespace clicking
