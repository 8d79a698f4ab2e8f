// Run-time and syntax errors of VBScript pages, with the language's numbers
// and texts. A run-time error is what On Error Resume Next catches and Err holds.
#pragma once

#include <stdexcept>
#include <string>

#include "qvcom/errors.h"

namespace vbscript {

enum ErrorNumber : int {
    kInvalidCall = 5,
    kOverflow = 6,
    kOutOfMemory = 7,
    kSubscriptOutOfRange = 9,
    kArrayFixed = 10,
    kDivisionByZero = 11,
    kTypeMismatch = 13,
    kOutOfStack = 28,
    kObjectNotSet = 91,
    kInvalidNull = 94,
    kObjectRequired = 424,
    kCannotCreateObject = 429,
    kNoSuchMember = 438,
    kWrongArgumentCount = 450,
    kNotACollection = 451,
    kUndefinedVariable = 500,
    kIllegalAssignment = 501,
};

// The language's text for a run-time error number ("Type mismatch").
const char* errorText(int number);

// Through IDispatch it travels as an automation error: the language's numbers
// as 0x800A0000 + number, others as they came; a missing member and a wrong
// number of arguments without a source of their own as the plain
// DISP_E_MEMBERNOTFOUND and DISP_E_BADPARAMCOUNT.
class RuntimeError : public qvcom::AutomationError {
public:
    // The standard text of the number, with ": 'detail'" when a detail is given.
    explicit RuntimeError(int number, const std::string& detail = {});
    // An error from an object or from Err.Raise: its own number, source and text;
    // `message` (what()) is the text of the error page when it differs.
    RuntimeError(int number, std::string source, std::string description, const std::string& message = {});

    int number() const { return number_; }
    // Page line where the error happened; 0 until a statement records it.
    int line = 0;

private:
    int number_;
};

// A syntax error, found before anything runs.
class SyntaxError : public std::runtime_error {
public:
    SyntaxError(int line, int column, const std::string& message)
        : std::runtime_error(message),
          line_(line),
          column_(column)
    {
    }
    int line() const { return line_; }
    int column() const { return column_; }

private:
    int line_;
    int column_;
};

// The number a script sees for a failing HRESULT: the error's own number for
// the language's errors (0x800A....), the HRESULT as a signed number otherwise.
int errorNumberOf(HRESULT hr);

}  // namespace vbscript
