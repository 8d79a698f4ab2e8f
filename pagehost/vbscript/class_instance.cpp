// Class instances as automation objects.
#include "vbscript/class_instance.h"

namespace vbscript {


ClassInstance::ClassInstance(Interpreter* interpreter, std::shared_ptr<const ClassDecl> decl)
    : interpreter_(interpreter), decl_(std::move(decl))
{
    const auto add = [&](const std::u16string& key) {
        memberKeys_.push_back(key);
    };
    for (const auto& f : decl_->fields)
        if (f.isPublic)
            add(f.decl.key);
    for (const auto& [key, proc] : decl_->methods)
        if (proc->isPublic)
            add(key);
    for (const auto& [key, property] : decl_->properties)
        add(key);
    for (std::size_t i = 0; i < memberKeys_.size(); ++i)
        members_.push_back({memberKeys_[i].c_str(), static_cast<DISPID>(i + 1)});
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
        terminated_ = true;
        interpreter_->terminateInstance(*this);
    }
    return DispatchObject::Release();
}

ClassInstance* ClassInstance::from(IDispatch* object)
{
    return dynamic_cast<ClassInstance*>(DispatchObject::from(object));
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

Value ClassInstance::call(DISPID member, WORD flags, const CallArguments& args)
{
    if (!interpreter_)
        throw RuntimeError(kObjectRequired);
    std::u16string key;
    if (member == DISPID_VALUE)
        key = decl_->defaultMember;
    else if (member >= 1 && static_cast<std::size_t>(member) <= memberKeys_.size())
        key = memberKeys_[static_cast<std::size_t>(member) - 1];
    if (key.empty())
        throw RuntimeError(kNoSuchMember);
    std::vector<Value> values;
    for (std::size_t i = 0; i < args.count(); ++i)
        values.push_back(args.value(i));
    if (isPutAccess(flags))
        values.push_back(args.putValue());
    return interpreter_->callClassMember(*this, key, flags, values, false);
}

}  // namespace vbscript
