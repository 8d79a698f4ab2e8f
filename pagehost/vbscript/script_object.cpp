// The interpreter's own objects: their private identity and their arguments.
#include "vbscript/script_object.h"

namespace vbscript {

namespace {

// Private identity of the interpreter's own objects: QueryInterface with it
// gives the object itself.
constexpr IID kIidScriptObject = {
    0x6F1C2A51, 0x93D7, 0x4E5B, {0x8A, 0x21, 0x3C, 0x7E, 0x5D, 0x9B, 0x0F, 0x21}};

}  // namespace

void* ScriptObject::findMore(REFIID riid)
{
    return riid == kIidScriptObject ? static_cast<IDispatch*>(this) : nullptr;
}

ScriptObject* ScriptObject::from(IDispatch* object)
{
    void* found = nullptr;
    if (!object || FAILED(object->QueryInterface(kIidScriptObject, &found)) || !found)
        return nullptr;
    auto* own = static_cast<ScriptObject*>(static_cast<IDispatch*>(found));
    own->Release();
    return own;
}

Value argument(const qvcom::Arguments& args, std::size_t i)
{
    if (i >= args.count())
        return Value();
    const VARIANT& v = args.raw(i);
    if (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND)
        return Value();
    return Value::copyOf(v);
}

Value putValue(const qvcom::Arguments& args)
{
    return Value::copyOf(args.putValue());
}

void giveResult(Value value, VARIANT* result)
{
    *result = value.raw();
    value.raw().vt = VT_EMPTY;
}

}  // namespace vbscript
