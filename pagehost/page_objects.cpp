// Server and the scripting context.
#include "page_objects.h"

#include <algorithm>
#include <cctype>

namespace pagehost {

namespace {
// DISPIDs of Server's members, numbered from 1; the table below binds each one to its script name
// and handler.
enum ServerMember : DISPID { kCreateObject = 1, kMapPath, kHTMLEncode, kURLEncode };
}  // namespace

// The table is built once, as a function-local static, and every Server shares it. Each entry
// gives the DISPID, the kind, the name, the fewest and most arguments, and the handler. The
// encoders need no page, so they are captureless lambdas that unary + turns into plain function
// pointers, and they keep working after detach().
const qvcom::DispatchTable& Server::dispatchTable() const
{
    using qvcom::Arguments;
    using qvcom::member;
    static const qvcom::DispatchTable table(
        "Server object", {
                             member(kCreateObject, QV_METHOD, "CreateObject", 1, 1, &Server::createObject),
                             member(kMapPath, QV_METHOD, "MapPath", 1, 1, &Server::mapPath),
                             member(
                                 kHTMLEncode, QV_METHOD, "HTMLEncode", 1, 1,
                                 +[](Server&, const Arguments& args, VARIANT* result) {
                                     qvcom::setBstrResult(result, htmlEncode(args.string(0)));
                                 }),
                             member(
                                 kURLEncode, QV_METHOD, "URLEncode", 1, 1,
                                 +[](Server&, const Arguments& args, VARIANT* result) {
                                     qvcom::setBstrResult(result, urlEncode(args.string(0)));
                                 }),
                         });
    return table;
}

PageSite& Server::site() const
{
    // After detach() site_ is null, so CreateObject and MapPath fail with E_UNEXPECTED once the
    // page is over, while HTMLEncode and URLEncode still answer.
    if (!site_)
        throw AutomationError(E_UNEXPECTED, "The page is over");
    return *site_;
}

void Server::createObject(const qvcom::Arguments& args, VARIANT* result)
{
    // The PageSite creates the object and starts it for the page; detach() moves the held
    // reference into the VARIANT, whose owner then releases it.
    qvcom::ComPtr<IDispatch> object = site().createObject(args.string(0));
    result->vt = VT_DISPATCH;
    result->pdispVal = object.detach();
}

void Server::mapPath(const qvcom::Arguments& args, VARIANT* result)
{
    PageSite& page = site();
    // The free mapPath below does the work; the site root it receives is present only when the
    // page is served from one.
    const std::filesystem::path mapped = pagehost::mapPath(args.string(0), page.pageFolder(),
                                                           page.siteRoot());
    qvcom::setBstrResult(result, mapped.string());
}

std::filesystem::path mapPath(std::string_view path, const std::filesystem::path& pageFolder,
                              const std::optional<std::filesystem::path>& siteRoot)
{
    // The file functions would end the name at the NUL: "up/evil.asp\0.bmp"
    // would name up/evil.asp.
    if (path.find('\0') != std::string_view::npos)
        throw AutomationError(E_INVALIDARG, "MapPath: the path contains a NUL character");
    std::string relative(path);
    // Backslashes become slashes first, so "\img\a.png" is treated exactly like "/img/a.png" and
    // starts from the root.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // Without a site root, "/x" paths start from the page folder instead.
    const std::filesystem::path root = (siteRoot ? *siteRoot : pageFolder).lexically_normal();
    std::filesystem::path mapped;
    // The leading run of slashes is cut off before joining, because joining an absolute path would
    // replace the root entirely. "//img/a.png" gives root/img/a.png. "///" alone has no other
    // character, so it gives the root itself.
    if (!relative.empty() && relative.front() == '/')
        mapped = root / relative.substr(relative.find_first_not_of('/') == std::string::npos
                                            ? relative.size()
                                            : relative.find_first_not_of('/'));
    else
        mapped = pageFolder / relative;
    // Symbolic links are followed, so that none leads out of the site unseen.
    std::error_code error;
    // weakly_canonical resolves the existing part of the path through the file system and
    // normalizes the rest, so ".." steps and links are gone before the containment check below.
    mapped = std::filesystem::weakly_canonical(mapped, error);
    if (error)
        throw AutomationError(E_INVALIDARG, "MapPath: \"" + std::string(path) +
                                                "\" cannot be resolved: " + error.message());
    // Containment is enforced only with a site root; a relative path without one may climb out of
    // the page folder.
    if (siteRoot) {
        const std::filesystem::path inside = mapped.lexically_relative(
            std::filesystem::weakly_canonical(root, error));
        // With root /site, "/../etc" becomes /site/../etc, canonically /etc, relative "../etc",
        // and is refused. "/" gives "." and passes. An empty result (the paths cannot be related)
        // or a failure to canonicalize the root is also refused.
        if (error || inside.empty() || *inside.begin() == "..")
            throw AutomationError(E_INVALIDARG,
                                  "MapPath: \"" + std::string(path) + "\" leaves the site's folder");
    }
    return mapped;
}

// Escapes the five characters that matter in markup and quoted attributes; every other byte, UTF-8
// sequences included, is copied as is. For example, a<"b"> gives a&lt;&quot;b&quot;&gt;.
std::string htmlEncode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string urlEncode(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Each byte is taken as unsigned, so bytes above 127 index the hex table correctly. "a
        // b/é" gives "a+b%2F%C3%A9": the space becomes '+', as in form encoding, and escapes use
        // upper-case hex.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {
enum ContextMember : DISPID { kContextRequest = 1, kContextResponse, kContextServer };

// Fills a COM out-parameter with a new reference. It returns E_POINTER for a null out. Otherwise
// it returns S_OK even when the held object is null, leaving *out null.
template <class T>
HRESULT handOut(const qvcom::ComPtr<T>& object, T** out)
{
    if (!out)
        return E_POINTER;
    *out = object.get();
    if (*out)
        (*out)->AddRef();
    return S_OK;
}
}  // namespace

ScriptingContext::ScriptingContext(IDispatch* request, IResponse* response, IDispatch* server)
    : request_(qvcom::ComPtr<IDispatch>::share(request)),
      response_(qvcom::ComPtr<IResponse>::share(response)),
      server_(qvcom::ComPtr<IDispatch>::share(server))
{
}

HRESULT ScriptingContext::get_Request(IDispatch** request)
{
    return handOut(request_, request);
}

HRESULT ScriptingContext::get_Response(IResponse** response)
{
    return handOut(response_, response);
}

HRESULT ScriptingContext::get_Server(IDispatch** server)
{
    return handOut(server_, server);
}

HRESULT ScriptingContext::get_Session(IDispatch** session)
{
    // The out-parameter is cleared before refusing, so a caller that ignores E_NOTIMPL reads null
    // rather than a stale pointer; the error info carries the reason.
    if (session)
        *session = nullptr;
    qvcom::setErrorInfo(errorSource(), "This host keeps no sessions");
    return E_NOTIMPL;
}

HRESULT ScriptingContext::get_Application(IDispatch** application)
{
    if (application)
        *application = nullptr;
    qvcom::setErrorInfo(errorSource(), "This host keeps no application state");
    return E_NOTIMPL;
}

void ScriptingContext::give(IDispatch* object, VARIANT* result)
{
    // Adds the reference that the filled VARIANT owns and its holder later releases; object must
    // not be null.
    object->AddRef();
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
}

const qvcom::DispatchTable& ScriptingContext::dispatchTable() const
{
    using qvcom::Arguments;
    using qvcom::member;
    // These are the same read-only properties as the typed getters, reached by name through
    // IDispatch. Each one hands out a fresh reference through give().
    static const qvcom::DispatchTable table(
        "ScriptingContext object", {
                                       member(
                                           kContextRequest, QV_PROPGET, "Request", 0, 0,
                                           +[](ScriptingContext& c, const Arguments&, VARIANT* result) {
                                               give(c.request_.get(), result);
                                           }),
                                       member(
                                           kContextResponse, QV_PROPGET, "Response", 0, 0,
                                           +[](ScriptingContext& c, const Arguments&, VARIANT* result) {
                                               give(c.response_.get(), result);
                                           }),
                                       member(
                                           kContextServer, QV_PROPGET, "Server", 0, 0,
                                           +[](ScriptingContext& c, const Arguments&, VARIANT* result) {
                                               give(c.server_.get(), result);
                                           }),
                                   });
    return table;
}

}  // namespace pagehost
