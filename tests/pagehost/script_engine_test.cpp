// The script engine's limits: a page that loops or allocates without end is
// stopped with a clear error, and the engine can be used and destroyed after.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "page_error.h"
#include "script_engine.h"

namespace pagehost {
namespace {

std::string failureOf(ScriptEngine& engine, const std::string& script)
{
    try {
        engine.run(script, "limits.asp", script);
    } catch (const PageError& e) {
        return e.description();
    }
    return "(no error)";
}

TEST(ScriptEngine, TimeLimitStopsEndlessLoopsEvenInsideTryCatch)
{
    const char* scripts[] = {
        "while (true) {}",
        "for (;;) { try { while (true) {} } catch (e) {} }",
        "function f() { try { for (;;); } finally { f(); } } f();",
        // Loops around built-ins that work for a millisecond or more per call.
        "for (;;) new Array(200000).join('x');",
        "for (;;) { try { new Array(200000).join('x'); } catch (e) {} }",
        "var s = new Array(1 << 22).join('x'); for (;;) s.indexOf('y');",
        // Failed allocations at the memory ceiling, each with its collections.
        "var a = []; for (;;) { try { a.push(new Array(1000).join('x')); } catch (e) {} }",
        // Backtracking without end inside one call of the matcher.
        "/(a+)+b/.test(new Array(40).join('a'));",
    };
    for (const char* script : scripts) {
        ScriptEngine engine(ScriptLimits{64u << 20, std::chrono::milliseconds(200)});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(failureOf(engine, script).find("time limit of 200 ms"), std::string::npos) << script;
        // The limit, a second to stop, and room for a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000)) << script;
    }
}

TEST(ScriptEngine, MemoryCeilingStopsRunawayAllocation)
{
    const char* scripts[] = {
        "var a = []; for (;;) a.push(new Uint8Array(65536));",
        "var s = 'x'; for (;;) s = s + s;",
        "var a = []; for (;;) a.push({x: a.length});",
    };
    for (const char* script : scripts) {
        ScriptEngine engine(ScriptLimits{8u << 20, std::chrono::milliseconds(20000)});
        const std::string failure = failureOf(engine, script);
        EXPECT_NE(failure.find("memory ceiling of 8 MiB"), std::string::npos) << failure;
        EXPECT_LE(engine.memoryPeak(), std::size_t{8} << 20);
    }
}

TEST(ScriptEngine, PageEndIsNoError)
{
    ScriptEngine engine(ScriptLimits{});
    duk_context* ctx = engine.context();
    duk_push_c_function(
        ctx,
        [](duk_context* c) -> duk_ret_t {
            ScriptEngine::of(c).stopPage();
            throwScriptError(c, "page ended");
        },
        0);
    duk_put_global_string(ctx, "end");
    // The page's own catch cannot keep it running after the end.
    EXPECT_EQ(failureOf(engine, "var n = 0; try { end(); } catch (e) {} for (;;) n++;"), "(no error)");
    EXPECT_TRUE(engine.pageStopped());
}

TEST(ScriptEngine, NativeErrorsCarryTheCallingLine)
{
    ScriptEngine engine(ScriptLimits{});
    duk_context* ctx = engine.context();
    duk_push_c_function(
        ctx, [](duk_context* c) -> duk_ret_t { throwScriptError(c, "refused by the host"); }, 0);
    duk_put_global_string(ctx, "refuse");
    try {
        engine.run("var a = 1;\n\nrefuse();\n", "native.asp", "var a = 1;\n\nrefuse();\n");
        FAIL() << "no error";
    } catch (const PageError& e) {
        EXPECT_EQ(e.line(), 3);
        EXPECT_EQ(e.sourceLine(), "refuse();");
        EXPECT_NE(e.description().find("refused by the host"), std::string::npos);
    }
}

}  // namespace
}  // namespace pagehost
