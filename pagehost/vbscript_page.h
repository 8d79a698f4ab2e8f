// VBScript pages in the page model: parsed from the page text (literal text,
// <% %>, <%= %>), run with the same page objects as JScript pages, their
// errors shown as page errors.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "page_objects.h"
#include "script_engine.h"
#include "vbscript/ast.h"

namespace pagehost {

// Parses a page; a syntax error throws PageError with its line and column.
std::shared_ptr<const vbscript::Program> compileVBScriptPage(std::string_view pageText,
                                                             const std::string& pageName);

// Runs a parsed page on the calling thread. A run-time error that the page
// does not handle, and the time limit, throw PageError; Response.End returns.
void runVBScriptPage(std::shared_ptr<const vbscript::Program> program, const std::string& pageName,
                     std::string_view pageText, Response& response, IDispatch* request, IDispatch* server,
                     const ScriptLimits& limits);

}  // namespace pagehost
