// The VBScript lexer, parser and interpreter on any bytes: a page is parsed
// or refused with a syntax error; a parsed page runs to its end, to a run-time
// error or to the time limit, within its memory limit, and never crashes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qvcom/runtime.h"
#include "vbscript/interpreter.h"
#include "vbscript/parser.h"

namespace {

// Objects that a page creates by ProgID are looked up in an empty registry.
const bool kSetUp = [] {
    setenv("QVCOM_REGISTRY", "/nonexistent/qvcom-fuzz-registry", 1);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)kSetUp;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A first byte '%' makes the rest plain code; anything else is a page.
    const bool wholeScript = !text.empty() && text[0] == '%';
    std::shared_ptr<const vbscript::Program> program;
    try {
        program = vbscript::parseProgram(wholeScript ? text.substr(1) : text, wholeScript);
    } catch (const vbscript::SyntaxError& e) {
        if (e.line() < 1 || e.column() < 1)
            std::abort();
        return 0;
    }
    vbscript::PageContext context;
    std::size_t written = 0;
    context.write = [&written](std::string_view s) { written += s.size(); };
    context.timeLimit = std::chrono::milliseconds(50);
    context.memoryLimit = 1u << 20;
    try {
        vbscript::Interpreter interpreter(program, std::move(context));
        interpreter.run();
    } catch (const vbscript::RuntimeError& e) {
        if (e.line < 1)
            std::abort();
    } catch (const vbscript::TimeLimitReached&) {
    }
    return 0;
}
