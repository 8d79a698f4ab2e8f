// Values from automation objects that a JScript page cannot hold (arrays of
// more than one dimension) end in a script error the page can catch, never
// in a misread.
#include <gtest/gtest.h>

#include <string>

#include "qvcom/dispatch_object.h"
#include "qvcom/errors.h"
#include "dispatch_bridge.h"
#include "page_error.h"
#include "script_engine.h"

namespace pagehost {
namespace {

// An object whose one property, Value, gives a copy of the array it holds.
class ValueHolder final
    : public qvcom::DispatchObject<ValueHolder, qvcom::Implements<IDispatch, IID_IDispatch>> {
public:
    // Takes ownership of array: the destructor's VariantClear destroys it, so a caller must not
    // use or free the array after handing it over.
    ValueHolder(SAFEARRAY* array, VARTYPE vt)
    {
        VariantInit(&value_);
        value_.vt = VT_ARRAY | vt;
        value_.parray = array;
    }

private:
    ~ValueHolder() override { VariantClear(&value_); }
    const qvcom::DispatchTable& dispatchTable() const override
    {
        static const qvcom::DispatchTable table(
            "Holder",
            {qvcom::member(
                1, QV_PROPGET, "Value", 0, 0, +[](ValueHolder& h, const qvcom::Arguments&, VARIANT* result) {
                    // VariantCopy gives the script its own copy of the whole array, so each read
                    // of Value leaves the held array intact and the destructor frees only the
                    // original.
                    qvcom::check(VariantCopy(result, &h.value_));
                })});
        return table;
    }

    VARIANT value_;
};

// Runs script in a fresh engine with a new holder, published as the global holder, and returns the
// description of the PageError it raises, or "(no error)" when the script ends normally.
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
    // Each SAFEARRAYBOUND is {element count, lower bound}, so this makes a 2 x 3 array with both
    // dimensions starting at 0.
    SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 0}};
    // VT_VARIANT arrays are reported by their full VARTYPE, 8204 being VT_ARRAY (8192) |
    // VT_VARIANT (12); byte arrays get their own message.
    const struct {
        VARTYPE vt;
        const char* message;
    } cases[] = {{VT_VARIANT, "cannot hold (VARTYPE 8204)"},
                 {VT_UI1, "byte array of more than one dimension"}};
    for (const auto& c : cases) {
        SAFEARRAY* array = SafeArrayCreate(c.vt, 2, bounds);
        ASSERT_NE(array, nullptr);
        EXPECT_NE(failureOf(array, c.vt, "var v = holder.Value;").find(c.message), std::string::npos)
            << c.message;
        // The first holder destroyed the first array, so the second run needs a new one.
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
