// Turning failed automation calls into one error with a readable text: the
// thread's error information when the callee left some, else the code's own
// message.
#pragma once

#include <stdexcept>
#include <string>

#include "qvcom/types.h"

namespace qvdemo {

class AutomationError : public std::runtime_error {
public:
    AutomationError(HRESULT code, const std::string& text)
        : std::runtime_error(text), code_(code)
    {
    }
    HRESULT code() const { return code_; }

private:
    HRESULT code_;
};

// The usual message for a result code ("Class not registered"), or
// "OLE error XXXXXXXX" for one without a message of its own.
std::string resultMessage(HRESULT hr);

// Throws AutomationError for a failing code. Takes (and so clears) the
// thread's error information, whose description becomes the text.
void check(HRESULT hr);

// Drops error information that an earlier call may have left on this thread,
// so that a later failure is never explained by an older one.
void clearErrorInfo();

}  // namespace qvdemo
