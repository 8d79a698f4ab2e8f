// Err: the page's one error object. On Error Resume Next fills it; the page
// reads Number, Description and Source, calls Clear and Raise.
#pragma once

#include <vector>

#include "vbscript/script_object.h"

namespace vbscript {

class ErrObject final : public ScriptObject {
public:
    void set(const RuntimeError& e);
    void clear();
    std::string typeName() const override { return "ErrObject"; }

private:
    const qvcom::DispatchTable& dispatchTable() const override;

    int number_ = 0;
    std::u16string source_;
    std::u16string description_;
};

// The error that Err.Raise raises: its number, and the source and description
// given or else the standard ones.
RuntimeError raisedError(const std::vector<Value>& args);

}  // namespace vbscript
