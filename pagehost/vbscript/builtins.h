// The language's built-in functions and constants (Len, Mid, CInt, Now,
// vbCrLf ...), looked up by lower-case name.
#pragma once

#include <string_view>
#include <vector>

#include "vbscript/value.h"

namespace vbscript {

class Interpreter;

using BuiltinFunction = Value (*)(Interpreter&, std::vector<Value>&);

struct Builtin {
    const char16_t* key;  // lower case
    int minArgs;
    int maxArgs;
    BuiltinFunction function;
};

// The built-in of that name, or null.
const Builtin* findBuiltin(std::u16string_view key);

}  // namespace vbscript
