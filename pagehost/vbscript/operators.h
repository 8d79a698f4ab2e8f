// The operators of the language on values: arithmetic with its type ladder
// (Byte, Integer, Long, Single, Double, Date) and overflow into the next type,
// string and number comparison, logic as bitwise on numbers, Null propagation.
#pragma once

#include "vbscript/ast.h"

namespace vbscript {

// `leftIsLiteral`/`rightIsLiteral`: a comparison of text with a number written in
// the code compares as numbers; two variables of those types do not.
Value binaryOperation(Op op, const Value& left, const Value& right, bool leftIsLiteral = false,
                      bool rightIsLiteral = false);
Value unaryOperation(Op op, const Value& operand);

// -1, 0 or 1; `textCompare` ignores case (StrComp with vbTextCompare).
int compareText(std::u16string_view a, std::u16string_view b, bool textCompare);

// Whether two values compare equal as Select Case compares them.
bool valuesEqual(const Value& left, const Value& right);

}  // namespace vbscript
