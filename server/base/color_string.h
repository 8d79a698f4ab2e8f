// Colour strings: the text form of every colour argument, #RRGGBB or RRGGBB.
#pragma once

#include <string_view>

#include "base/color.h"

namespace qv {

// The colour a colour string stands for. Never fails: malformed text gives
// white, "#" alone gives black, a short string without "#" is filled up with
// F digits ("12" is red 0x12, green and blue 0xFF).
Color ParseColorString(std::string_view text);

// True when the text is empty once leading and trailing characters with codes
// 0-32 are removed: such an argument means "no colour" to the drawing methods.
bool isBlankColorArgument(std::string_view text);

}  // namespace qv
