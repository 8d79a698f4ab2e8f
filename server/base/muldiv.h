// Multiply-divide as the drawing surface offers it.
#pragma once

namespace qv {

// a * b / c rounded to the nearest integer, halves away from zero, with the
// product formed in 64 bits. -1 when c is 0 or the result does not fit in
// 32 bits.
int MulDiv(int a, int b, int c);

}  // namespace qv
