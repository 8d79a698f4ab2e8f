// VBScript source to syntax tree. Every syntax error is found before the
// page runs and names its line and column.
#pragma once

#include <memory>
#include <string_view>

#include "vbscript/ast.h"

namespace vbscript {

// Parses a page (literal text and <% %> blocks) or, with wholeScript, plain
// code. Throws SyntaxError.
std::shared_ptr<const Program> parseProgram(std::string_view page, bool wholeScript = false);

}  // namespace vbscript
