// Failures of automation calls, written once: the exception a member throws,
// the thread's error information, an Invoke's EXCEPINFO, and the usual text
// of a result code.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "qvcom/interfaces.h"

namespace qvcom {

// A failed automation call: its result code and what went wrong; the source
// when it names one of its own (else the object that reports it).
class AutomationError : public std::runtime_error {
public:
    AutomationError(HRESULT code, const std::string& description)
        : std::runtime_error(description),
          code_(code),
          description_(description)
    {
    }
    // message (what()) is for a reader of logs and pages when it differs from
    // the description that callers receive.
    AutomationError(HRESULT code, std::string source, std::string description, const std::string& message)
        : std::runtime_error(message.empty() ? description : message),
          code_(code),
          source_(std::move(source)),
          description_(std::move(description))
    {
    }
    HRESULT code() const { return code_; }
    const std::string& source() const { return source_; }
    const std::string& description() const { return description_; }

private:
    HRESULT code_;
    std::string source_;
    std::string description_;
};

// Records error information for the calling thread, as a failing method does
// before it returns its HRESULT.
QVCOM_EXPORT void setErrorInfo(std::string_view source, std::string_view description,
                               const IID& iid = GUID_NULL);

// Fills an Invoke's EXCEPINFO (nothing when it is null).
QVCOM_EXPORT void fillExcepInfo(EXCEPINFO* excepInfo, std::string_view source, std::string_view description,
                                HRESULT code);
// Fills an Invoke's EXCEPINFO from the thread's error information, which it
// takes; only the code when there is none.
QVCOM_EXPORT void fillExcepInfoFromThread(EXCEPINFO* excepInfo, HRESULT code);

// The description of the thread's error information, which it takes; "" when
// there is none.
QVCOM_EXPORT std::string takeErrorDescription();

// Runs body, a member reached through its virtual table: an AutomationError
// or other exception becomes its code (E_FAIL) with error information naming
// source; running out of memory gives E_OUTOFMEMORY.
template <class Body>
HRESULT reportFailures(const char* source, Body&& body)
{
    try {
        body();
        return S_OK;
    } catch (const AutomationError& e) {
        setErrorInfo(e.source().empty() ? source : e.source(), e.description());
        return e.code();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        setErrorInfo(source, e.what());
        return E_FAIL;
    }
}

// Throws AutomationError for a failing code. Takes (and so clears) the
// thread's error information, whose description becomes the text; without
// one the text is resultMessage(code).
QVCOM_EXPORT void check(HRESULT code);

// The usual text of a result code ("Class not registered"), null for a code
// without one.
QVCOM_EXPORT const char* resultText(HRESULT code);
// resultText, or "OLE error XXXXXXXX" for a code without a text of its own.
QVCOM_EXPORT std::string resultMessage(HRESULT code);
// The code as 0x8000FFFF.
QVCOM_EXPORT std::string hexCode(HRESULT code);

}  // namespace qvcom
