// The plug between the page model and the VBScript interpreter.
#include "vbscript_page.h"

#include <qvcom/work_limits.h>

#include "page_error.h"
#include "vbscript/interpreter.h"
#include "vbscript/parser.h"

namespace pagehost {

std::shared_ptr<const vbscript::Program> compileVBScriptPage(std::string_view pageText,
                                                             const std::string& pageName)
{
    try {
        return vbscript::parseProgram(pageText);
    } catch (const vbscript::SyntaxError& e) {
        throw PageError(pageName, e.line(), sourceLineOf(pageText, e.line()),
                        std::string("VBScript syntax error at column ") + std::to_string(e.column()) + ": " +
                            e.what());
    }
}

void runVBScriptPage(std::shared_ptr<const vbscript::Program> program, const std::string& pageName,
                     std::string_view pageText, Response& response, IDispatch* request, IDispatch* server,
                     const ScriptLimits& limits)
{
    vbscript::PageContext context;
    context.write = [&response](std::string_view text) { response.appendText(text); };
    context.objects = {
        {u"Response", static_cast<IResponse*>(&response)}, {u"Request", request}, {u"Server", server}};
    context.timeLimit = limits.timeLimit;
    context.memoryLimit = limits.memoryBytes;
    vbscript::Interpreter interpreter(std::move(program), std::move(context));
    // The deadline and picture budget reach the objects the page calls; the
    // pictures they make stay charged until they are freed, after the page too.
    const qvcom::WorkLimits work(static_cast<std::uint64_t>(limits.timeLimit.count()), limits.pictureBytes);
    const qvcom::ThreadWorkLimitsScope installed(work.get());
    const auto timeLimitError = [&](int line) {
        return PageError(pageName, line, sourceLineOf(pageText, line),
                         "The page ran longer than its time limit of " +
                             std::to_string(limits.timeLimit.count()) + " ms and was stopped");
    };
    response.setEndHandler([&interpreter] { interpreter.stopPage(); });
    try {
        interpreter.run();
    } catch (const vbscript::RuntimeError& e) {
        response.setEndHandler(nullptr);
        // An object call stopped by the deadline fails; the page ends for its time.
        if (work.expired())
            throw timeLimitError(e.line);
        std::string description = e.what();
        if (e.source().empty())
            description = "VBScript runtime error " + std::to_string(e.number()) + ": " + description;
        throw PageError(pageName, e.line, sourceLineOf(pageText, e.line), description);
    } catch (const vbscript::TimeLimitReached& e) {
        response.setEndHandler(nullptr);
        throw timeLimitError(e.line);
    }
    response.setEndHandler(nullptr);
}

}  // namespace pagehost
