// VBScript values: an owning VARIANT with the language's conversions. Every
// coercion between numbers, booleans and text goes through the runtime's
// VariantChangeType; only what the runtime lacks (dates, the text of reals)
// is done here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "qvcom/cpp.h"
#include "vbscript/runtime_error.h"

namespace vbscript {

class Value {
public:
    Value() { VariantInit(&v_); }
    Value(const Value& other);
    Value(Value&& other) noexcept : v_(other.v_) { other.v_.vt = VT_EMPTY; }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() { VariantClear(&v_); }

    static Value integer(std::int16_t v);
    static Value longInt(std::int32_t v);
    static Value real(double v);
    static Value single(float v);
    static Value boolean(bool v);
    static Value date(double v);
    static Value byte(std::uint8_t v);
    static Value string(std::u16string_view s);
    static Value utf8(std::string_view s);
    static Value null();
    // A new reference to the object (null gives Nothing).
    static Value object(IDispatch* dispatch);
    // Copies a VARIANT, following VT_BYREF.
    static Value copyOf(const VARIANT& v);
    // Takes over a VARIANT that the caller owns; it is left empty.
    static Value adopt(VARIANT& v);
    // A whole number as the smallest of Integer, Long and Double that holds it.
    static Value whole(double v);

    VARTYPE type() const { return v_.vt; }
    const VARIANT& raw() const { return v_; }
    VARIANT& raw() { return v_; }

    bool isEmpty() const { return v_.vt == VT_EMPTY; }
    bool isNull() const { return v_.vt == VT_NULL; }
    bool isString() const { return v_.vt == VT_BSTR; }
    bool isObject() const { return v_.vt == VT_DISPATCH || v_.vt == VT_UNKNOWN; }
    bool isArray() const { return (v_.vt & VT_ARRAY) != 0; }
    bool isNumeric() const;
    // The object, or null for Nothing and for values that are not objects.
    IDispatch* dispatch() const;

    std::u16string_view stringView() const;

private:
    VARIANT v_;
};

// Bytes that a value holds: its text, an array with its elements, and what the
// interpreter's own objects (dictionaries, class instances) hold. `seen` keeps
// an object that holds itself from being counted twice.
std::size_t bytesHeld(const VARIANT& v, std::unordered_set<const void*>& seen);

// An object used where a plain value is needed stands for its default property.
Value plain(const Value& v);

// The conversions of the language, raising its run-time errors.
Value changeType(const Value& v, VARTYPE vt);
double toDouble(const Value& v);
std::int32_t toLong(const Value& v);
bool toBoolean(const Value& v);
std::u16string toText(const Value& v);
std::string toUtf8(const Value& v);
double toDate(const Value& v);

// Text of a real with 15 significant digits (7 for Single), as pages print it.
std::string realText(double v, int digits);
// A date as M/D/YYYY h:mm:ss AM/PM (the date or time part alone when the other is zero).
std::string dateText(double date);
// Reads "2026-12-17", "12/17/2026", "17 Dec 2026" and a time "7:05[:09] [AM|PM]";
// false when the text is no date.
bool parseDate(std::u16string_view text, double& date);
// Days since 30 December 1899 of a calendar date (month and day may overflow).
double serialDate(int year, int month, int day);
struct DateParts {
    int year, month, day, hour, minute, second, weekday;  // weekday 1 = Sunday
};
DateParts dateParts(double date);

// Whether text reads as a number (as IsNumeric and the comparisons read it).
bool textIsNumeric(std::u16string_view text, double* value = nullptr);

std::u16string lowerCase(std::u16string_view s);
std::u16string upperCase(std::u16string_view s);
bool sameName(std::u16string_view a, std::u16string_view b);

}  // namespace vbscript
