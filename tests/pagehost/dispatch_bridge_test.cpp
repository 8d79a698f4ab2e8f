// Values from automation objects that a JScript page cannot hold (arrays of
// more than one dimension) end in a script error the page can catch, never
// in a misread.
#include <gtest/gtest.h>

#include <string>

#include "dispatch_bridge.h"
#include "page_error.h"
#include "script_engine.h"

namespace pagehost {
namespace {

// An object whose one property, Value, gives a copy of the VARIANT it holds.
class ValueHolder final : public IDispatch {
public:
    explicit ValueHolder(SAFEARRAY* array, VARTYPE vt)
    {
        VariantInit(&value_);
        value_.vt = VT_ARRAY | vt;
        value_.parray = array;
    }
    ~ValueHolder() { VariantClear(&value_); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!(riid == IID_IUnknown || riid == IID_IDispatch)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override
    {
        const bool known = std::u16string_view(names[0]) == u"Value";
        ids[0] = known ? 1 : DISPID_UNKNOWN;
        return known ? S_OK : DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   UINT*) override
    {
        if (id != 1)
            return DISP_E_MEMBERNOTFOUND;
        return result ? VariantCopy(result, &value_) : S_OK;
    }

private:
    VARIANT value_;
    ULONG refs_ = 1;
};

std::string failureOf(SAFEARRAY* array, VARTYPE vt, const std::string& script)
{
    ScriptEngine engine(ScriptLimits{});
    auto holder = qvcom::ComPtr<IDispatch>::adopt(new ValueHolder(array, vt));
    engine.define([&](duk_context* ctx) {
        pushDispatch(ctx, holder.get(), "Holder");
        duk_put_global_string(ctx, "holder");
    });
    try {
        engine.run(script, "bridge.asp", script);
    } catch (const PageError& e) {
        return e.description();
    }
    return "(no error)";
}

TEST(DispatchBridge, ArraysOfTwoDimensionsAreAScriptError)
{
    SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 0}};
    const struct {
        VARTYPE vt;
        const char* message;
    } cases[] = {{VT_VARIANT, "cannot hold (VARTYPE 8204)"},
                 {VT_UI1, "byte array of more than one dimension"}};
    for (const auto& c : cases) {
        SAFEARRAY* array = SafeArrayCreate(c.vt, 2, bounds);
        ASSERT_NE(array, nullptr);
        EXPECT_NE(failureOf(array, c.vt, "var v = holder.Value;").find(c.message),
                  std::string::npos)
            << c.message;
        array = SafeArrayCreate(c.vt, 2, bounds);
        EXPECT_EQ(failureOf(array, c.vt,
                            "var caught = false;\n"
                            "try { holder.Value; } catch (e) { caught = true; }\n"
                            "if (!caught) throw new Error('not caught');"),
                  "(no error)");
    }
}

}  // namespace
}  // namespace pagehost
