// One JavaScript heap for one page run, with a memory ceiling and a time limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <duktape.h>

#include "asp_translate.h"

namespace pagehost {

struct ScriptLimits {
    // Bytes the script heap may hold at once; beyond it an allocation fails and
    // the script gets an out-of-memory error.
    std::size_t memoryBytes = 64u << 20;
    // Running time of the script; zero means no limit. The deadline holds for
    // the objects the page calls too (see qvcom/work_limits.h).
    std::chrono::milliseconds timeLimit{10000};
    // Memory that the pictures of the objects the page creates may hold at
    // once; zero means no budget.
    std::size_t pictureBytes = std::size_t{1024} << 20;
    // Size of the response body that the page may write.
    std::size_t responseBytes = 256u << 20;
    // The language of a page without a LANGUAGE directive.
    ScriptLanguage defaultLanguage = ScriptLanguage::JScript;
};

class ScriptEngine {
public:
    explicit ScriptEngine(const ScriptLimits& limits);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    duk_context* context() const { return ctx_; }

    // Compiles and runs a translated page. The time limit counts from here.
    // A page stopped by stopPage() returns normally. Any other failure throws
    // PageError naming pageName, the line, the line of pageText and the
    // description.
    void run(std::string_view script, const std::string& pageName, std::string_view pageText);

    // Compiles a translated page into the engine's bytecode, which any engine
    // of this build can run; a syntax error throws PageError.
    std::string compile(std::string_view script, const std::string& pageName, std::string_view pageText);
    // Runs bytecode from compile() as run() runs a script.
    void runCompiled(std::string_view bytecode, const std::string& pageName, std::string_view pageText);

    // Runs code that sets up the script's globals under a protected call, so
    // that an engine failure there (out of memory) is an exception, not an abort.
    void define(const std::function<void(duk_context*)>& setup);

    // Ends the running page without an error (Response.End): the script is
    // unwound at once, past any try/catch of its own.
    void stopPage();
    bool pageStopped() const;

    // True once the running page is past its time limit; the script is then
    // unwound as by the limit, past its own try/catch. For native functions
    // that return from long calls.
    bool timeLimitReached();

    // Records the script line of a throw (called by the engine's throw hook).
    void noteThrow(int line);

    // The engine that owns a context (for native functions).
    static ScriptEngine& of(duk_context* ctx);

    // Bytes that the script heap holds now and held at most.
    std::size_t memoryInUse() const;
    std::size_t memoryPeak() const;

    struct HeapState;

private:
    // Calls the function on the stack top under the time limit.
    void execute(const std::string& pageName, std::string_view pageText);
    // Turns the error on the stack top into a PageError.
    [[noreturn]] void throwFailure(const std::string& pageName, std::string_view pageText);

    std::unique_ptr<HeapState> state_;
    duk_context* ctx_ = nullptr;
};

// Throws a script error with `message` from a native function; the error's
// line is that of the script code that called the function.
[[noreturn]] void throwScriptError(duk_context* ctx, const std::string& message);

// Runs body (a native function's work) so that a C++ exception becomes a
// script error; script errors raised inside pass through unchanged.
template <class Body>
duk_ret_t guardedNative(duk_context* ctx, Body&& body)
{
    std::string message;
    try {
        return body();
    } catch (const std::exception& e) {
        message = e.what();
    }
    throwScriptError(ctx, message);
}

}  // namespace pagehost
