// Owning VARIANTs and the language's conversions between them.
#include "vbscript/value.h"

#include <cmath>
#include <cstdio>
#include <cwctype>

#include "vbscript/arrays.h"
#include "vbscript/script_object.h"
#include "vbscript/invoke.h"

namespace vbscript {

namespace {

// Leaves dest a valid VARIANT before anything else, so VariantCopy has an initialised target. A
// VT_BYREF|VT_VARIANT wrapper is followed to the value it points at, so the copy never aliases the
// caller's storage.
void copyInto(VARIANT& dest, const VARIANT& src)
{
    VariantInit(&dest);
    if (src.vt == (VT_BYREF | VT_VARIANT) && src.pvarVal) {
        copyInto(dest, *src.pvarVal);
        return;
    }
    // These types hold no pointer, so a bitwise struct copy is a complete copy. Anything else
    // (BSTR, arrays, objects) goes through VariantCopy, which duplicates text and arrays and adds
    // a reference to objects.
    if (src.vt == VT_EMPTY || src.vt == VT_NULL || src.vt == VT_I2 || src.vt == VT_I4 || src.vt == VT_R8 ||
        src.vt == VT_BOOL || src.vt == VT_DATE) {
        dest = src;  // plain values: no call needed
        return;
    }
    if (FAILED(VariantCopy(&dest, &src)))
        throw RuntimeError(kOutOfMemory);
}

// Failures of VariantChangeType as the language's errors.
[[noreturn]] void conversionFailed(HRESULT hr)
{
    // DISP_E_OVERFLOW maps to kOverflow and E_OUTOFMEMORY to kOutOfMemory. Every other failure
    // maps to kTypeMismatch; for example, the text "abc" converted to a number fails as a type
    // mismatch.
    throw RuntimeError(hr == DISP_E_OVERFLOW ? kOverflow
                       : hr == E_OUTOFMEMORY ? kOutOfMemory
                                             : kTypeMismatch);
}

constexpr double kDateMin = -657434.0;      // 1 January 100
constexpr double kDateMax = 2958465.99999;  // 31 December 9999

}  // namespace

Value::Value(const Value& other)
{
    copyInto(v_, other.v_);
}

// The copy is made before v_ is cleared. If copyInto throws, this value is left unchanged.
Value& Value::operator=(const Value& other)
{
    if (this != &other) {
        VARIANT copy;
        copyInto(copy, other.v_);
        VariantClear(&v_);
        v_ = copy;
    }
    return *this;
}

// Takes other's VARIANT bitwise and marks other Empty, so the two destructors never release the
// same text, array or reference.
Value& Value::operator=(Value&& other) noexcept
{
    if (this != &other) {
        VariantClear(&v_);
        v_ = other.v_;
        other.v_.vt = VT_EMPTY;
    }
    return *this;
}

Value Value::integer(std::int16_t v)
{
    Value r;
    r.v_.vt = VT_I2;
    r.v_.iVal = v;
    return r;
}

Value Value::longInt(std::int32_t v)
{
    Value r;
    r.v_.vt = VT_I4;
    r.v_.lVal = v;
    return r;
}

Value Value::real(double v)
{
    Value r;
    r.v_.vt = VT_R8;
    r.v_.dblVal = v;
    return r;
}

Value Value::single(float v)
{
    Value r;
    r.v_.vt = VT_R4;
    r.v_.fltVal = v;
    return r;
}

Value Value::boolean(bool v)
{
    Value r;
    r.v_.vt = VT_BOOL;
    r.v_.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
}

Value Value::date(double v)
{
    // Written as a negated range test so that NaN also fails and raises kOverflow.
    if (!(v >= kDateMin && v <= kDateMax))
        throw RuntimeError(kOverflow);
    Value r;
    r.v_.vt = VT_DATE;
    r.v_.date = v;
    return r;
}

Value Value::byte(std::uint8_t v)
{
    Value r;
    r.v_.vt = VT_UI1;
    r.v_.bVal = v;
    return r;
}

Value Value::string(std::u16string_view s)
{
    Value r;
    // vt is set only after the allocation succeeds. On the throw, the destructor sees the Empty
    // left by VariantInit and frees nothing.
    r.v_.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    if (!r.v_.bstrVal)
        throw RuntimeError(kOutOfMemory);
    r.v_.vt = VT_BSTR;
    return r;
}

Value Value::utf8(std::string_view s)
{
    Value r;
    r.v_.bstrVal = QvBstrFromUtf8(s.data(), s.size());
    if (!r.v_.bstrVal)
        throw RuntimeError(kOutOfMemory);
    r.v_.vt = VT_BSTR;
    return r;
}

Value Value::null()
{
    Value r;
    r.v_.vt = VT_NULL;
    return r;
}

// The Value owns the one reference added here, and VariantClear in the destructor releases it. A
// null pointer becomes VT_DISPATCH with no object, which dispatch() returns as null (Nothing).
Value Value::object(IDispatch* dispatch)
{
    Value r;
    r.v_.vt = VT_DISPATCH;
    r.v_.pdispVal = dispatch;
    if (dispatch)
        dispatch->AddRef();
    return r;
}

// Follows one level of VT_BYREF|VT_VARIANT. A remaining by-reference value is changed to its plain
// type, which reads the pointed-to data into r. Everything else is copied by copyInto.
Value Value::copyOf(const VARIANT& v)
{
    Value r;
    VARIANT view = v;
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal)
        view = *v.pvarVal;
    if (view.vt & VT_BYREF) {
        if (FAILED(VariantChangeType(&r.v_, &view, 0, view.vt & ~VT_BYREF)))
            throw RuntimeError(kTypeMismatch);
        return r;
    }
    copyInto(r.v_, view);
    return r;
}

// The caller's VARIANT is set to Empty, so clearing it afterwards releases nothing that r now
// owns.
Value Value::adopt(VARIANT& v)
{
    Value r;
    r.v_ = v;
    v.vt = VT_EMPTY;
    return r;
}

// The casts drop any fraction, so callers pass whole numbers. For example, 40000 is out of Integer
// range and becomes a Long, and 3e9 is out of Long range and stays a Double.
Value Value::whole(double v)
{
    if (v >= -32768 && v <= 32767)
        return integer(static_cast<std::int16_t>(v));
    if (v >= -2147483648.0 && v <= 2147483647.0)
        return longInt(static_cast<std::int32_t>(v));
    return real(v);
}

bool Value::isNumeric() const
{
    // Dates and Booleans count as numbers. Text never does, even when it reads as one;
    // textIsNumeric answers that.
    switch (v_.vt) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_UI1:
    case VT_DATE:
    case VT_I1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT: return true;
    default: return false;
    }
}

IDispatch* Value::dispatch() const
{
    return v_.vt == VT_DISPATCH ? v_.pdispVal : nullptr;
}

std::u16string_view Value::stringView() const
{
    if (v_.vt != VT_BSTR || !v_.bstrVal)
        return {};
    return {v_.bstrVal, SysStringLen(v_.bstrVal)};
}

std::size_t bytesHeld(const VARIANT& v, std::unordered_set<const void*>& seen)
{
    // A BSTR counts 2 bytes per UTF-16 unit on top of the VARIANT, so "abc" gives sizeof(VARIANT)
    // + 6.
    if (v.vt == (VT_BYREF | VT_VARIANT))
        return v.pvarVal ? bytesHeld(*v.pvarVal, seen) : 0;
    if (v.vt == VT_BSTR)
        return sizeof(VARIANT) + 2 * SysStringLen(v.bstrVal);
    // An array counts its element storage (cbElements times the element count). Variant elements
    // add what each one holds, and BSTR elements add their text.
    if ((v.vt & VT_ARRAY) && !(v.vt & VT_BYREF) && v.parray) {
        const SAFEARRAY* a = v.parray;
        const std::size_t count = elementCount(a);
        std::size_t bytes = sizeof(VARIANT) + std::size_t{a->cbElements} * count;
        if ((v.vt & VT_TYPEMASK) == VT_VARIANT)
            for (std::size_t i = 0; i < count; ++i)
                bytes += bytesHeld(static_cast<const VARIANT*>(a->pvData)[i], seen);
        else if ((v.vt & VT_TYPEMASK) == VT_BSTR)
            for (std::size_t i = 0; i < count; ++i)
                bytes += 2 * SysStringLen(static_cast<BSTR*>(a->pvData)[i]);
        return bytes;
    }
    // Only the interpreter's own objects report what they hold. `seen` makes an object reached
    // twice, or one that holds itself, count its contents once; later encounters count as a bare
    // VARIANT.
    if (v.vt == VT_DISPATCH)
        if (ScriptObject* own = ScriptObject::from(v.pdispVal))
            if (seen.insert(own).second)
                return sizeof(VARIANT) + own->bytesHeld(seen);
    return sizeof(VARIANT);
}

// Non-objects come back as a copy. Nothing raises kObjectNotSet. An object is replaced by its
// default value, which is fetched through defaultValueOf.
Value plain(const Value& v)
{
    if (!v.isObject())
        return v;
    if (!v.dispatch())
        throw RuntimeError(kObjectNotSet);
    return defaultValueOf(v.dispatch());
}

// The input is reduced to a plain value first, so an object converts through its default property.
// A value already of the requested type is returned as is.
Value changeType(const Value& input, VARTYPE vt)
{
    const Value v = plain(input);
    if (v.type() == vt)
        return v;
    if (v.isNull())
        throw RuntimeError(kInvalidNull);
    if (vt == VT_DATE) {
        return Value::date(toDate(v));
    }
    // Reals and dates get the language's own text rather than the runtime's. For example, a Double
    // prints with 15 significant digits through realText, and a Date prints through dateText.
    if (vt == VT_BSTR) {
        switch (v.type()) {
        case VT_R8: return Value::utf8(realText(v.raw().dblVal, 15));
        case VT_R4: return Value::utf8(realText(v.raw().fltVal, 7));
        case VT_DATE: return Value::utf8(dateText(v.raw().date));
        default: break;
        }
    }
    VARIANT source = v.raw();
    if (source.vt == VT_DATE) {
        source.vt = VT_R8;  // the runtime converts dates as the days they count
    } else if (source.vt == VT_BSTR && vt != VT_BOOL) {
        double number;
        if (textIsNumeric(v.stringView(), &number)) {
            Value real = Value::real(number);
            return changeType(real, vt);
        }
    }
    Value result;
    const HRESULT hr = VariantChangeType(&result.raw(), &source, 0, vt);
    if (FAILED(hr))
        conversionFailed(hr);
    return result;
}

double toDouble(const Value& v)
{
    // Fast paths for the common types. VT_DATE stores its day count as a double in the same union
    // slot as dblVal.
    if (v.type() == VT_R8 || v.type() == VT_DATE)
        return v.raw().dblVal;
    if (v.type() == VT_I2)
        return v.raw().iVal;
    if (v.type() == VT_I4)
        return v.raw().lVal;
    return changeType(v, VT_R8).raw().dblVal;
}

std::int32_t toLong(const Value& v)
{
    if (v.type() == VT_I4)
        return v.raw().lVal;
    if (v.type() == VT_I2)
        return v.raw().iVal;
    return changeType(v, VT_I4).raw().lVal;
}

bool toBoolean(const Value& v)
{
    // Null converts to False here instead of raising kInvalidNull as changeType would.
    if (v.type() == VT_BOOL)
        return v.raw().boolVal != 0;
    if (v.isNull())
        return false;
    return changeType(v, VT_BOOL).raw().boolVal != 0;
}

std::u16string toText(const Value& v)
{
    if (v.isString())
        return std::u16string(v.stringView());
    const Value text = changeType(v, VT_BSTR);
    return std::u16string(text.stringView());
}

std::string toUtf8(const Value& v)
{
    return qvcom::utf16ToUtf8(toText(v));
}

double toDate(const Value& input)
{
    const Value v = plain(input);
    if (v.isNull())
        throw RuntimeError(kInvalidNull);
    if (v.type() == VT_DATE)
        return v.raw().date;
    // Text is tried as a date first, then as a number of days within the date range. Text outside
    // that range is a type mismatch, while a number out of range is an overflow; so "3000000" and
    // 3000000 raise different errors.
    if (v.isString()) {
        double date;
        if (parseDate(v.stringView(), date))
            return date;
        double number;
        if (textIsNumeric(v.stringView(), &number) && number >= kDateMin && number <= kDateMax)
            return number;
        throw RuntimeError(kTypeMismatch);
    }
    const double number = toDouble(v);
    if (!(number >= kDateMin && number <= kDateMax))
        throw RuntimeError(kOverflow);
    return number;
}

// Zero is caught first so that -0.0 also prints "0". Otherwise %G trims trailing zeros and
// switches to exponent form for large or small magnitudes, so 1e20 at 15 digits prints "1E+20".
std::string realText(double v, int digits)
{
    if (v == 0)
        return "0";
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-1.#INF" : "1.#INF";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, v);
    return buffer;
}

double serialDate(int year, int month, int day)
{
    // Months beyond 1..12 carry into the year, as DateSerial does.
    long y = year;
    long m = month - 1;
    // Month carry-over uses floor division. For example, month 13 of 2026 becomes January 2027,
    // and month 0 of 2026 becomes December 2025.
    y += m >= 0 ? m / 12 : -((11 - m) / 12);
    m = ((m % 12) + 12) % 12 + 1;
    // Days from the civil calendar date (proleptic Gregorian) to 1970-01-01.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days1970 = era * 146097 + doe - 719468;
    // 25569 moves the count from 1970-01-01 to 30 December 1899, the zero of the date serial. Day
    // overflow is plain addition, so day 32 of January lands on 1 February.
    return static_cast<double>(days1970 + 25569 + (day - 1));
}

DateParts dateParts(double date)
{
    double whole = std::trunc(date);
    // The time of day is rounded to the nearest second and always measured as a positive fraction.
    // A fraction that rounds up to a full day carries one day away from zero.
    long seconds = std::lround(std::fabs(date - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += date < 0 ? -1 : 1;
    }
    const long days = static_cast<long>(whole) - 25569;  // to days since 1970-01-01
    const long z = days + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2));
    const long w = static_cast<long>(whole);
    // Day 0 (30 December 1899) was a Saturday. It gives ((0 + 7 + 6) % 7) + 1 = 7, and day 1 gives
    // 1 (Sunday); the added 7 keeps negative days positive.
    const int weekday = static_cast<int>(((w % 7) + 7 + 6) % 7) + 1;
    return {year,
            month,
            day,
            static_cast<int>(seconds / 3600),
            static_cast<int>(seconds / 60 % 60),
            static_cast<int>(seconds % 60),
            weekday};
}

std::string dateText(double date)
{
    const DateParts p = dateParts(date);
    // Day 0 prints the time alone, so 0.5 gives "12:00:00 PM". Midnight prints the date alone.
    // Zero itself has no time, so it still prints the date, 12/30/1899.
    const bool hasTime = p.hour || p.minute || p.second;
    const bool hasDay = std::trunc(date) != 0;
    std::string text;
    char buffer[64];
    if (hasDay || !hasTime) {
        std::snprintf(buffer, sizeof buffer, "%d/%d/%d", p.month, p.day, p.year);
        text = buffer;
    }
    if (hasTime) {
        const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        std::snprintf(buffer, sizeof buffer, "%s%d:%02d:%02d %s", text.empty() ? "" : " ", hour12, p.minute,
                      p.second, p.hour < 12 ? "AM" : "PM");
        text += buffer;
    }
    return text;
}

namespace {

// A cursor over date text. Each reader skips blanks and tabs first and advances only on a match,
// so callers can note position() and rewind() to try another form.
class DateReader {
public:
    explicit DateReader(std::u16string_view text) : s_(text) {}

    void skipBlanks()
    {
        while (i_ < s_.size() && (s_[i_] == u' ' || s_[i_] == u'\t'))
            ++i_;
    }
    bool atEnd()
    {
        skipBlanks();
        return i_ >= s_.size();
    }
    // Reads at most maxDigits digits. It returns false and moves nothing but blanks when no digit
    // is there.
    bool number(int& value, int maxDigits = 4)
    {
        skipBlanks();
        int digits = 0;
        value = 0;
        while (i_ < s_.size() && s_[i_] >= u'0' && s_[i_] <= u'9' && digits < maxDigits) {
            value = value * 10 + (s_[i_++] - u'0');
            ++digits;
        }
        return digits > 0;
    }
    bool symbol(char16_t c)
    {
        skipBlanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // A month name (three letters at least); 0 when none.
    int monthName()
    {
        skipBlanks();
        static const char* const names[] = {"january",   "february", "march",    "april",
                                            "may",       "june",     "july",     "august",
                                            "september", "october",  "november", "december"};
        // Collects every following letter and accepts the word only if it is a prefix of a month
        // name. "Sept" gives 9, and "Mar" gives 3 (March before May). "Decxyz" matches nothing and
        // leaves the position where it was.
        std::size_t end = i_;
        std::string word;
        while (end < s_.size() && std::iswalpha(s_[end]))
            word += static_cast<char>(std::towlower(s_[end++]));
        if (word.size() < 3)
            return 0;
        for (int m = 0; m < 12; ++m)
            if (std::string(names[m]).compare(0, word.size(), word) == 0) {
                i_ = end;
                return m + 1;
            }
        return 0;
    }
    // Case-insensitive match of a lowercase literal. Only the literal's characters are checked, so
    // the text may carry on after it.
    bool word(const char* lower)
    {
        skipBlanks();
        std::size_t k = 0;
        for (; lower[k]; ++k)
            if (i_ + k >= s_.size() || std::towlower(s_[i_ + k]) != static_cast<wint_t>(lower[k]))
                return false;
        i_ += k;
        return true;
    }
    std::size_t position() const { return i_; }
    void rewind(std::size_t at) { i_ = at; }

private:
    std::u16string_view s_;
    std::size_t i_ = 0;
};

bool validDate(int year, int month, int day)
{
    // February is allowed 29 days here, and the leap-year test below then rejects the 29th in
    // common years. Years must lie in 100..9999.
    static const int lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > lengths[month - 1])
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month != 2 || day <= 28 || leap;
}

bool readTime(DateReader& r, double& fraction)
{
    // Seconds are optional and default to 0. 12 AM becomes hour 0, 12 PM stays 12, and 7 PM
    // becomes 19. Without AM or PM the hour may be 0..23.
    int hour, minute, second = 0;
    if (!r.number(hour, 2) || !r.symbol(u':') || !r.number(minute, 2))
        return false;
    if (r.symbol(u':') && !r.number(second, 2))
        return false;
    if (r.word("am")) {
        if (hour < 1 || hour > 12)
            return false;
        hour %= 12;
    } else if (r.word("pm")) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + 12;
    }
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    // For example, 7:05 PM gives (19*3600 + 5*60) / 86400 = 68700 / 86400.
    fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    return true;
}

bool readDay(DateReader& r, double& days)
{
    const std::size_t start = r.position();
    int a, b, c;
    if (int month = r.monthName()) {  // "Dec 17, 2026"
        if (!r.number(b, 2))
            return false;
        r.symbol(u',');
        if (!r.number(c))
            return false;
        if (!validDate(c, month, b))
            return false;
        days = serialDate(c, month, b);
        return true;
    }
    // No leading month name, so the cursor returns to the start and reads a number, which may be a
    // day before a month name or the first field of a numeric date.
    r.rewind(start);
    if (!r.number(a))
        return false;
    if (int month = r.monthName()) {  // "17 Dec 2026"
        if (!r.number(c) || !validDate(c, month, a))
            return false;
        days = serialDate(c, month, a);
        return true;
    }
    // The first separator found must appear again between the second and third fields, so
    // "2026-12/17" is rejected.
    char16_t separator = 0;
    for (char16_t s : {u'-', u'/', u'.'})
        if (r.symbol(s)) {
            separator = s;
            break;
        }
    if (!separator || !r.number(b, 2) || !r.symbol(separator) || !r.number(c))
        return false;
    int year, month, day;
    if (a >= 100) {  // year first: 2026-12-17
        year = a, month = b, day = c;
    } else {  // month first: 12/17/2026
        // A month-first date takes two-digit years as 2000–2029 for 0–29 and 1900–1999 for 30–99.
        // So "12/17/26" is 2026, "1/2/45" is 1945, and "17/12/2026" fails as month 17.
        month = a, day = b, year = c < 30 ? 2000 + c : c < 100 ? 1900 + c : c;
    }
    if (!validDate(year, month, day))
        return false;
    days = serialDate(year, month, day);
    return true;
}

}  // namespace

bool parseDate(std::u16string_view text, double& date)
{
    DateReader reader(text);
    if (reader.atEnd())
        return false;
    double days = 0;
    double fraction = 0;
    const std::size_t start = reader.position();
    // A date may be followed, after blanks, by a time. Text with no date is tried again from the
    // start as a time alone, which gives a day count of 0.
    if (readDay(reader, days)) {
        if (!reader.atEnd()) {
            if (!readTime(reader, fraction) || !reader.atEnd())
                return false;
        }
    } else {
        reader.rewind(start);
        days = 0;
        if (!readTime(reader, fraction) || !reader.atEnd())
            return false;
    }
    date = days + fraction;
    return true;
}

bool textIsNumeric(std::u16string_view text, double* value)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && (text[first] == u' ' || text[first] == u'\t'))
        ++first;
    while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t'))
        --last;
    text = text.substr(first, last - first);
    if (text.empty())
        return false;
    // &H text allows up to 8 hex digits. Text of at most 6 characters (up to 4 digits) is read as
    // an Integer, so "&HFFFF" gives -1; longer text is read as a Long, so "&H10000" gives 65536.
    if (text.size() > 2 && text[0] == u'&' && (text[1] == u'H' || text[1] == u'h')) {
        std::uint32_t n = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            const char16_t c = text[i];
            int d;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else
                return false;
            if (i - 2 >= 8)
                return false;
            n = n * 16 + static_cast<std::uint32_t>(d);
        }
        if (value)
            *value = text.size() <= 6 ? static_cast<std::int16_t>(n) : static_cast<std::int32_t>(n);
        return true;
    }
    VARIANT source;
    source.vt = VT_BSTR;
    // Anything else is left to the runtime's text-to-Double conversion on the trimmed text. bstr
    // owns the copy for the duration of the call.
    qvcom::Bstr bstr(text);
    source.bstrVal = bstr.get();
    VARIANT result;
    VariantInit(&result);
    if (FAILED(VariantChangeType(&result, &source, 0, VT_R8)))
        return false;
    if (value)
        *value = result.dblVal;
    return true;
}

std::u16string lowerCase(std::u16string_view s)
{
    std::u16string out(s);
    for (char16_t& c : out)
        if (c < 0x80 ? (c >= u'A' && c <= u'Z') : true)
            c = static_cast<char16_t>(std::towlower(c));
    return out;
}

std::u16string upperCase(std::u16string_view s)
{
    std::u16string out(s);
    for (char16_t& c : out)
        if (c < 0x80 ? (c >= u'a' && c <= u'z') : true)
            c = static_cast<char16_t>(std::towupper(c));
    return out;
}

// Only ASCII A–Z are folded, so names differing in the case of other letters are different names.
bool sameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace vbscript
