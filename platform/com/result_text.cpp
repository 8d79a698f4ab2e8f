// The one table of result code texts, shared by the page host and the programs.
#include <cstdio>

#include "qvcom/errors.h"

namespace qvcom {

namespace {

// One code and its fixed message; the texts are string literals, so pointers taken from the table
// stay valid for the program's life.
struct KnownResult {
    HRESULT code;
    const char* text;
};

constexpr KnownResult kKnownResults[] = {
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_ABORT, "Operation aborted"},
    {E_FAIL, "Unspecified error"},
    {E_ACCESSDENIED, "Access is denied"},
    {E_OUTOFMEMORY, "Out of memory"},
    {E_INVALIDARG, "The parameter is incorrect"},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called"},
    {CO_E_CLASSSTRING, "Invalid class string"},
    {CO_E_DLLNOTFOUND, "DLL for class not found"},
    {CO_E_ERRORINDLL, "Error in the DLL"},
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {REGDB_E_READREGDB, "Could not read key from registry"},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation"},
    {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
    {DISP_E_UNKNOWNNAME, "Unknown name"},
    {DISP_E_MEMBERNOTFOUND, "Member not found"},
    {DISP_E_PARAMNOTFOUND, "Parameter not found"},
    {DISP_E_TYPEMISMATCH, "Type mismatch"},
    {DISP_E_NONAMEDARGS, "Named arguments are not supported"},
    {DISP_E_BADVARTYPE, "Bad variable type"},
    {DISP_E_OVERFLOW, "Out of present range"},
    {DISP_E_BADINDEX, "Invalid index"},
    {DISP_E_BADPARAMCOUNT, "Invalid number of parameters"},
    {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional"},
};

}  // namespace

QVCOM_EXPORT const char* resultText(HRESULT code)
{
    // A linear scan in table order; null for any code not listed.
    for (const KnownResult& known : kKnownResults)
        if (known.code == code)
            return known.text;
    return nullptr;
}

QVCOM_EXPORT std::string resultMessage(HRESULT code)
{
    if (const char* text = resultText(code))
        return text;
    // Unknown codes print as eight upper-case hex digits of the code's bits, so -1 becomes "OLE
    // error FFFFFFFF"; 32 bytes hold that with room to spare.
    char text[32];
    std::snprintf(text, sizeof text, "OLE error %08X", static_cast<unsigned>(code));
    return text;
}

QVCOM_EXPORT std::string hexCode(HRESULT code)
{
    // "0x", eight digits and the terminator take 11 bytes, within the 16-byte buffer.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

}  // namespace qvcom
