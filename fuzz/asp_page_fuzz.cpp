// The page translator on any bytes: it either refuses the page with a page
// error or gives a script with exactly the page's lines, and the script
// engine compiles that script or reports a syntax error, never more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "asp_translate.h"
#include "page_error.h"
#include "page_objects.h"
#include "script_engine.h"

namespace {

// Lines as the script engine counts them: LF, CR LF, a lone CR, U+2028, U+2029.
int lineCount(std::string_view text)
{
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++lines;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8)
            ++lines;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view page(reinterpret_cast<const char*>(data), size);
    pagehost::parseUrlEncoded(page);

    std::string script;
    try {
        script = pagehost::translatePage(page, "fuzz.asp");
    } catch (const pagehost::PageError&) {
        return 0;
    }
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        page.remove_prefix(3);
    if (lineCount(script) != lineCount(page))
        std::abort();

    pagehost::ScriptEngine engine(pagehost::ScriptLimits{16u << 20, std::chrono::milliseconds(0)});
    duk_context* ctx = engine.context();
    duk_push_string(ctx, "fuzz.asp");
    duk_pcompile_lstring_filename(ctx, 0, script.data(), script.size());
    duk_pop(ctx);
    return 0;
}
