// The base of the interpreter's own automation objects (Err, the dictionary,
// class instances): IUnknown and IDispatch from the toolkit, members that
// throw the language's RuntimeError, and what the language asks of its own
// objects (TypeName, the bytes they hold).
#pragma once

#include <limits>
#include <string>
#include <unordered_set>

#include "qvcom/dispatch_object.h"
#include "vbscript/value.h"

namespace vbscript {

// The dispatch tables of these objects name the object as ScriptObject; their
// members cast it to their own class (single inheritance keeps the address).
class ScriptObject : public qvcom::DispatchObject<ScriptObject, qvcom::Implements<IDispatch, IID_IDispatch>> {
public:
    // The object behind an IDispatch when it is one of these (no reference added).
    static ScriptObject* from(IDispatch* object);
    // What TypeName says of the object.
    virtual std::string typeName() const { return errorSource(); }
    // Bytes of the values the object holds (for the page's memory limit).
    virtual std::size_t bytesHeld(std::unordered_set<const void*>&) const { return 0; }

protected:
    void* findMore(REFIID riid) override;
};

// A member that takes any number of arguments (it checks them itself).
inline constexpr std::size_t kAnyCount = std::numeric_limits<std::size_t>::max();

// Argument i as a value; an omitted one is Empty.
Value argument(const qvcom::Arguments& args, std::size_t i);
// The value of a property put.
Value putValue(const qvcom::Arguments& args);
// Hands a member's value to the caller.
void giveResult(Value value, VARIANT* result);

}  // namespace vbscript
