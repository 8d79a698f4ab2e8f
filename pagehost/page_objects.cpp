// Server and the scripting context.
#include "page_objects.h"

#include <algorithm>
#include <cctype>

namespace pagehost {

namespace {
enum ServerMember : DISPID { kCreateObject = 1, kMapPath, kHTMLEncode, kURLEncode };
constexpr MemberName kServerMembers[] = {
    {"CreateObject", kCreateObject},
    {"MapPath", kMapPath},
    {"HTMLEncode", kHTMLEncode},
    {"URLEncode", kURLEncode},
};
}  // namespace

std::span<const MemberName> Server::members() const
{
    return kServerMembers;
}

HRESULT Server::invokeMember(DISPID member, WORD flags, const DispArgs& args, VARIANT* result)
{
    switch (member) {
    case kCreateObject: {
        expectMethodCall(flags, args, 1, 1);
        if (!site_)
            throw InvokeError(E_UNEXPECTED, "The page is over");
        qvcom::ComPtr<IDispatch> object = site_->createObject(args.string(0));
        if (result) {
            result->vt = VT_DISPATCH;
            result->pdispVal = object.detach();
        }
        return S_OK;
    }
    case kMapPath:
        expectMethodCall(flags, args, 1, 1);
        if (!site_)
            throw InvokeError(E_UNEXPECTED, "The page is over");
        setBstrResult(result, mapPath(args.string(0), site_->pageFolder(), site_->siteRoot()).string());
        return S_OK;
    case kHTMLEncode:
        expectMethodCall(flags, args, 1, 1);
        setBstrResult(result, htmlEncode(args.string(0)));
        return S_OK;
    case kURLEncode:
        expectMethodCall(flags, args, 1, 1);
        setBstrResult(result, urlEncode(args.string(0)));
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

std::filesystem::path mapPath(std::string_view path, const std::filesystem::path& pageFolder,
                              const std::optional<std::filesystem::path>& siteRoot)
{
    // The file functions would end the name at the NUL: "up/evil.asp\0.bmp"
    // would name up/evil.asp.
    if (path.find('\0') != std::string_view::npos)
        throw InvokeError(E_INVALIDARG, "MapPath: the path contains a NUL character");
    std::string relative(path);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const std::filesystem::path root = (siteRoot ? *siteRoot : pageFolder).lexically_normal();
    std::filesystem::path mapped;
    if (!relative.empty() && relative.front() == '/')
        mapped = root / relative.substr(relative.find_first_not_of('/') == std::string::npos
                                            ? relative.size()
                                            : relative.find_first_not_of('/'));
    else
        mapped = pageFolder / relative;
    // Symbolic links are followed, so that none leads out of the site unseen.
    std::error_code error;
    mapped = std::filesystem::weakly_canonical(mapped, error);
    if (error)
        throw InvokeError(E_INVALIDARG, "MapPath: \"" + std::string(path) +
                                            "\" cannot be resolved: " + error.message());
    if (siteRoot) {
        const std::filesystem::path inside =
            mapped.lexically_relative(std::filesystem::weakly_canonical(root, error));
        if (error || inside.empty() || *inside.begin() == "..")
            throw InvokeError(E_INVALIDARG,
                              "MapPath: \"" + std::string(path) + "\" leaves the site's folder");
    }
    return mapped;
}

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
constexpr MemberName kContextMembers[] = {
    {"Request", kContextRequest},
    {"Response", kContextResponse},
    {"Server", kContextServer},
};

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
    if (session)
        *session = nullptr;
    setThreadErrorInfo(objectName(), "This host keeps no sessions");
    return E_NOTIMPL;
}

HRESULT ScriptingContext::get_Application(IDispatch** application)
{
    if (application)
        *application = nullptr;
    setThreadErrorInfo(objectName(), "This host keeps no application state");
    return E_NOTIMPL;
}

std::span<const MemberName> ScriptingContext::members() const
{
    return kContextMembers;
}

HRESULT ScriptingContext::invokeMember(DISPID member, WORD flags, const DispArgs& args,
                                       VARIANT* result)
{
    if (isPut(flags))
        return DISP_E_MEMBERNOTFOUND;
    args.expect(0, 0);
    IDispatch* object = nullptr;
    switch (member) {
    case kContextRequest: object = request_.get(); break;
    case kContextResponse: object = response_.get(); break;
    case kContextServer: object = server_.get(); break;
    default: return DISP_E_MEMBERNOTFOUND;
    }
    if (result) {
        object->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = object;
    }
    return S_OK;
}

}  // namespace pagehost
