// Operator semantics on values.
#include "vbscript/operators.h"

#include <cmath>
#include <cstdint>
#include <cwctype>

#include "vbscript/invoke.h"

namespace vbscript {

namespace {

// The numeric types in the order that arithmetic widens them.
enum Rank { kByte = 1, kInteger, kLong, kSingle, kDouble, kDate };

// Maps an operand's variant type to its rung on the ladder. Empty and Boolean count as Integer,
// signed 8-bit and unsigned 16-bit count as Long, and every other type, strings included, counts
// as Double. Byte plus Integer therefore works at kInteger, because arithmetic takes the higher of
// the two ranks.
Rank rankOf(const Value& v)
{
    switch (v.type()) {
    case VT_UI1: return kByte;
    case VT_EMPTY:
    case VT_BOOL:
    case VT_I2: return kInteger;
    case VT_I4: return kLong;
    case VT_R4: return kSingle;
    case VT_DATE: return kDate;
    case VT_I1:
    case VT_UI2: return kLong;
    default: return kDouble;  // strings, R8 and the wide integers
    }
}

// A string operand of arithmetic as a number; non-numeric text is a type mismatch.
Value numeric(const Value& v)
{
    // Text is parsed with textIsNumeric and always becomes a Double, so "3" + 2 gives Double 5,
    // not Integer. Other scalars pass through unchanged, while arrays and objects are rejected
    // rather than converted.
    if (v.isString()) {
        double d;
        if (!textIsNumeric(v.stringView(), &d))
            throw RuntimeError(kTypeMismatch);
        return Value::real(d);
    }
    if (v.isArray() || v.isObject())
        throw RuntimeError(kTypeMismatch);
    return v;
}

// An integer result in the narrowest type from `rank` up that holds it.
Value integerResult(std::int64_t r, Rank rank)
{
    // Tries Byte only at Byte rank, Integer only at Byte or Integer rank, then Long, then Double.
    // Integer 32767 + 1 gives 32768, which fails the Integer range and comes back as Long. A
    // result beyond 32 bits becomes Double.
    if (rank == kByte && r >= 0 && r <= 255)
        return Value::byte(static_cast<std::uint8_t>(r));
    if (rank <= kInteger && r >= INT16_MIN && r <= INT16_MAX)
        return Value::integer(static_cast<std::int16_t>(r));
    if (r >= INT32_MIN && r <= INT32_MAX)
        return Value::longInt(static_cast<std::int32_t>(r));
    return Value::real(static_cast<double>(r));
}

// Infinity or NaN means the operation overflowed. A finite result stays Single only when the rank
// is Single and its magnitude fits a float; otherwise it widens to Double.
Value realResult(double r, Rank rank)
{
    if (std::isinf(r) || std::isnan(r))
        throw RuntimeError(kOverflow);
    if (rank == kSingle && std::fabs(r) <= 3.402823466e38)
        return Value::single(static_cast<float>(r));
    return Value::real(r);
}

// Serves Add, Subtract and Multiply. The operands are first made numeric, then the higher rank of
// the two picks the path: Date math, 64-bit integer math narrowed by integerResult, or floating
// point narrowed by realResult.
Value arithmetic(Op op, const Value& leftIn, const Value& rightIn)
{
    const Value left = numeric(leftIn);
    const Value right = numeric(rightIn);
    const Rank lr = rankOf(left);
    const Rank rr = rankOf(right);
    Rank rank = std::max(lr, rr);
    // With a Date operand, a product is a plain Double and Date minus Date is a Double count of
    // days. Date plus or minus a number stays a Date.
    if (rank == kDate) {
        const double a = toDouble(left);
        const double b = toDouble(right);
        if (op == Op::Multiply)
            return realResult(a * b, kDouble);
        const double r = op == Op::Add ? a + b : a - b;
        if (op == Op::Subtract && lr == kDate && rr == kDate)
            return Value::real(r);
        return Value::date(r);
    }
    // Integer 200 * Integer 200 is computed as 40000 in 64 bits, and integerResult returns it as
    // Long.
    if (rank <= kLong) {
        const std::int64_t a = toLong(left);
        const std::int64_t b = toLong(right);
        const std::int64_t r = op == Op::Add ? a + b : op == Op::Subtract ? a - b : a * b;
        return integerResult(r, rank);
    }
    const double a = toDouble(left);
    const double b = toDouble(right);
    return realResult(op == Op::Add ? a + b : op == Op::Subtract ? a - b : a * b, rank);
}

// Null wins first. Text plus text, or text plus Empty, concatenates. Text plus a number goes to
// arithmetic, so "1" + 2 turns "1" into a Double and yields Double 3.
Value add(const Value& left, const Value& right)
{
    if (left.isNull() || right.isNull())
        return Value::null();
    if (left.isString() && (right.isString() || right.isEmpty()))
        return binaryOperation(Op::Concat, left, right);
    if (right.isString() && left.isEmpty())
        return binaryOperation(Op::Concat, left, right);
    return arithmetic(Op::Add, left, right);
}

// Division always yields Double. A zero divisor raises overflow for 0 / 0 and division by zero for
// any other dividend.
Value divide(const Value& left, const Value& right)
{
    if (left.isNull() || right.isNull())
        return Value::null();
    const double a = toDouble(numeric(left));
    const double b = toDouble(numeric(right));
    if (b == 0)
        throw RuntimeError(a == 0 ? kOverflow : kDivisionByZero);
    return realResult(a / b, kDouble);
}

Value integerDivision(Op op, const Value& leftIn, const Value& rightIn)
{
    if (leftIn.isNull() || rightIn.isNull())
        return Value::null();
    const Value left = numeric(leftIn);
    const Value right = numeric(rightIn);
    const std::int64_t a = toLong(left);
    const std::int64_t b = toLong(right);
    if (b == 0)
        throw RuntimeError(kDivisionByZero);
    Rank rank = std::max(rankOf(left), rankOf(right));
    if (rank > kLong)
        rank = kLong;
    return integerResult(op == Op::Modulo ? a % b : a / b, rank);
}

// The result is always Double. A negative base with a non-integral exponent, such as (-8) ^ 0.5,
// is an invalid call rather than NaN.
Value power(const Value& left, const Value& right)
{
    if (left.isNull() || right.isNull())
        return Value::null();
    const double a = toDouble(numeric(left));
    const double b = toDouble(numeric(right));
    if (a < 0 && b != std::floor(b))
        throw RuntimeError(kInvalidCall);
    return realResult(std::pow(a, b), kDouble);
}

// Unlike the other operators, one Null operand is read as empty text; only two Nulls give Null. A
// string right operand is appended directly, anything else through toText.
Value concat(const Value& left, const Value& right)
{
    if (left.isNull() && right.isNull())
        return Value::null();
    std::u16string text = left.isNull() ? std::u16string() : toText(left);
    if (!right.isNull()) {
        if (right.isString())
            text += right.stringView();
        else
            text += toText(right);
    }
    return Value::string(text);
}

int sign(double d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// -1, 0, 1, or 2 for "Null".
int compareValues(const Value& left, const Value& right, bool leftIsLiteral, bool rightIsLiteral)
{
    // Null takes precedence over the array check. Two strings, or a string and Empty, compare code
    // unit by code unit and case-sensitively through compareText, with Empty read as "".
    if (left.isNull() || right.isNull())
        return 2;
    if (left.isArray() || right.isArray())
        throw RuntimeError(kTypeMismatch);
    const bool ls = left.isString();
    const bool rs = right.isString();
    if (ls && rs)
        return compareText(left.stringView(), right.stringView(), false);
    if (ls && right.isEmpty())
        return compareText(left.stringView(), u"", false);
    if (rs && left.isEmpty())
        return compareText(u"", right.stringView(), false);
    // Text against a number: when either side was written as a literal, numeric text compares
    // numerically, so x = "10" with x holding 9 yields -1. Non-numeric text is a type mismatch
    // against a literal number, but compares as text when only the string is literal.
    if (ls || rs) {
        const Value& text = ls ? left : right;
        const Value& number = ls ? right : left;
        const bool numberIsLiteral = ls ? rightIsLiteral : leftIsLiteral;
        const bool textIsLiteral = ls ? leftIsLiteral : rightIsLiteral;
        double d;
        if (numberIsLiteral || textIsLiteral) {
            if (textIsNumeric(text.stringView(), &d)) {
                const int c = sign(d - toDouble(number));
                return ls ? c : -c;
            }
            if (numberIsLiteral)
                throw RuntimeError(kTypeMismatch);
            const int c = compareText(text.stringView(), toText(number), false);
            return ls ? c : -c;
        }
        // A number held in a variable is less than any text.
        return ls ? 1 : -1;
    }
    // The remaining pairs, including Empty against a number and Booleans, compare as Doubles.
    const double a = toDouble(left);
    const double b = toDouble(right);
    return a < b ? -1 : a > b ? 1 : 0;
}

Value comparison(Op op, const Value& left, const Value& right, bool leftIsLiteral, bool rightIsLiteral)
{
    const int c = compareValues(left, right, leftIsLiteral, rightIsLiteral);
    // A Null from compareValues (code 2) makes every comparison Null. The default branch serves
    // GreaterEqual.
    if (c == 2)
        return Value::null();
    switch (op) {
    case Op::Equal: return Value::boolean(c == 0);
    case Op::NotEqual: return Value::boolean(c != 0);
    case Op::Less: return Value::boolean(c < 0);
    case Op::Greater: return Value::boolean(c > 0);
    case Op::LessEqual: return Value::boolean(c <= 0);
    default: return Value::boolean(c >= 0);
    }
}

// Is needs two object values and compares COM identity. Each pointer is queried for IUnknown, the
// extra reference is released at once, and the raw pointer is used if the query fails. A null
// pointer maps to nullptr, so two such values count as the same object.
Value identity(const Value& left, const Value& right)
{
    if (!left.isObject() || !right.isObject())
        throw RuntimeError(kObjectRequired);
    const auto identityOf = [](const Value& v) -> void* {
        IUnknown* p = v.raw().punkVal;
        if (!p)
            return nullptr;
        IUnknown* unknown = nullptr;
        if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))) || !unknown)
            return p;
        unknown->Release();
        return unknown;
    };
    return Value::boolean(identityOf(left) == identityOf(right));
}

bool isBooleanLike(const Value& v)
{
    return v.type() == VT_BOOL;
}

// A logical operand as the bits it stands for (booleans are 0 and -1).
std::int32_t bitsOf(const Value& v)
{
    return toLong(numeric(v));
}

Value logical(Op op, const Value& left, const Value& right)
{
    // All five operators work on 32-bit patterns: Eqv is the complement of Xor, and Imp is (Not a)
    // Or b.
    const auto apply = [op](std::int32_t a, std::int32_t b) -> std::int32_t {
        switch (op) {
        case Op::And: return a & b;
        case Op::Or: return a | b;
        case Op::Xor: return a ^ b;
        case Op::Eqv: return ~(a ^ b);
        default: return ~a | b;  // Imp
        }
    };
    // With one Null operand, the result is still decided where the other side forces it: False And
    // Null is False, True Or Null is True, and False Imp Null and Null Imp True are True. Anything
    // else is Null.
    if (left.isNull() || right.isNull()) {
        if (left.isNull() && right.isNull())
            return Value::null();
        const Value& other = left.isNull() ? right : left;
        const std::int32_t bits = bitsOf(other);
        if (op == Op::And && bits == 0)
            return other.type() == VT_BOOL ? Value::boolean(false) : integerResult(0, rankOf(other));
        if (op == Op::Or && bits == -1)
            return other.type() == VT_BOOL ? Value::boolean(true) : integerResult(-1, rankOf(other));
        if (op == Op::Imp && ((right.isNull() && bits == 0) || (left.isNull() && bits == -1)))
            return Value::boolean(true);
        return Value::null();
    }
    // Two Booleans give a Boolean. Otherwise Byte and Integer ranks are kept and wider ranks
    // narrow to Long. For example, True And an Integer 5 is -1 & 5, giving Integer 5.
    const std::int32_t r = apply(bitsOf(left), bitsOf(right));
    if (isBooleanLike(left) && isBooleanLike(right))
        return Value::boolean(r != 0);
    Rank rank = std::max(rankOf(numeric(left)), rankOf(numeric(right)));
    return integerResult(r, rank <= kInteger ? rank : kLong);
}

}  // namespace

// Compares UTF-16 code units one at a time, lower-casing each through towlower only for a text
// comparison. When one string is a prefix of the other the shorter is less, so "ab" < "abc".
int compareText(std::u16string_view a, std::u16string_view b, bool textCompare)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        if (textCompare) {
            x = static_cast<char16_t>(std::towlower(x));
            y = static_cast<char16_t>(std::towlower(y));
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool valuesEqual(const Value& left, const Value& right)
{
    // Both sides count as literals, so "1" matches the number 1 numerically, and non-numeric text
    // against a number raises a type mismatch instead of comparing unequal.
    return compareValues(plain(left), plain(right), true, true) == 0;
}

Value binaryOperation(Op op, const Value& leftIn, const Value& rightIn, bool leftIsLiteral,
                      bool rightIsLiteral)
{
    // Is is handled before plain(), so it sees the operands exactly as given; every other operator
    // works on the plain values.
    if (op == Op::Is)
        return identity(leftIn, rightIn);
    const Value left = plain(leftIn);
    const Value right = plain(rightIn);
    switch (op) {
    case Op::Add: return add(left, right);
    // add does its own Null check; Subtract and Multiply check here. Everything not listed,
    // meaning the logical operators, falls to the default branch.
    case Op::Subtract:
    case Op::Multiply:
        if (left.isNull() || right.isNull())
            return Value::null();
        return arithmetic(op, left, right);
    case Op::Divide: return divide(left, right);
    case Op::IntegerDivide:
    case Op::Modulo: return integerDivision(op, left, right);
    case Op::Power: return power(left, right);
    case Op::Concat: return concat(left, right);
    case Op::Equal:
    case Op::NotEqual:
    case Op::Less:
    case Op::Greater:
    case Op::LessEqual:
    case Op::GreaterEqual: return comparison(op, left, right, leftIsLiteral, rightIsLiteral);
    default: return logical(op, left, right);
    }
}

Value unaryOperation(Op op, const Value& operandIn)
{
    const Value operand = plain(operandIn);
    if (operand.isNull())
        return Value::null();
    // Null operands stay Null. Not flips a Boolean; otherwise it complements the bits at Integer
    // rank or below, else at Long. Not on Byte 5 gives -6, which does not fit a Byte and returns
    // as Integer.
    if (op == Op::Not) {
        if (operand.type() == VT_BOOL)
            return Value::boolean(operand.raw().boolVal == 0);
        const Value n = numeric(operand);
        const Rank rank = rankOf(n);
        return integerResult(~toLong(n), rank <= kInteger ? rank : kLong);
    }
    const Value n = numeric(operand);
    // Double, Single and Date are negated in their own type. Integers negate in 64 bits, with Byte
    // widened to Integer, so -Byte 5 is Integer -5. Negating the lowest Long widens to Double
    // through integerResult, and wider ranks negate as Double.
    switch (n.type()) {
    case VT_R8: return Value::real(-n.raw().dblVal);
    case VT_R4: return Value::single(-n.raw().fltVal);
    case VT_DATE: return Value::date(-n.raw().date);
    default: break;
    }
    const Rank rank = rankOf(n);
    if (rank > kLong)
        return Value::real(-toDouble(n));
    return integerResult(-static_cast<std::int64_t>(toLong(n)), rank == kByte ? kInteger : rank);
}

}  // namespace vbscript
