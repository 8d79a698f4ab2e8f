// An object of a class that the page declares (Class ... End Class). Its
// fields live here; its methods and properties run in the interpreter. Other
// objects reach it through IDispatch like any automation object.
#pragma once

#include <memory>
#include <vector>

#include "vbscript/script_object.h"
#include "vbscript/interpreter.h"

namespace vbscript {

class ClassInstance final : public ScriptObject {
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

private:
    // The members are the class's own: its public fields, methods and
    // properties, each reached by any kind of access.
    const qvcom::DispatchTable& dispatchTable() const override { return *table_; }
    std::vector<qvcom::MemberDeclaration> memberDeclarations();
    void call(const std::u16string& key, const qvcom::Arguments& args, VARIANT* result);

    Interpreter* interpreter_;
    std::shared_ptr<const ClassDecl> decl_;
    Interpreter::Scope fields_;
    std::vector<std::u16string> memberKeys_;  // by DISPID - 1
    std::vector<std::string> memberNames_;    // the table's names, by DISPID - 1
    std::unique_ptr<qvcom::DispatchTable> table_;
    bool terminated_ = false;
};

}  // namespace vbscript
