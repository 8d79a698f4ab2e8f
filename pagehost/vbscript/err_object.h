// Err: the page's one error object. On Error Resume Next fills it; the page
// reads Number, Description and Source, calls Clear and Raise.
#pragma once

#include <vector>

#include "vbscript/dispatch_object.h"

namespace vbscript {

class ErrObject final : public DispatchObject {
public:
    void set(const RuntimeError& e);
    void clear();
    std::string typeName() const override { return "ErrObject"; }

protected:
    const char* objectName() const override { return "Err"; }
    std::span<const MemberEntry> members() const override;
    Value call(DISPID member, WORD flags, const CallArguments& args) override;

private:
    int number_ = 0;
    std::u16string source_;
    std::u16string description_;
};

// The error that Err.Raise raises: its number, and the source and description
// given or else the standard ones.
RuntimeError raisedError(const std::vector<Value>& args);

}  // namespace vbscript
