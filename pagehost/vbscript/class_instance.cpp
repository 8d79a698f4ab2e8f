// Class instances as automation objects.
#include "vbscript/class_instance.h"

namespace vbscript {

// Builds the member list that outside callers see: public fields, then public methods, then every
// property, in the declaration's iteration order. The index in memberKeys_ plus one becomes the
// DISPID. Registering with the interpreter lets checkMemory count the fields and lets the
// interpreter detach the instance when the interpreter goes away.
ClassInstance::ClassInstance(Interpreter* interpreter, std::shared_ptr<const ClassDecl> decl)
    : interpreter_(interpreter),
      decl_(std::move(decl))
{
    const auto add = [&](const std::u16string& key) { memberKeys_.push_back(key); };
    for (const auto& f : decl_->fields)
        if (f.isPublic)
            add(f.decl.key);
    for (const auto& [key, proc] : decl_->methods)
        if (proc->isPublic)
            add(key);
    for (const auto& [key, property] : decl_->properties)
        add(key);
    // The UTF-8 names are stored before the table is built, because memberDeclarations passes
    // pointers into these strings.
    for (const std::u16string& key : memberKeys_)
        memberNames_.push_back(qvcom::utf16ToUtf8(key));
    table_ = std::make_unique<qvcom::DispatchTable>("VBScript class", memberDeclarations());
    interpreter_->instanceCreated(this);
}

ClassInstance::~ClassInstance()
{
    if (interpreter_)
        interpreter_->instanceDestroyed(this);
}

ULONG ClassInstance::Release()
{
    // Class_Terminate runs while the object still exists, held by the last reference.
    if (references() == 1 && !terminated_ && interpreter_) {
        // This flag is set before the terminate code runs, so it runs at most once.
        // Class_Terminate may store Me somewhere; when that reference is dropped later, the count
        // reaches one again but the code does not rerun.
        terminated_ = true;
        interpreter_->terminateInstance(*this);
    }
    return ScriptObject::Release();
}

ClassInstance* ClassInstance::from(IDispatch* object)
{
    return dynamic_cast<ClassInstance*>(ScriptObject::from(object));
}

std::size_t ClassInstance::bytesHeld(std::unordered_set<const void*>& seen) const
{
    std::size_t bytes = 0;
    for (const auto& [key, field] : fields_)
        bytes += vbscript::bytesHeld(field.value.raw(), seen);
    return bytes;
}

std::string ClassInstance::typeName() const
{
    return qvcom::utf16ToUtf8(decl_->name);
}

std::vector<qvcom::MemberDeclaration> ClassInstance::memberDeclarations()
{
    std::vector<qvcom::MemberDeclaration> members;
    // Each member is entered as both a property get and a property put, taking any number of
    // arguments. Whether the access reads, writes or calls is settled later, by callClassMember,
    // from the Invoke flags.
    const auto add = [&](DISPID dispid, const char* name, std::u16string key) {
        const qvcom::VariantInvoker invoke = [key](void* self, const qvcom::Arguments& args,
                                                   VARIANT* result) {
            static_cast<ClassInstance*>(self)->call(key, args, result);
        };
        for (const QvMemberKind kind : {QV_PROPGET, QV_PROPPUT})
            members.push_back(qvcom::member<ClassInstance>(dispid, kind, name, 0, kAnyCount, invoke));
    };
    for (std::size_t i = 0; i < memberKeys_.size(); ++i)
        add(static_cast<DISPID>(i + 1), memberNames_[i].c_str(), memberKeys_[i]);
    // The class's default member, if it has one, also answers DISPID_VALUE, so calling the object
    // without a member name reaches it.
    if (!decl_->defaultMember.empty())
        add(DISPID_VALUE, nullptr, decl_->defaultMember);
    return members;
}

void ClassInstance::call(const std::u16string& key, const qvcom::Arguments& args, VARIANT* result)
{
    if (!interpreter_)
        throw RuntimeError(kObjectRequired);
    std::vector<Value> values;
    for (std::size_t i = 0; i < args.count(); ++i)
        values.push_back(argument(args, i));
    // A property put's value goes last, where the setter's final parameter expects it. fromInside
    // is false, so private members fail as unknown.
    if (args.flags() & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        values.push_back(putValue(args));
    giveResult(interpreter_->callClassMember(*this, key, args.flags(), values, false), result);
}

}  // namespace vbscript
