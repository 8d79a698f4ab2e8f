/*
 * Maps result codes to readable texts and turns a failing code into AutomationError, preferring
 * the description that the callee left in the thread's error information over the fixed table of
 * messages.
 */
#include "automation_error.h"

#include <cstdio>

#include "qvcom/cpp.h"

namespace qvdemo {

std::string resultMessage(HRESULT hr)
{
    struct Known {
        HRESULT code;
        const char* text;
    };
    static constexpr Known kKnown[] = {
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
        {DISP_E_TYPEMISMATCH, "Type mismatch"},
        {DISP_E_OVERFLOW, "Out of present range"},
    };
    // Linear search of the table; a code that is not listed falls through to the numeric text
    // below.
    for (const Known& known : kKnown)
        if (known.code == hr)
            return known.text;
    // "OLE error " plus eight hex digits and the terminator needs 19 bytes, so 32 always holds it;
    // a code such as 0x80070002 gives "OLE error 80070002".
    char text[32];
    std::snprintf(text, sizeof text, "OLE error %08X", static_cast<unsigned>(hr));
    return text;
}

void check(HRESULT hr)
{
    if (SUCCEEDED(hr))
        return;
    std::string text;
    qvcom::ComPtr<IErrorInfo> info;
    // GetErrorInfo answers S_FALSE when no information was left, so only S_OK means there is a
    // description to read.
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
        qvcom::Bstr description;
        if (SUCCEEDED(info->GetDescription(description.put())))
            text = description.utf8();
    }
    // An empty description counts as none, so the table message is used instead.
    throw AutomationError(hr, text.empty() ? resultMessage(hr) : text);
}

void clearErrorInfo()
{
    SetErrorInfo(0, nullptr);
}

}  // namespace qvdemo
