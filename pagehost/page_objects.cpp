// Response, Request, Server and the scripting context.
#include "page_objects.h"

#include <algorithm>
#include <cctype>

namespace pagehost {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool isGet(WORD flags)
{
    return (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0;
}

bool isPut(WORD flags)
{
    return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
}

// The members of a method: a get without arguments is not a read of a value.
void expectMethodCall(WORD flags, const DispArgs& args, std::size_t minCount,
                      std::size_t maxCount)
{
    if (isPut(flags) || !isGet(flags))
        throw InvokeError(DISP_E_MEMBERNOTFOUND, "Not a property");
    if (!(flags & DISPATCH_METHOD) && args.count() == 0 && minCount == 0)
        throw InvokeError(DISP_E_MEMBERNOTFOUND, "A method, not a property");
    args.expect(minCount, maxCount);
}

std::string bstrText(BSTR s)
{
    return qvcom::utf16ToUtf8({s ? s : u"", SysStringLen(s)});
}

// Header names are tokens; values carry no line breaks (no header injection).
void checkHeader(const std::string& name, const std::string& value)
{
    static const std::string_view tokenMarks = "!#$%&'*+-.^_`|~";
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) ||
                   tokenMarks.find(c) != std::string_view::npos;
        }))
        throw InvokeError(E_INVALIDARG, "\"" + name + "\" is not a valid header name");
    if (value.find_first_of("\r\n", 0) != std::string::npos || value.find('\0') != std::string::npos)
        throw InvokeError(E_INVALIDARG, "The value of header \"" + name +
                                            "\" contains a line break");
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string urlDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// ---- Response -------------------------------------------------------------

namespace {
enum ResponseMember : DISPID {
    kContentType = 1,
    kWrite,
    kBinaryWrite,
    kAddHeader,
    kStatus,
    kClear,
    kEnd,
};
constexpr MemberName kResponseMembers[] = {
    {"ContentType", kContentType}, {"Write", kWrite}, {"BinaryWrite", kBinaryWrite},
    {"AddHeader", kAddHeader},     {"Status", kStatus}, {"Clear", kClear},
    {"End", kEnd},
};
}  // namespace

std::span<const MemberName> Response::members() const
{
    return kResponseMembers;
}

void Response::append(const char* data, std::size_t size)
{
    if (ended_)
        return;
    if (size > maxBodyBytes_ - std::min(maxBodyBytes_, output_.body.size()))
        throw InvokeError(E_OUTOFMEMORY, "The response would exceed its limit of " +
                                             std::to_string(maxBodyBytes_ >> 20) + " MiB");
    output_.body.append(data, size);
}

void Response::appendText(std::string_view utf8)
{
    append(utf8.data(), utf8.size());
}

void Response::setContentType(const std::string& type)
{
    if (type.find_first_of("\r\n") != std::string::npos)
        throw InvokeError(E_INVALIDARG, "The content type contains a line break");
    output_.contentType = type;
}

void Response::appendBytes(const VARIANT& value)
{
    const VARIANT* v = &value;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal)
        v = v->pvarVal;
    SAFEARRAY* array = nullptr;
    if (v->vt == (VT_ARRAY | VT_UI1))
        array = v->parray;
    else if (v->vt == (VT_BYREF | VT_ARRAY | VT_UI1) && v->pparray)
        array = *v->pparray;
    else
        throw InvokeError(DISP_E_TYPEMISMATCH, "BinaryWrite takes an array of bytes");
    if (!array || ended_)
        return;
    if (SafeArrayGetDim(array) != 1 || array->cbElements != 1)
        throw InvokeError(DISP_E_TYPEMISMATCH, "BinaryWrite takes a one-dimensional byte array");
    void* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr))
        throw InvokeError(hr, "The byte array could not be locked");
    try {
        append(static_cast<const char*>(data), array->rgsabound[0].cElements);
    } catch (...) {
        SafeArrayUnaccessData(array);
        throw;
    }
    SafeArrayUnaccessData(array);
}

void Response::addHeader(const std::string& name, const std::string& value)
{
    checkHeader(name, value);
    if (!ended_)
        output_.headers.emplace_back(name, value);
}

void Response::setStatus(const std::string& status)
{
    const bool valid = status.size() >= 3 && std::isdigit(static_cast<unsigned char>(status[0])) &&
                       std::isdigit(static_cast<unsigned char>(status[1])) &&
                       std::isdigit(static_cast<unsigned char>(status[2])) &&
                       status[0] >= '1' && status[0] <= '5' &&
                       (status.size() == 3 || status[3] == ' ') &&
                       status.find_first_of("\r\n") == std::string::npos;
    if (!valid)
        throw InvokeError(E_INVALIDARG, "\"" + status +
                                            "\" is not a status such as \"404 Not Found\"");
    output_.status = status;
}

void Response::end()
{
    if (ended_)
        return;
    ended_ = true;
    if (onEnd_)
        onEnd_();
}

HRESULT Response::get_ContentType(BSTR* value)
{
    return vtableCall([&] {
        if (!value)
            throw InvokeError(E_POINTER, "No place for the result");
        *value = QvBstrFromUtf8(output_.contentType.data(), output_.contentType.size());
    });
}

HRESULT Response::put_ContentType(BSTR value)
{
    return vtableCall([&] { setContentType(bstrText(value)); });
}

HRESULT Response::BinaryWrite(VARIANT bytes)
{
    return vtableCall([&] { appendBytes(bytes); });
}

HRESULT Response::Write(VARIANT text)
{
    return vtableCall([&] { appendText(variantToUtf8(text)); });
}

HRESULT Response::AddHeader(BSTR name, BSTR value)
{
    return vtableCall([&] { addHeader(bstrText(name), bstrText(value)); });
}

HRESULT Response::get_Status(BSTR* value)
{
    return vtableCall([&] {
        if (!value)
            throw InvokeError(E_POINTER, "No place for the result");
        *value = QvBstrFromUtf8(output_.status.data(), output_.status.size());
    });
}

HRESULT Response::put_Status(BSTR value)
{
    return vtableCall([&] { setStatus(bstrText(value)); });
}

HRESULT Response::Clear()
{
    return vtableCall([&] { output_.body.clear(); });
}

HRESULT Response::End()
{
    return vtableCall([&] { end(); });
}

HRESULT Response::invokeMember(DISPID member, WORD flags, const DispArgs& args, VARIANT* result)
{
    switch (member) {
    case kContentType:
        if (isPut(flags)) {
            setContentType(variantToUtf8(args.putValue()));
        } else {
            args.expect(0, 0);
            setBstrResult(result, output_.contentType);
        }
        return S_OK;
    case kStatus:
        if (isPut(flags)) {
            setStatus(variantToUtf8(args.putValue()));
        } else {
            args.expect(0, 0);
            setBstrResult(result, output_.status);
        }
        return S_OK;
    case kWrite:
        expectMethodCall(flags, args, 1, 1);
        appendText(variantToUtf8(args.at(0)));
        return S_OK;
    case kBinaryWrite:
        expectMethodCall(flags, args, 1, 1);
        appendBytes(args.at(0));
        return S_OK;
    case kAddHeader:
        expectMethodCall(flags, args, 2, 2);
        addHeader(args.string(0), args.string(1));
        return S_OK;
    case kClear:
        expectMethodCall(flags, args, 0, 0);
        output_.body.clear();
        return S_OK;
    case kEnd:
        expectMethodCall(flags, args, 0, 0);
        end();
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

// ---- Request ------------------------------------------------------------

namespace {
// The default member reads the whole raw text without an argument and an item
// with one; Item always needs its argument.
enum CollectionMember : DISPID { kDefault = DISPID_VALUE, kCount = 1, kKey = 2, kItem = 3 };
constexpr MemberName kCollectionMembers[] = {{"Item", kItem}, {"Count", kCount}, {"Key", kKey}};

enum RequestMember : DISPID {
    kRequestItem = DISPID_VALUE,
    kQueryString = 1,
    kForm,
    kServerVariables,
};
constexpr MemberName kRequestMembers[] = {
    {"Item", kRequestItem},
    {"QueryString", kQueryString},
    {"Form", kForm},
    {"ServerVariables", kServerVariables},
};

void setOptionalResult(VARIANT* result, const std::optional<std::string>& value)
{
    if (value)
        setBstrResult(result, *value);
}

// Distinct names in their first order.
std::vector<std::string> distinctNames(const NameValueList& items)
{
    std::vector<std::string> names;
    for (const auto& item : items)
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& n) { return sameIgnoringCase(n, item.first); }))
            names.push_back(item.first);
    return names;
}
}  // namespace

NameValueList parseUrlEncoded(std::string_view text)
{
    NameValueList items;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        items.emplace_back(urlDecode(pair.substr(0, eq)),
                           eq == std::string_view::npos ? std::string()
                                                        : urlDecode(pair.substr(eq + 1)));
    }
    return items;
}

RequestCollection::RequestCollection(const char* name, NameValueList items, std::string raw)
    : name_(name), items_(std::move(items)), raw_(std::move(raw))
{
}

std::optional<std::string> RequestCollection::find(std::string_view name) const
{
    std::optional<std::string> value;
    for (const auto& item : items_) {
        if (!sameIgnoringCase(item.first, name))
            continue;
        if (value)
            *value += ", " + item.second;
        else
            value = item.second;
    }
    return value;
}

void RequestCollection::item(const DispArgs& args, VARIANT* result) const
{
    args.expect(0, 1);
    if (args.count() == 0) {
        setBstrResult(result, raw_);
    } else if (args.at(0).vt == VT_I4 || args.at(0).vt == VT_I2 || args.at(0).vt == VT_R8) {
        const std::vector<std::string> names = distinctNames(items_);
        const std::int32_t index = args.integer(0);
        if (index < 1 || static_cast<std::size_t>(index) > names.size())
            throw InvokeError(DISP_E_BADINDEX, "Index out of range");
        setOptionalResult(result, find(names[static_cast<std::size_t>(index - 1)]));
    } else {
        setOptionalResult(result, find(args.string(0)));
    }
}

std::span<const MemberName> RequestCollection::members() const
{
    return kCollectionMembers;
}

HRESULT RequestCollection::invokeMember(DISPID member, WORD flags, const DispArgs& args,
                                        VARIANT* result)
{
    if (isPut(flags))
        throw InvokeError(DISP_E_MEMBERNOTFOUND, "The request cannot be changed");
    switch (member) {
    case kDefault:
        item(args, result);
        return S_OK;
    case kItem:
        args.expect(1, 1);
        item(args, result);
        return S_OK;
    case kCount:
        args.expect(0, 0);
        if (result) {
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(distinctNames(items_).size());
        }
        return S_OK;
    case kKey: {
        args.expect(1, 1);
        const std::vector<std::string> names = distinctNames(items_);
        const std::int32_t index = args.integer(0);
        if (index < 1 || static_cast<std::size_t>(index) > names.size())
            throw InvokeError(DISP_E_BADINDEX, "Index out of range");
        setBstrResult(result, names[static_cast<std::size_t>(index - 1)]);
        return S_OK;
    }
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

Request::Request(std::string queryString, std::string form, NameValueList serverVariables)
{
    NameValueList query = parseUrlEncoded(queryString);
    NameValueList fields = parseUrlEncoded(form);
    std::string rawVariables;
    queryString_ = qvcom::ComPtr<RequestCollection>::adopt(
        new RequestCollection("Request.QueryString", std::move(query), std::move(queryString)));
    form_ = qvcom::ComPtr<RequestCollection>::adopt(
        new RequestCollection("Request.Form", std::move(fields), std::move(form)));
    serverVariables_ = qvcom::ComPtr<RequestCollection>::adopt(new RequestCollection(
        "Request.ServerVariables", std::move(serverVariables), std::move(rawVariables)));
}

std::span<const MemberName> Request::members() const
{
    return kRequestMembers;
}

HRESULT Request::invokeMember(DISPID member, WORD flags, const DispArgs& args, VARIANT* result)
{
    if (isPut(flags))
        throw InvokeError(DISP_E_MEMBERNOTFOUND, "The request cannot be changed");
    RequestCollection* collection = nullptr;
    switch (member) {
    case kRequestItem: {
        // Request("name"): the query string first, then the form, then the server variables.
        args.expect(1, 1);
        const std::string name = args.string(0);
        for (RequestCollection* c : {queryString_.get(), form_.get(), serverVariables_.get()})
            if (const auto value = c->find(name)) {
                setBstrResult(result, *value);
                break;
            }
        return S_OK;
    }
    case kQueryString: collection = queryString_.get(); break;
    case kForm: collection = form_.get(); break;
    case kServerVariables: collection = serverVariables_.get(); break;
    default: return DISP_E_MEMBERNOTFOUND;
    }
    if (args.count() == 0) {
        if (result) {
            collection->AddRef();
            result->vt = VT_DISPATCH;
            result->pdispVal = collection;
        }
        return S_OK;
    }
    // Request.QueryString("a") reads the item straight away.
    collection->item(args, result);
    return S_OK;
}

// ---- Server -------------------------------------------------------------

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
    mapped = mapped.lexically_normal();
    if (siteRoot) {
        const std::filesystem::path inside = mapped.lexically_relative(root);
        if (inside.empty() || *inside.begin() == "..")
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

// ---- Scripting context ----------------------------------------------------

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
