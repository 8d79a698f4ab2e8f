// An object of a class that the page declares (Class ... End Class). Its
// fields live here; its methods and properties run in the interpreter. Other
// objects reach it through IDispatch like any automation object.
#pragma once

#include <memory>
#include <vector>

#include "vbscript/dispatch_object.h"
#include "vbscript/interpreter.h"

namespace vbscript {

class ClassInstance final : public DispatchObject {
public:
    ClassInstance(Interpreter* interpreter, std::shared_ptr<const ClassDecl> decl);
    ~ClassInstance() override;

    const ClassDecl& decl() const { return *decl_; }
    Interpreter::Scope& fields() { return fields_; }
    // The interpreter is gone: calls from outside fail from now on.
    void detach() { interpreter_ = nullptr; }

    ULONG Release() override;
    std::string typeName() const override;
    std::size_t bytesHeld(std::unordered_set<const void*>& seen) const override;

    // The instance behind an IDispatch, when it is one (no reference added).
    static ClassInstance* from(IDispatch* object);

protected:
    const char* objectName() const override { return "VBScript class"; }
    std::span<const MemberEntry> members() const override { return members_; }
    Value call(DISPID member, WORD flags, const CallArguments& args) override;

private:
    Interpreter* interpreter_;
    std::shared_ptr<const ClassDecl> decl_;
    Interpreter::Scope fields_;
    std::vector<MemberEntry> members_;
    std::vector<std::u16string> memberKeys_;  // by DISPID - 1
    bool terminated_ = false;
};

}  // namespace vbscript
