// The language's error numbers and texts.
#include "vbscript/runtime_error.h"

#include <cstdint>

namespace vbscript {

// Maps an error number to its fixed text. Any number not in the list, including 0 and HRESULT
// values passed through as numbers, gets "Unknown runtime error".
const char* errorText(int number)
{
    switch (number) {
    case 3: return "Return without GoSub";
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 10: return "This array is fixed or temporarily locked";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 14: return "Out of string space";
    case 28: return "Out of stack space";
    case 35: return "Sub or Function not defined";
    case 48: return "Error in loading DLL";
    case 51: return "Internal error";
    case 53: return "File not found";
    case 91: return "Object variable not set";
    case 92: return "For loop not initialized";
    case 94: return "Invalid use of Null";
    case 424: return "Object required";
    case 429: return "ActiveX component can't create object";
    case 438: return "Object doesn't support this property or method";
    case 440: return "Automation error";
    case 450: return "Wrong number of arguments or invalid property assignment";
    case 451: return "Object not a collection";
    case 457: return "This key is already associated with an element of this collection";
    case 500: return "Variable is undefined";
    case 501: return "Illegal assignment";
    case 1041: return "Name redefined";
    default: return "Unknown runtime error";
    }
}

// Delegates with an empty source, so automationCode may send 438 and 450 as the plain DISP_E
// codes. For example, number 13 with detail "x" gives the description "Type mismatch: 'x'".
RuntimeError::RuntimeError(int number, const std::string& detail)
    : RuntimeError(number, "",
                   detail.empty() ? std::string(errorText(number))
                                  : std::string(errorText(number)) + ": '" + detail + "'")
{
}

namespace {

// Numbers from 1 to 0xFFFF go into the 0x800A0000 range, so 13 becomes 0x800A000D. Zero, negative
// and larger values pass through unchanged, so an HRESULT used as a number keeps its own code.
HRESULT automationCode(int number, bool hasSource)
{
    if (!hasSource && number == kNoSuchMember)
        return DISP_E_MEMBERNOTFOUND;
    if (!hasSource && number == kWrongArgumentCount)
        return DISP_E_BADPARAMCOUNT;
    return number > 0 && number <= 0xFFFF ? static_cast<HRESULT>(0x800A0000u | static_cast<unsigned>(number))
                                          : number;
}

}  // namespace

// number_ keeps the number the script sees, even when the HRESULT carried through IDispatch is a
// DISP_E code rather than the 0x800A form.
RuntimeError::RuntimeError(int number, std::string source, std::string description,
                           const std::string& message)
    : qvcom::AutomationError(automationCode(number, !source.empty()), source, std::move(description),
                             message),
      number_(number)
{
}

// Reverses automationCode: 0x800A000D gives back 13.
int errorNumberOf(HRESULT hr)
{
    const auto code = static_cast<std::uint32_t>(hr);
    if ((code & 0xFFFF0000u) == 0x800A0000u)
        return static_cast<int>(code & 0xFFFF);
    // The listed DISP_E and memory codes become the language's numbers, so a failure from another
    // object reads like the same error raised in script. Any other HRESULT is returned as a signed
    // int.
    switch (hr) {
    case DISP_E_TYPEMISMATCH: return kTypeMismatch;
    case DISP_E_OVERFLOW: return kOverflow;
    case DISP_E_BADINDEX: return kSubscriptOutOfRange;
    // A missing required argument and a wrong argument count both report 450.
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_PARAMNOTOPTIONAL: return kWrongArgumentCount;
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_UNKNOWNNAME: return kNoSuchMember;
    case E_OUTOFMEMORY: return kOutOfMemory;
    default: return hr;
    }
}

}  // namespace vbscript
