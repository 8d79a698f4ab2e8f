// Built-in functions and constants. Arguments arrive evaluated; functions
// that want plain values take an object's default property themselves.
#include "vbscript/builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "vbscript/arrays.h"
#include "vbscript/class_instance.h"
#include "vbscript/dictionary.h"
#include "vbscript/interpreter.h"
#include "vbscript/operators.h"

namespace vbscript {

namespace {

using Args = std::vector<Value>;

// Returns argument i reduced by plain(), so an object gives its default value. When the caller
// passed fewer than i+1 arguments it returns Empty, so optional parameters can be read without a
// size check.
Value arg(const Args& a, std::size_t i)
{
    return i < a.size() ? plain(a[i]) : Value();
}

// An argument counts as given only when it is present and not Empty. A script that passes Empty
// explicitly therefore gets the same default as one that leaves the argument out.
bool given(const Args& a, std::size_t i)
{
    return i < a.size() && !a[i].isEmpty();
}

// Looks at the first count arguments as passed, not reduced by plain(). A count larger than the
// argument list is clamped to its size.
bool anyNull(const Args& a, std::size_t count)
{
    for (std::size_t i = 0; i < std::min(count, a.size()); ++i)
        if (a[i].isNull())
            return true;
    return false;
}

// Numeric argument for counts, positions and flags. Null raises kInvalidNull here, and any other
// conversion failure comes from toLong. A missing argument reads as Empty and converts from there.
std::int32_t longArg(const Args& a, std::size_t i)
{
    const Value v = arg(a, i);
    if (v.isNull())
        throw RuntimeError(kInvalidNull);
    return toLong(v);
}

// Text counterpart of longArg: Null raises kInvalidNull before toText runs.
std::u16string textArg(const Args& a, std::size_t i)
{
    const Value v = arg(a, i);
    if (v.isNull())
        throw RuntimeError(kInvalidNull);
    return toText(v);
}

// Only the value 1 selects case-insensitive matching. A missing or Empty argument, 0, or any other
// number keeps binary comparison.
bool textCompareArg(const Args& a, std::size_t i)
{
    return given(a, i) && longArg(a, i) == 1;
}

// ---- strings ----

Value fnLen(Interpreter&, Args& a)
{
    // The length is counted in UTF-16 code units of the text form, so Len(12345) is 5. Null passes
    // through as Null.
    const Value v = arg(a, 0);
    if (v.isNull())
        return Value::null();
    return Value::longInt(static_cast<std::int32_t>(toText(v).size()));
}

Value fnLeft(Interpreter&, Args& a)
{
    // A Null source string returns Null before the count is checked, so Left(Null, -1) gives Null
    // instead of an error.
    if (a[0].isNull())
        return Value::null();
    const std::u16string s = textArg(a, 0);
    const std::int32_t n = longArg(a, 1);
    if (n < 0)
        throw RuntimeError(kInvalidCall, "Left");
    // substr clamps the count to the string length, so Left("abc", 10) is "abc".
    return Value::string(std::u16string_view(s).substr(0, static_cast<std::size_t>(n)));
}

Value fnRight(Interpreter&, Args& a)
{
    if (a[0].isNull())
        return Value::null();
    const std::u16string s = textArg(a, 0);
    const std::int32_t n = longArg(a, 1);
    if (n < 0)
        throw RuntimeError(kInvalidCall, "Right");
    // Clamping the count first keeps s.size() - count from wrapping. Right("hello", 10) takes
    // count 5 and returns the whole string.
    const std::size_t count = std::min(s.size(), static_cast<std::size_t>(n));
    return Value::string(std::u16string_view(s).substr(s.size() - count));
}

Value fnMid(Interpreter&, Args& a)
{
    if (a[0].isNull())
        return Value::null();
    const std::u16string s = textArg(a, 0);
    const std::int32_t start = longArg(a, 1);
    // Start is 1-based, and 0 or below is an invalid call. A start past the end is legal and
    // yields an empty string further down.
    if (start < 1)
        throw RuntimeError(kInvalidCall, "Mid");
    // npos as the count means "to the end" when the third argument is left out or Empty.
    std::size_t count = std::u16string::npos;
    if (given(a, 2)) {
        const std::int32_t n = longArg(a, 2);
        if (n < 0)
            throw RuntimeError(kInvalidCall, "Mid");
        count = static_cast<std::size_t>(n);
    }
    if (static_cast<std::size_t>(start) > s.size())
        return Value::string(u"");
    // Converts the 1-based start to a 0-based offset. Mid("hello", 2, 3) reads 3 units from offset
    // 1 and gives "ell".
    return Value::string(std::u16string_view(s).substr(static_cast<std::size_t>(start) - 1, count));
}

// Case-insensitive search lowercases both texts and searches the lowered copy. The offset from is
// applied to that copy, and callers use the returned index as a position in the original text.
std::size_t findText(std::u16string_view in, std::u16string_view what, std::size_t from, bool textCompare)
{
    if (!textCompare)
        return in.find(what, from);
    const std::u16string lowerIn = lowerCase(in);
    return std::u16string_view(lowerIn).find(lowerCase(what), from);
}

Value fnInStr(Interpreter&, Args& a)
{
    // InStr([start,] string1, string2[, compare])
    std::size_t first = 0;
    // The start position is only read from the front when three or more arguments are passed. With
    // two, the strings sit at indices 0 and 1 and first stays 0.
    std::int32_t start = 1;
    if (a.size() >= 3) {
        start = longArg(a, 0);
        if (start < 1)
            throw RuntimeError(kInvalidCall, "InStr");
        first = 1;
    }
    if (a[first].isNull() || a[first + 1].isNull())
        return Value::null();
    const std::u16string s = textArg(a, first);
    const std::u16string what = textArg(a, first + 1);
    // An empty search text may match one position past the end: InStr(4, "abc", "") returns 4,
    // while InStr(5, "abc", "") returns 0. With a non-empty search, any start past the end of s
    // gives 0.
    if (static_cast<std::size_t>(start) > s.size() + (what.empty() ? 1 : 0))
        return Value::longInt(0);
    if (what.empty())
        return Value::longInt(start);
    const std::size_t at = findText(s, what, static_cast<std::size_t>(start - 1),
                                    textCompareArg(a, first + 2));
    // Converts the 0-based hit back to 1-based, with 0 meaning not found.
    return Value::longInt(at == std::u16string::npos ? 0 : static_cast<std::int32_t>(at + 1));
}

Value fnInStrRev(Interpreter&, Args& a)
{
    // InStrRev(string1, string2[, start[, compare]])
    if (a[0].isNull() || a[1].isNull())
        return Value::null();
    std::u16string s = textArg(a, 0);
    std::u16string what = textArg(a, 1);
    // -1 stands for "search from the end", so an explicit -1 and a missing start behave alike. 0
    // and anything below -1 are rejected.
    std::int32_t start = given(a, 2) ? longArg(a, 2) : -1;
    if (start == 0 || start < -1)
        throw RuntimeError(kInvalidCall, "InStrRev");
    if (start == -1)
        start = static_cast<std::int32_t>(s.size());
    // An empty search text returns the start position itself, before the range check, so
    // InStrRev("abc", "", 7) gives 7.
    if (what.empty())
        return Value::longInt(start);
    if (static_cast<std::size_t>(start) > s.size())
        return Value::longInt(0);
    if (textCompareArg(a, 3)) {
        s = lowerCase(s);
        what = lowerCase(what);
    }
    // A search text longer than the searched prefix cannot match, so 0 is returned without
    // searching.
    if (what.size() > static_cast<std::size_t>(start))
        return Value::longInt(0);
    // Only the first start units are searched, and rfind returns the last match lying fully inside
    // them. InStrRev("abcabc", "bc") searches all 6 units, finds offset 4 and returns 5.
    const std::size_t at = std::u16string_view(s).substr(0, static_cast<std::size_t>(start)).rfind(what);
    return Value::longInt(at == std::u16string::npos ? 0 : static_cast<std::int32_t>(at + 1));
}

Value fnReplace(Interpreter&, Args& a)
{
    // Replace(expression, find, replacewith[, start[, count[, compare]]])
    if (a[0].isNull() || a[1].isNull() || a[2].isNull())
        return Value::null();
    const std::u16string s = textArg(a, 0);
    const std::u16string what = textArg(a, 1);
    const std::u16string with = textArg(a, 2);
    const std::int32_t start = given(a, 3) ? longArg(a, 3) : 1;
    const std::int32_t count = given(a, 4) ? longArg(a, 4) : -1;
    // A count of -1 means replace every match. Other negative counts, and any start below 1, are
    // invalid.
    if (start < 1 || count < -1)
        throw RuntimeError(kInvalidCall, "Replace");
    // The result begins at start, dropping the text before it: Replace("abcabc", "b", "x", 3)
    // works on "cabc" and returns "caxc". A start past the end gives an empty string.
    if (static_cast<std::size_t>(start) > s.size())
        return Value::string(u"");
    const std::u16string_view rest = std::u16string_view(s).substr(static_cast<std::size_t>(start) - 1);
    // An empty search text or a zero count still returns the text cut at start, with nothing
    // replaced.
    if (what.empty() || count == 0)
        return Value::string(rest);
    const bool textCompare = textCompareArg(a, 5);
    std::u16string out;
    std::size_t at = 0;
    std::int32_t done = 0;
    // Each pass copies the text between the previous match and this one, then appends the
    // replacement. Matching resumes after the whole match, so matches never overlap and inserted
    // text is never searched again.
    while (count == -1 || done < count) {
        const std::size_t found = findText(rest, what, at, textCompare);
        if (found == std::u16string::npos)
            break;
        out.append(rest.substr(at, found - at));
        out += with;
        at = found + what.size();
        ++done;
    }
    // Whatever follows the last replaced match is appended unchanged. When nothing matched, that
    // is all of rest.
    out.append(rest.substr(at));
    return Value::string(out);
}

Value fnSplit(Interpreter&, Args& a)
{
    if (a[0].isNull())
        return Value::null();
    const std::u16string s = textArg(a, 0);
    // Without a delimiter the text splits on single spaces.
    const std::u16string delimiter = given(a, 1) ? textArg(a, 1) : std::u16string(u" ");
    const std::int32_t limit = given(a, 2) ? longArg(a, 2) : -1;
    if (limit < -1)
        throw RuntimeError(kInvalidCall, "Split");
    std::vector<Value> parts;
    // An empty string or a limit of 0 gives a zero-length array, not one holding an empty string.
    if (s.empty() || limit == 0)
        return makeArray(std::move(parts));
    // An empty delimiter cannot split anything, so the whole text becomes a single element.
    if (delimiter.empty()) {
        parts.push_back(Value::string(s));
        return makeArray(std::move(parts));
    }
    const bool textCompare = textCompareArg(a, 3);
    std::size_t at = 0;
    // The loop stops at limit-1 pieces so the last element can hold the unsplit remainder:
    // Split("a,b,c", ",", 2) gives "a" and "b,c".
    while (limit == -1 || static_cast<std::int32_t>(parts.size()) < limit - 1) {
        const std::size_t found = findText(s, delimiter, at, textCompare);
        if (found == std::u16string::npos)
            break;
        parts.push_back(Value::string(std::u16string_view(s).substr(at, found - at)));
        at = found + delimiter.size();
    }
    // The tail after the last delimiter is always added. A trailing delimiter therefore yields a
    // final empty element.
    parts.push_back(Value::string(std::u16string_view(s).substr(at)));
    return makeArray(std::move(parts));
}

Value fnJoin(Interpreter&, Args& a)
{
    const std::vector<Value> items = vectorElementsOf(a[0]);
    const std::u16string delimiter = given(a, 1) ? textArg(a, 1) : std::u16string(u" ");
    std::u16string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += delimiter;
        // Null elements add no text, but the delimiter is still placed around them, so
        // Join(Array("a", Null, "b"), ",") gives "a,,b".
        if (!items[i].isNull())
            out += toText(plain(items[i]));
    }
    return Value::string(out);
}

Value fnFilter(Interpreter&, Args& a)
{
    const std::vector<Value> items = vectorElementsOf(a[0]);
    const std::u16string what = textArg(a, 1);
    // Include defaults to true, which keeps elements that contain the search text. False keeps
    // those that do not.
    const bool include = given(a, 2) ? toBoolean(arg(a, 2)) : true;
    const bool textCompare = textCompareArg(a, 3);
    std::vector<Value> kept;
    for (const Value& item : items) {
        // Null elements are matched as empty text. Every kept element is stored as its text form,
        // so numbers come back as strings.
        const std::u16string text = item.isNull() ? std::u16string() : toText(plain(item));
        // With an empty search text, find returns 0 for every element, so each element counts as
        // found.
        const bool found = findText(text, what, 0, textCompare) != std::u16string::npos;
        if (found == include)
            kept.push_back(Value::string(text));
    }
    return makeArray(std::move(kept));
}

Value fnUCase(Interpreter&, Args& a)
{
    return a[0].isNull() ? Value::null() : Value::string(upperCase(textArg(a, 0)));
}

Value fnLCase(Interpreter&, Args& a)
{
    return a[0].isNull() ? Value::null() : Value::string(lowerCase(textArg(a, 0)));
}

// Shared by Trim, LTrim and RTrim. Only the space character U+0020 is removed, so tabs and line
// breaks stay.
Value trimmed(Args& a, bool left, bool right)
{
    if (a[0].isNull())
        return Value::null();
    const std::u16string s = textArg(a, 0);
    std::size_t first = 0;
    std::size_t last = s.size();
    if (left)
        while (first < last && s[first] == u' ')
            ++first;
    if (right)
        while (last > first && s[last - 1] == u' ')
            --last;
    // When the text is all spaces, first meets last and the result is empty.
    return Value::string(std::u16string_view(s).substr(first, last - first));
}

Value fnTrim(Interpreter&, Args& a)
{
    return trimmed(a, true, true);
}
Value fnLTrim(Interpreter&, Args& a)
{
    return trimmed(a, true, false);
}
Value fnRTrim(Interpreter&, Args& a)
{
    return trimmed(a, false, true);
}

// Used for the lengths of strings about to be built. Each UTF-16 unit takes two bytes, so the byte
// size is checked against the interpreter's memory limit and kOutOfMemory is raised before any
// allocation.
std::size_t countArg(Interpreter& in, Args& a, std::size_t i, const char* name)
{
    const std::int32_t n = longArg(a, i);
    if (n < 0)
        throw RuntimeError(kInvalidCall, name);
    if (static_cast<std::size_t>(n) * 2 > in.memoryLimit())
        throw RuntimeError(kOutOfMemory);
    return static_cast<std::size_t>(n);
}

Value fnSpace(Interpreter& in, Args& a)
{
    return Value::string(std::u16string(countArg(in, a, 0, "Space"), u' '));
}

Value fnString(Interpreter& in, Args& a)
{
    const std::size_t n = countArg(in, a, 0, "String");
    // The count is validated first, so a bad count raises its error even when the character
    // argument is Null.
    if (a[1].isNull())
        return Value::null();
    const Value c = arg(a, 1);
    char16_t unit;
    if (c.isString()) {
        // An empty string gives no character to repeat, so it is an invalid call.
        if (c.stringView().empty())
            throw RuntimeError(kInvalidCall, "String");
        unit = c.stringView()[0];
    } else {
        // A numeric character keeps only its low 8 bits: String(3, 321) takes 321 & 0xFF = 65 and
        // repeats that code unit three times.
        unit = static_cast<char16_t>(toLong(c) & 0xFF);
    }
    return Value::string(std::u16string(n, unit));
}

Value fnStrComp(Interpreter&, Args& a)
{
    if (a[0].isNull() || a[1].isNull())
        return Value::null();
    // compareText's result is returned as an Integer. Argument 3 selects text or binary comparison
    // through textCompareArg.
    return Value::integer(
        static_cast<std::int16_t>(compareText(textArg(a, 0), textArg(a, 1), textCompareArg(a, 2))));
}

Value fnStrReverse(Interpreter&, Args& a)
{
    // Reverses UTF-16 code units. A Null argument raises kInvalidNull through textArg instead of
    // returning Null.
    std::u16string s = textArg(a, 0);
    std::reverse(s.begin(), s.end());
    return Value::string(s);
}

Value fnAsc(Interpreter&, Args& a)
{
    const std::u16string s = textArg(a, 0);
    if (s.empty())
        throw RuntimeError(kInvalidCall, "Asc");
    // The first code unit is returned as a signed 16-bit Integer, so units from 0x8000 up come
    // back negative: 0xFFFF gives -1. AscW shares this routine.
    return Value::integer(static_cast<std::int16_t>(s[0]));
}

Value fnChr(Interpreter&, Args& a)
{
    const std::int32_t code = longArg(a, 0);
    // Chr accepts only 0 to 255, and the value becomes one code unit unchanged.
    if (code < 0 || code > 255)
        throw RuntimeError(kInvalidCall, "Chr");
    return Value::string(std::u16string(1, static_cast<char16_t>(code)));
}

Value fnChrW(Interpreter&, Args& a)
{
    const std::int32_t code = longArg(a, 0);
    if (code < -32768 || code > 65535)
        throw RuntimeError(kInvalidCall, "ChrW");
    // Negative codes down to -32768 wrap through the 0xFFFF mask, so ChrW(-1) gives unit 0xFFFF,
    // the same as ChrW(65535).
    return Value::string(std::u16string(1, static_cast<char16_t>(code & 0xFFFF)));
}

// ---- conversions ----

Value converted(Args& a, VARTYPE vt)
{
    // Every C* conversion first reduces an object to its default value. Range checks and failures
    // are left to changeType.
    return changeType(arg(a, 0), vt);
}

Value fnCStr(Interpreter&, Args& a)
{
    return converted(a, VT_BSTR);
}
Value fnCInt(Interpreter&, Args& a)
{
    return converted(a, VT_I2);
}
Value fnCLng(Interpreter&, Args& a)
{
    return converted(a, VT_I4);
}
Value fnCDbl(Interpreter&, Args& a)
{
    return converted(a, VT_R8);
}
Value fnCSng(Interpreter&, Args& a)
{
    return converted(a, VT_R4);
}
Value fnCBool(Interpreter&, Args& a)
{
    return converted(a, VT_BOOL);
}
Value fnCByte(Interpreter&, Args& a)
{
    return converted(a, VT_UI1);
}
Value fnCDate(Interpreter&, Args& a)
{
    return converted(a, VT_DATE);
}

Value radixText(Args& a, int radix)
{
    const Value v = arg(a, 0);
    if (v.isNull())
        return Value::null();
    // Integer, Byte, Boolean and Empty print as 16 bits and everything else as 32. So Hex(-1) on
    // an Integer gives "FFFF", while Hex(CLng(-1)) gives "FFFFFFFF".
    const bool narrow = v.type() == VT_I2 || v.type() == VT_UI1 || v.type() == VT_BOOL ||
                        v.type() == VT_EMPTY;
    const std::int32_t n = toLong(v);
    std::uint32_t bits = narrow ? static_cast<std::uint16_t>(n) : static_cast<std::uint32_t>(n);
    char buffer[16];
    // Eight hex digits or eleven octal digits, plus the terminator, fit the 16-byte buffer.
    std::snprintf(buffer, sizeof buffer, radix == 16 ? "%X" : "%o", bits);
    return Value::utf8(buffer);
}

Value fnHex(Interpreter&, Args& a)
{
    return radixText(a, 16);
}
Value fnOct(Interpreter&, Args& a)
{
    return radixText(a, 8);
}

// Shared by Int and Fix. Double, Single and Date values go through f and keep their type, and
// strings are first read as Double. Empty becomes Integer 0, Boolean becomes Integer -1 or 0, and
// any other type comes back unchanged.
Value rounded(Args& a, double (*f)(double))
{
    Value v = arg(a, 0);
    if (v.isNull())
        return Value::null();
    if (v.isString())
        v = changeType(v, VT_R8);
    switch (v.type()) {
    case VT_R8: return Value::real(f(v.raw().dblVal));
    case VT_R4: return Value::single(static_cast<float>(f(v.raw().fltVal)));
    case VT_DATE: return Value::date(f(v.raw().date));
    case VT_EMPTY: return Value::integer(0);
    case VT_BOOL: return Value::integer(v.raw().boolVal ? -1 : 0);
    default: return v;
    }
}

// std::floor and std::trunc are overloaded, so these wrappers give rounded() a single function
// address to take.
double floorOf(double d)
{
    return std::floor(d);
}
double truncOf(double d)
{
    return std::trunc(d);
}

// Int rounds toward minus infinity and Fix rounds toward zero: Int(-2.5) is -3, while Fix(-2.5) is
// -2.
Value fnInt(Interpreter&, Args& a)
{
    return rounded(a, floorOf);
}
Value fnFix(Interpreter&, Args& a)
{
    return rounded(a, truncOf);
}

// Exact halves go to the even neighbour. 2.5 has floor 2, which is even, so it stays 2. 3.5 has
// floor 3, which is odd, so it becomes 4. -2.5 has floor -3, which is odd, so it becomes -2.
double roundHalfEven(double x)
{
    const double r = std::floor(x);
    const double fraction = x - r;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0.0))
        return r + 1.0;
    return r;
}

Value fnRound(Interpreter&, Args& a)
{
    Value v = arg(a, 0);
    if (v.isNull())
        return Value::null();
    const std::int32_t places = given(a, 1) ? longArg(a, 1) : 0;
    if (places < 0)
        throw RuntimeError(kInvalidCall, "Round");
    // Integer, Long and Byte values have no fraction, so they are returned as they are whatever
    // places says.
    if (v.type() == VT_I2 || v.type() == VT_I4 || v.type() == VT_UI1)
        return v;
    // Scaling by 10^places moves the rounding point. Round(0.125, 2) rounds 12.5, which goes to
    // the even 12, then divides back to 0.12.
    const double scale = std::pow(10.0, places);
    const double x = toDouble(v);
    // The scaled value is read back through its shortest text, so that 2.675
    // (stored a little below) rounds as written.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", x * scale);
    const double result = roundHalfEven(std::strtod(buffer, nullptr)) / scale;
    // Single input stays Single. Every other non-integer type, strings and Dates included, comes
    // back as Double.
    if (v.type() == VT_R4)
        return Value::single(static_cast<float>(result));
    return Value::real(result);
}

// ---- checks ----

Value fnIsNumeric(Interpreter&, Args& a)
{
    // Objects holding an interface are judged by their default value. Nothing and all other values
    // are judged as passed.
    const Value v = a[0].isObject() && a[0].dispatch() ? plain(a[0]) : a[0];
    if (v.isString())
        return Value::boolean(textIsNumeric(v.stringView()));
    // Empty counts as numeric. Date is excluded explicitly even when isNumeric accepts it.
    return Value::boolean(v.isEmpty() || (v.isNumeric() && v.type() != VT_DATE));
}

// This check and the three after it look at the argument as passed, without reducing an object to
// its default value.
Value fnIsEmpty(Interpreter&, Args& a)
{
    return Value::boolean(a[0].isEmpty());
}
Value fnIsNull(Interpreter&, Args& a)
{
    return Value::boolean(a[0].isNull());
}
Value fnIsObject(Interpreter&, Args& a)
{
    return Value::boolean(a[0].isObject());
}
Value fnIsArray(Interpreter&, Args& a)
{
    return Value::boolean(a[0].isArray());
}

Value fnIsDate(Interpreter&, Args& a)
{
    const Value& v = a[0];
    double date;
    // Only a Date value or a string that parseDate accepts counts as a date. Numbers and objects
    // are not tested.
    if (v.type() == VT_DATE)
        return Value::boolean(true);
    return Value::boolean(v.isString() && parseDate(v.stringView(), date));
}

std::string objectTypeName(IDispatch* object)
{
    // The order matters. Nothing is named first, then this interpreter's own objects by their own
    // type name, then foreign objects by the name in their type information. "Object" is returned
    // when none of these yields a non-empty name.
    if (!object)
        return "Nothing";
    if (ScriptObject* own = ScriptObject::from(object))
        return own->typeName();
    qvcom::ComPtr<ITypeInfo> info;
    UINT count = 0;
    if (SUCCEEDED(object->GetTypeInfoCount(&count)) && count > 0 &&
        SUCCEEDED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) && info) {
        qvcom::Bstr name;
        if (SUCCEEDED(info->GetDocumentation(-1, name.put(), nullptr, nullptr, nullptr)) &&
            !name.view().empty())
            return name.utf8();
    }
    return "Object";
}

Value fnTypeName(Interpreter&, Args& a)
{
    const Value& v = a[0];
    // Arrays are tested before the switch, so every array reports "Variant()" whatever its element
    // type.
    if (v.isArray())
        return Value::utf8("Variant()");
    switch (v.type()) {
    case VT_EMPTY: return Value::utf8("Empty");
    case VT_NULL: return Value::utf8("Null");
    case VT_I2: return Value::utf8("Integer");
    case VT_I4: return Value::utf8("Long");
    case VT_R4: return Value::utf8("Single");
    case VT_R8: return Value::utf8("Double");
    case VT_DATE: return Value::utf8("Date");
    case VT_BSTR: return Value::utf8("String");
    case VT_BOOL: return Value::utf8("Boolean");
    case VT_UI1: return Value::utf8("Byte");
    case VT_DISPATCH:
    // VT_UNKNOWN values are passed through dispatch() the same way as VT_DISPATCH ones.
    case VT_UNKNOWN: return Value::utf8(objectTypeName(v.dispatch()));
    default: return Value::utf8("Unknown");
    }
}

Value fnVarType(Interpreter&, Args& a)
{
    const Value& v = a[0];
    // Script-defined class instances skip the default-value probe and report their own object
    // type. For other objects, a failing default-value lookup is swallowed and the object's own
    // type is reported instead.
    if (v.isObject() && v.dispatch() && !ClassInstance::from(v.dispatch())) {
        // An object with a default value reports that value's type.
        try {
            return Value::integer(static_cast<std::int16_t>(plain(v).type()));
        } catch (const RuntimeError&) {
        }
    }
    return Value::integer(static_cast<std::int16_t>(v.type()));
}

// ---- arrays ----

Value fnArray(Interpreter&, Args& a)
{
    // Arguments are stored as passed, so objects stay objects in the new array. Calling with no
    // arguments gives an empty array.
    return makeArray(std::vector<Value>(a.begin(), a.end()));
}

// UBound and LBound: the optional second argument names the dimension.
Value boundOf(Args& a, const char* name, long (*bound)(const Value&, long))
{
    const std::int32_t dimension = given(a, 1) ? longArg(a, 1) : 1;
    // The dimension is range-checked only for arrays; a non-array value goes straight to the bound
    // function. For example, UBound(x, 2) on a one-dimensional array raises kSubscriptOutOfRange.
    if (a[0].isArray() && (dimension < 1 || dimension > dimensionsOf(a[0])))
        throw RuntimeError(kSubscriptOutOfRange, name);
    return Value::longInt(bound(a[0], dimension));
}

Value fnUBound(Interpreter&, Args& a)
{
    return boundOf(a, "UBound", upperBound);
}

Value fnLBound(Interpreter&, Args& a)
{
    return boundOf(a, "LBound", lowerBound);
}

// ---- maths ----

double realArg(const Args& a, std::size_t i)
{
    // Reads a numeric argument as a Double, rejecting Null as longArg does.
    const Value v = arg(a, i);
    if (v.isNull())
        throw RuntimeError(kInvalidNull);
    return toDouble(v);
}

Value fnAbs(Interpreter&, Args& a)
{
    Value v = arg(a, 0);
    if (v.isNull())
        return Value::null();
    // Negative values are negated through unaryOperation, so the result type follows the
    // interpreter's Negate rules. Non-negative strings become Double and Empty becomes Integer 0.
    if (toDouble(v) < 0)
        return unaryOperation(Op::Negate, v);
    return v.isString() ? changeType(v, VT_R8) : v.isEmpty() ? Value::integer(0) : v;
}

Value fnSgn(Interpreter&, Args& a)
{
    // Null is checked on the argument as passed, then realArg converts it. The result is -1, 0 or
    // 1 as an Integer.
    if (a[0].isNull())
        return Value::null();
    const double d = realArg(a, 0);
    return Value::integer(static_cast<std::int16_t>(d < 0 ? -1 : d > 0 ? 1 : 0));
}

Value fnSqr(Interpreter&, Args& a)
{
    const double d = realArg(a, 0);
    // The square root of a negative number is an invalid call rather than NaN. Sqr(Null) raises
    // kInvalidNull through realArg.
    if (d < 0)
        throw RuntimeError(kInvalidCall, "Sqr");
    return Value::real(std::sqrt(d));
}

Value fnLog(Interpreter&, Args& a)
{
    const double d = realArg(a, 0);
    // Zero and negative inputs are invalid calls, so Log never returns infinity or NaN.
    if (d <= 0)
        throw RuntimeError(kInvalidCall, "Log");
    return Value::real(std::log(d));
}

Value fnExp(Interpreter&, Args& a)
{
    const double r = std::exp(realArg(a, 0));
    // exp overflows to infinity above about 709.78, and that is reported as kOverflow.
    if (std::isinf(r))
        throw RuntimeError(kOverflow, "Exp");
    return Value::real(r);
}

Value fnSin(Interpreter&, Args& a)
{
    return Value::real(std::sin(realArg(a, 0)));
}
Value fnCos(Interpreter&, Args& a)
{
    return Value::real(std::cos(realArg(a, 0)));
}
Value fnTan(Interpreter&, Args& a)
{
    return Value::real(std::tan(realArg(a, 0)));
}
Value fnAtn(Interpreter&, Args& a)
{
    return Value::real(std::atan(realArg(a, 0)));
}

Value fnRnd(Interpreter& in, Args& a)
{
    const Value seed = arg(a, 0);
    // A pointer to the seed is passed whenever any argument was written, even Empty. So Rnd() and
    // Rnd(Empty) reach nextRandom differently. The float cast makes the result a Single.
    return Value::single(static_cast<float>(in.nextRandom(a.empty() ? nullptr : &seed)));
}

Value fnRandomize(Interpreter& in, Args& a)
{
    const Value seed = arg(a, 0);
    // Same rule as Rnd: the seed pointer is nullptr only when no argument was written.
    in.randomize(a.empty() ? nullptr : &seed);
    return Value();
}

// ---- dates ----

double localNow()
{
    // The wall-clock time is broken into local calendar fields with localtime_r. serialDate gives
    // the day, and the time of day is added as a fraction of 86400 seconds, so 18:00:00 adds 64800
    // / 86400 = 0.75. Sub-second precision is dropped.
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    return serialDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

Value fnNow(Interpreter&, Args&)
{
    return Value::date(localNow());
}
Value fnDate(Interpreter&, Args&)
{
    // Flooring the serial keeps only the day, which gives midnight of today.
    return Value::date(std::floor(localNow()));
}
Value fnTime(Interpreter&, Args&)
{
    // The fractional part alone is a time on day zero of the serial scale.
    return Value::date(localNow() - std::floor(localNow()));
}

Value fnTimer(Interpreter&, Args&)
{
    const double now = localNow();
    // The time-of-day fraction times 86400 gives seconds since local midnight. These are whole
    // seconds because localNow drops fractions.
    return Value::single(static_cast<float>((now - std::floor(now)) * 86400.0));
}

DateParts partsArg(const Args& a, std::size_t i)
{
    // toDate receives the argument as passed, so converting strings and objects is left to it.
    return dateParts(toDate(a[i]));
}

// field points at a DateParts member, which lets Year, Month, Day, Hour, Minute and Second share
// this code. Null returns Null.
Value datePart(const Args& a, int DateParts::*field)
{
    if (a[0].isNull())
        return Value::null();
    return Value::integer(static_cast<std::int16_t>(partsArg(a, 0).*field));
}

Value fnYear(Interpreter&, Args& a)
{
    return datePart(a, &DateParts::year);
}
Value fnMonth(Interpreter&, Args& a)
{
    return datePart(a, &DateParts::month);
}
Value fnDay(Interpreter&, Args& a)
{
    return datePart(a, &DateParts::day);
}
Value fnHour(Interpreter&, Args& a)
{
    return datePart(a, &DateParts::hour);
}
Value fnMinute(Interpreter&, Args& a)
{
    return datePart(a, &DateParts::minute);
}
Value fnSecond(Interpreter&, Args& a)
{
    return datePart(a, &DateParts::second);
}

Value fnWeekday(Interpreter&, Args& a)
{
    if (a[0].isNull())
        return Value::null();
    // A first day of 0 is treated like 1 in the formula below. Values outside 0 to 7 are invalid.
    const int first = given(a, 1) ? longArg(a, 1) : 1;
    if (first < 0 || first > 7)
        throw RuntimeError(kInvalidCall, "Weekday");
    const int day = partsArg(a, 0).weekday;
    // weekday from DateParts runs from 1 = Sunday to 7, and shifting by the chosen first day
    // renumbers it. A Wednesday (4) with Monday (2) first gives (4 - 2 + 7) % 7 + 1 = 3.
    return Value::integer(static_cast<std::int16_t>((day - (first == 0 ? 1 : first) + 7) % 7 + 1));
}

double timeOf(int hour, int minute, int second)
{
    // Turns hours, minutes and seconds into a fraction of a day. The fields are not limited to
    // their usual ranges, so 25 hours gives about 1.0417.
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

Value fnDateSerial(Interpreter&, Args& a)
{
    int year = longArg(a, 0);
    // Two-digit years are windowed: 0 to 29 become 2000 to 2029, and 30 to 99 become 1930 to 1999.
    // Negative years and years from 100 up pass unchanged.
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    // Month and day go to serialDate as given, with no range check here.
    return Value::date(serialDate(year, longArg(a, 1), longArg(a, 2)));
}

Value fnTimeSerial(Interpreter&, Args& a)
{
    return Value::date(timeOf(longArg(a, 0), longArg(a, 1), longArg(a, 2)));
}

Value fnDateValue(Interpreter&, Args& a)
{
    // The time part is dropped by flooring the serial.
    return Value::date(std::floor(toDate(a[0])));
}

// A date moved by whole months, the day kept where the month allows it.
double addMonths(double date, int months)
{
    const DateParts p = dateParts(date);
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = p.month - 1 + months;
    // Months are added on a 0-based count that is then split into year and month, and the negative
    // branch rounds toward minus infinity. For January 2024 minus one month, month is -1, the year
    // becomes 2024 - (12 / 12) = 2023, and month becomes ((-1 % 12) + 12) % 12 + 1 = 12.
    int year = p.year + (month >= 0 ? month / 12 : -((11 - month) / 12));
    month = ((month % 12) + 12) % 12 + 1;
    int length = lengths[month - 1];
    // This is the Gregorian leap rule. With the day clamp below, January 31, 2024 plus one month
    // lands on February 29, 2024.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        length = 29;
    // The time of day is carried over unchanged onto the new date.
    const double time = date - std::trunc(date);
    return serialDate(year, month, std::min(p.day, length)) + time;
}

Value fnDateAdd(Interpreter&, Args& a)
{
    const std::u16string interval = lowerCase(textArg(a, 0));
    // The count is truncated toward zero, so DateAdd("d", 1.9, x) adds one day.
    const double number = std::trunc(realArg(a, 1));
    const double date = toDate(a[2]);
    double result;
    // Interval codes are compared after lowercasing. "y" and "w" add days like "d", and hours,
    // minutes and seconds are added as fractions of a day. An unknown code is an invalid call.
    if (interval == u"yyyy")
        result = addMonths(date, static_cast<int>(number * 12));
    else if (interval == u"q")
        result = addMonths(date, static_cast<int>(number * 3));
    else if (interval == u"m")
        result = addMonths(date, static_cast<int>(number));
    else if (interval == u"d" || interval == u"y" || interval == u"w")
        result = date + number;
    else if (interval == u"ww")
        result = date + 7 * number;
    else if (interval == u"h")
        result = date + number / 24;
    else if (interval == u"n")
        result = date + number / 1440;
    else if (interval == u"s")
        result = date + number / 86400;
    else
        throw RuntimeError(kInvalidCall, "DateAdd");
    return Value::date(result);
}

Value fnDateDiff(Interpreter&, Args& a)
{
    const std::u16string interval = lowerCase(textArg(a, 0));
    const double d1 = toDate(a[1]);
    const double d2 = toDate(a[2]);
    const DateParts p1 = dateParts(d1);
    const DateParts p2 = dateParts(d2);
    // Both dates are rounded to whole seconds before dividing, so "h", "n" and "s" count the unit
    // boundaries crossed.
    const auto seconds = [](double d) { return std::llround(d * 86400.0); };
    long long r;
    // Year, quarter and month count calendar boundaries, not elapsed time: December 31, 2023 to
    // January 1, 2024 gives 1 for "yyyy". "w" counts whole 7-day spans. "ww" moves each date back
    // to the Sunday starting its week and counts the weeks between those Sundays. Arguments after
    // the third are not read.
    if (interval == u"yyyy")
        r = p2.year - p1.year;
    else if (interval == u"q")
        r = (p2.year * 4 + (p2.month - 1) / 3) - (p1.year * 4 + (p1.month - 1) / 3);
    else if (interval == u"m")
        r = (p2.year * 12 + p2.month) - (p1.year * 12 + p1.month);
    else if (interval == u"d" || interval == u"y")
        r = static_cast<long long>(std::floor(d2) - std::floor(d1));
    else if (interval == u"w")
        r = static_cast<long long>(std::floor(d2) - std::floor(d1)) / 7;
    else if (interval == u"ww")
        r = static_cast<long long>((std::floor(d2) - p2.weekday + 1) - (std::floor(d1) - p1.weekday + 1)) / 7;
    else if (interval == u"h")
        r = seconds(d2) / 3600 - seconds(d1) / 3600;
    else if (interval == u"n")
        r = seconds(d2) / 60 - seconds(d1) / 60;
    else if (interval == u"s")
        r = seconds(d2) - seconds(d1);
    else
        throw RuntimeError(kInvalidCall, "DateDiff");
    // Results beyond the 32-bit signed range raise kOverflow instead of wrapping in the Long
    // result.
    if (r < INT32_MIN || r > INT32_MAX)
        throw RuntimeError(kOverflow, "DateDiff");
    return Value::longInt(static_cast<std::int32_t>(r));
}

// Indexed by month - 1 here and by weekday - 1 below. The tables start at January and Sunday,
// matching the 1-based numbers from DateParts.
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

Value fnMonthName(Interpreter&, Args& a)
{
    const std::int32_t m = longArg(a, 0);
    if (m < 1 || m > 12)
        throw RuntimeError(kInvalidCall, "MonthName");
    std::string name = kMonthNames[m - 1];
    // A true second argument cuts the name to its first three letters, such as "Sep".
    if (given(a, 1) && toBoolean(arg(a, 1)))
        name.resize(3);
    return Value::utf8(name);
}

Value fnWeekdayName(Interpreter&, Args& a)
{
    const std::int32_t d = longArg(a, 0);
    if (d < 1 || d > 7)
        throw RuntimeError(kInvalidCall, "WeekdayName");
    // d runs from 1 = Sunday to 7 = Saturday. A third argument is not read.
    std::string name = kDayNames[d - 1];
    if (given(a, 1) && toBoolean(arg(a, 1)))
        name.resize(3);
    return Value::utf8(name);
}

Value fnFormatDateTime(Interpreter&, Args& a)
{
    if (a[0].isNull())
        return Value::null();
    const double date = toDate(a[0]);
    const int format = given(a, 1) ? longArg(a, 1) : 0;
    const DateParts p = dateParts(date);
    char buffer[96];
    switch (format) {
    // Format 0 is dateText's general form, and 1 is a long date with weekday and month names. 2 is
    // month/day/year, 3 is 12-hour time with seconds, and 4 is 24-hour hours and minutes.
    case 0: return Value::utf8(dateText(date));
    case 1:
        std::snprintf(buffer, sizeof buffer, "%s, %s %d, %d", kDayNames[p.weekday - 1],
                      kMonthNames[p.month - 1], p.day, p.year);
        return Value::utf8(buffer);
    case 2:
        std::snprintf(buffer, sizeof buffer, "%d/%d/%d", p.month, p.day, p.year);
        return Value::utf8(buffer);
    case 3:
        // Hour 0 shows as 12 AM, and hour 13 shows as 1 PM.
        std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", p.hour % 12 == 0 ? 12 : p.hour % 12, p.minute,
                      p.second, p.hour < 12 ? "AM" : "PM");
        return Value::utf8(buffer);
    case 4: std::snprintf(buffer, sizeof buffer, "%02d:%02d", p.hour, p.minute); return Value::utf8(buffer);
    default: throw RuntimeError(kInvalidCall, "FormatDateTime");
    }
}

// ---- number formatting ----

// Number text with a fixed count of decimals, thousands grouped with ",".
std::string formattedNumber(double value, int decimals, bool leadingZero, bool group)
{
    char buffer[400];
    // Only the magnitude is formatted here; signed_ adds the sign later.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value));
    std::string digits = buffer;
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : digits.substr(point);
    // A comma goes in every three digits, counting from the right of the whole part. "1234567"
    // gets one at index 4 and then at index 1, giving "1,234,567".
    if (group)
        for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(static_cast<std::size_t>(i), ",");
    // Without a leading zero, "0.50" becomes ".50". A 0 with no decimals keeps its "0".
    if (whole == "0" && !leadingZero && !fraction.empty())
        whole.clear();
    return whole + fraction;
}

// Formatting options read from the arguments shared by the three Format functions. value is
// already scaled and rounded to the chosen decimals.
struct NumberFormat {
    double value;
    int decimals;
    bool leadingZero;
    // When set, a negative result is wrapped in parentheses instead of getting a minus sign.
    bool parentheses;
    bool group;
};

NumberFormat formatArgs(Args& a, double scale)
{
    NumberFormat f;
    f.value = realArg(a, 0) * scale;
    // -1 or a missing count means two decimals, and only 0 to 255 are accepted.
    f.decimals = given(a, 1) && longArg(a, 1) != -1 ? longArg(a, 1) : 2;
    if (f.decimals < 0 || f.decimals > 255)
        throw RuntimeError(kInvalidCall);
    // -2 (vbUseDefault) and missing mean the usual choice; 0 false, -1 true.
    f.leadingZero = !given(a, 2) || longArg(a, 2) != 0;
    f.parentheses = given(a, 3) && longArg(a, 3) == -1;
    f.group = !given(a, 4) || longArg(a, 4) != 0;
    const double unit = std::pow(10.0, f.decimals);
    char buffer[64];
    // As in Round, the scaled magnitude is read back through its 15-digit text, so decimal halves
    // are seen as halves. 2.345 with two decimals scales to 234.5, rounds to 235, and so -2.345
    // becomes -2.35.
    std::snprintf(buffer, sizeof buffer, "%.15g", std::fabs(f.value) * unit);
    // Halves round away from zero here, as the formatting functions do.
    f.value = std::copysign(std::floor(std::strtod(buffer, nullptr) + 0.5) / unit, f.value);
    return f;
}

std::string signed_(const NumberFormat& f, const std::string& body)
{
    // A body made only of zeros, separators, "$" and "%" shows no sign. So a small negative that
    // rounds to "0.00" prints without "-".
    if (f.value >= 0 || body.find_first_not_of("0.,$%") == std::string::npos)
        return body;
    return f.parentheses ? "(" + body + ")" : "-" + body;
}

Value fnFormatNumber(Interpreter&, Args& a)
{
    const NumberFormat f = formatArgs(a, 1);
    return Value::utf8(signed_(f, formattedNumber(f.value, f.decimals, f.leadingZero, f.group)));
}

Value fnFormatPercent(Interpreter&, Args& a)
{
    const NumberFormat f = formatArgs(a, 100);
    // The percent sign sits inside the parentheses or after the minus sign, because signed_ wraps
    // the whole body: "-12.00%".
    return Value::utf8(signed_(f, formattedNumber(f.value, f.decimals, f.leadingZero, f.group) + "%"));
}

Value fnFormatCurrency(Interpreter&, Args& a)
{
    NumberFormat f = formatArgs(a, 1);
    // Currency shows negatives in parentheses when argument 3 is missing or Empty, as well as when
    // it is -1. Any other given value gives a minus sign.
    if (!given(a, 3))
        f.parentheses = true;
    return Value::utf8(signed_(f, "$" + formattedNumber(f.value, f.decimals, f.leadingZero, f.group)));
}

// ---- objects ----

Value fnCreateObject(Interpreter& in, Args& a)
{
    const std::u16string progId = textArg(a, 0);
    // Dictionaries are built by this interpreter itself; every other ProgID is handed to
    // in.createObject.
    if (sameName(progId, u"Scripting.Dictionary")) {
        IDispatch* dictionary = newDictionary();
        Value v = Value::object(dictionary);
        // Releases the reference returned by newDictionary once v holds the object, so v's
        // reference is the one keeping it alive.
        dictionary->Release();
        return v;
    }
    return in.createObject(progId);
}

// ---- constants ----

template <int N>
Value integerConstant(Interpreter&, Args&)
{
    // Constants are builtins taking no arguments, and N is narrowed to a 16-bit Integer.
    return Value::integer(static_cast<std::int16_t>(N));
}

template <int N>
Value longConstant(Interpreter&, Args&)
{
    return Value::longInt(N);
}

template <char16_t... Units>
Value textConstant(Interpreter&, Args&)
{
    // The static array carries a terminating 0, but the view takes only the listed units. So
    // vbNullChar is one unit long and vbNullString has length 0.
    static const char16_t text[] = {Units..., 0};
    return Value::string(std::u16string_view(text, sizeof...(Units)));
}

Value fnVbTrue(Interpreter&, Args&)
{
    return Value::boolean(true);
}
Value fnVbFalse(Interpreter&, Args&)
{
    return Value::boolean(false);
}

// findBuiltin binary-searches this table, so entries must stay in ascending order of their
// lowercase keys; an entry out of order can make lookups miss. The two numbers give each entry's
// fewest and most arguments. One function may serve two names, as with asc and ascw.
const Builtin kBuiltins[] = {
    {u"abs", 1, 1, fnAbs},
    {u"array", 0, 65535, fnArray},
    {u"asc", 1, 1, fnAsc},
    {u"ascw", 1, 1, fnAsc},
    {u"atn", 1, 1, fnAtn},
    {u"cbool", 1, 1, fnCBool},
    {u"cbyte", 1, 1, fnCByte},
    {u"cdate", 1, 1, fnCDate},
    {u"cdbl", 1, 1, fnCDbl},
    {u"chr", 1, 1, fnChr},
    {u"chrw", 1, 1, fnChrW},
    {u"cint", 1, 1, fnCInt},
    {u"clng", 1, 1, fnCLng},
    {u"cos", 1, 1, fnCos},
    {u"createobject", 1, 2, fnCreateObject},
    {u"csng", 1, 1, fnCSng},
    {u"cstr", 1, 1, fnCStr},
    {u"date", 0, 0, fnDate},
    {u"dateadd", 3, 3, fnDateAdd},
    {u"datediff", 3, 5, fnDateDiff},
    {u"dateserial", 3, 3, fnDateSerial},
    {u"datevalue", 1, 1, fnDateValue},
    {u"day", 1, 1, fnDay},
    {u"exp", 1, 1, fnExp},
    {u"filter", 2, 4, fnFilter},
    {u"fix", 1, 1, fnFix},
    {u"formatcurrency", 1, 5, fnFormatCurrency},
    {u"formatdatetime", 1, 2, fnFormatDateTime},
    {u"formatnumber", 1, 5, fnFormatNumber},
    {u"formatpercent", 1, 5, fnFormatPercent},
    {u"hex", 1, 1, fnHex},
    {u"hour", 1, 1, fnHour},
    {u"instr", 2, 4, fnInStr},
    {u"instrrev", 2, 4, fnInStrRev},
    {u"int", 1, 1, fnInt},
    {u"isarray", 1, 1, fnIsArray},
    {u"isdate", 1, 1, fnIsDate},
    {u"isempty", 1, 1, fnIsEmpty},
    {u"isnull", 1, 1, fnIsNull},
    {u"isnumeric", 1, 1, fnIsNumeric},
    {u"isobject", 1, 1, fnIsObject},
    {u"join", 1, 2, fnJoin},
    {u"lbound", 1, 2, fnLBound},
    {u"lcase", 1, 1, fnLCase},
    {u"left", 2, 2, fnLeft},
    {u"len", 1, 1, fnLen},
    {u"log", 1, 1, fnLog},
    {u"ltrim", 1, 1, fnLTrim},
    {u"mid", 2, 3, fnMid},
    {u"minute", 1, 1, fnMinute},
    {u"month", 1, 1, fnMonth},
    {u"monthname", 1, 2, fnMonthName},
    {u"now", 0, 0, fnNow},
    {u"oct", 1, 1, fnOct},
    {u"randomize", 0, 1, fnRandomize},
    {u"replace", 3, 6, fnReplace},
    {u"right", 2, 2, fnRight},
    {u"rnd", 0, 1, fnRnd},
    {u"round", 1, 2, fnRound},
    {u"rtrim", 1, 1, fnRTrim},
    {u"second", 1, 1, fnSecond},
    {u"sgn", 1, 1, fnSgn},
    {u"sin", 1, 1, fnSin},
    {u"space", 1, 1, fnSpace},
    {u"split", 1, 4, fnSplit},
    {u"sqr", 1, 1, fnSqr},
    {u"strcomp", 2, 3, fnStrComp},
    {u"string", 2, 2, fnString},
    {u"strreverse", 1, 1, fnStrReverse},
    {u"tan", 1, 1, fnTan},
    {u"time", 0, 0, fnTime},
    {u"timer", 0, 0, fnTimer},
    {u"timeserial", 3, 3, fnTimeSerial},
    {u"trim", 1, 1, fnTrim},
    {u"typename", 1, 1, fnTypeName},
    {u"ubound", 1, 2, fnUBound},
    {u"ucase", 1, 1, fnUCase},
    {u"vartype", 1, 1, fnVarType},
    {u"vbarray", 0, 0, integerConstant<8192>},
    {u"vbbinarycompare", 0, 0, integerConstant<0>},
    {u"vbboolean", 0, 0, integerConstant<11>},
    {u"vbbyte", 0, 0, integerConstant<17>},
    {u"vbcr", 0, 0, textConstant<u'\r'>},
    {u"vbcrlf", 0, 0, textConstant<u'\r', u'\n'>},
    {u"vbdate", 0, 0, integerConstant<7>},
    {u"vbdouble", 0, 0, integerConstant<5>},
    {u"vbempty", 0, 0, integerConstant<0>},
    {u"vbfalse", 0, 0, fnVbFalse},
    {u"vbformfeed", 0, 0, textConstant<u'\f'>},
    {u"vbfriday", 0, 0, integerConstant<6>},
    {u"vbgeneraldate", 0, 0, integerConstant<0>},
    {u"vbinteger", 0, 0, integerConstant<2>},
    {u"vblf", 0, 0, textConstant<u'\n'>},
    {u"vblong", 0, 0, integerConstant<3>},
    {u"vblongdate", 0, 0, integerConstant<1>},
    {u"vblongtime", 0, 0, integerConstant<3>},
    {u"vbmonday", 0, 0, integerConstant<2>},
    {u"vbnewline", 0, 0, textConstant<u'\r', u'\n'>},
    {u"vbnull", 0, 0, integerConstant<1>},
    {u"vbnullchar", 0, 0, textConstant<u'\0'>},
    {u"vbnullstring", 0, 0, textConstant<>},
    {u"vbobject", 0, 0, integerConstant<9>},
    {u"vbobjecterror", 0, 0, longConstant<static_cast<int>(0x80040000u)>},
    {u"vbsaturday", 0, 0, integerConstant<7>},
    {u"vbshortdate", 0, 0, integerConstant<2>},
    {u"vbshorttime", 0, 0, integerConstant<4>},
    {u"vbsingle", 0, 0, integerConstant<4>},
    {u"vbstring", 0, 0, integerConstant<8>},
    {u"vbsunday", 0, 0, integerConstant<1>},
    {u"vbtab", 0, 0, textConstant<u'\t'>},
    {u"vbtextcompare", 0, 0, integerConstant<1>},
    {u"vbthursday", 0, 0, integerConstant<5>},
    {u"vbtrue", 0, 0, fnVbTrue},
    {u"vbtuesday", 0, 0, integerConstant<3>},
    {u"vbusedefault", 0, 0, integerConstant<-2>},
    {u"vbvariant", 0, 0, integerConstant<12>},
    {u"vbverticaltab", 0, 0, textConstant<u'\v'>},
    {u"vbwednesday", 0, 0, integerConstant<4>},
    {u"weekday", 1, 2, fnWeekday},
    {u"weekdayname", 1, 3, fnWeekdayName},
    {u"year", 1, 1, fnYear},
};

}  // namespace

const Builtin* findBuiltin(std::u16string_view key)
{
    // lower_bound returns the first entry whose key is not less than the lookup key. The
    // comparison is exact and case-sensitive, so lookup keys must already be lowercase to match.
    const auto found = std::lower_bound(
        std::begin(kBuiltins), std::end(kBuiltins), key,
        [](const Builtin& b, std::u16string_view k) { return std::u16string_view(b.key) < k; });
    // A position past the end or a different key means no builtin has that name, so nullptr is
    // returned.
    if (found == std::end(kBuiltins) || std::u16string_view(found->key) != key)
        return nullptr;
    return found;
}

}  // namespace vbscript
