// The objects a page sees: Response, Request (with its collections), Server
// and the scripting context that page objects receive in OnStartPage. Each is
// a real automation object, reached by scripts and page objects alike.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qvcom/arguments.h"
#include "qvcom/asp.h"
#include "qvcom/dispatch_object.h"
#include "qvcom/errors.h"

namespace pagehost {

// What the host's objects throw from a member: its HRESULT and description.
using qvcom::AutomationError;

using NameValueList = std::vector<std::pair<std::string, std::string>>;

// What the page sends back.
struct PageOutput {
    std::string status = "200 OK";
    std::string contentType = "text/html";
    NameValueList headers;
    std::string body;
};

class Response final
    : public qvcom::DispatchObject<Response, qvcom::Implements<IResponse, IID_IResponse, IID_IDispatch>> {
public:
    // maxBodyBytes: the most the body may hold; writing beyond it fails.
    explicit Response(std::size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

    const PageOutput& output() const { return output_; }
    bool ended() const { return ended_; }
    // Text from the page itself (literal text and <%= %>), already UTF-8.
    void appendText(std::string_view utf8);
    // Called once when the page calls End; cleared when the page is over.
    void setEndHandler(std::function<void()> handler) { onEnd_ = std::move(handler); }

    HRESULT get_ContentType(BSTR* value) override;
    HRESULT put_ContentType(BSTR value) override;
    HRESULT BinaryWrite(VARIANT bytes) override;
    HRESULT Write(VARIANT text) override;
    HRESULT AddHeader(BSTR name, BSTR value) override;
    HRESULT get_Status(BSTR* value) override;
    HRESULT put_Status(BSTR value) override;
    HRESULT Clear() override;
    HRESULT End() override;

private:
    const qvcom::DispatchTable& dispatchTable() const override;
    void setContentType(const std::string& type);
    void appendBytes(const VARIANT& bytes);
    void addHeader(const std::string& name, const std::string& value);
    void setStatus(const std::string& status);
    void end();
    void append(const char* data, std::size_t size);

    std::size_t maxBodyBytes_;
    PageOutput output_;
    bool ended_ = false;
    std::function<void()> onEnd_;
};

// One of Request.QueryString, Request.Form, Request.ServerVariables: values by
// name (case-insensitive); a name given several times gives its values joined
// by ", ".
class RequestCollection final
    : public qvcom::DispatchObject<RequestCollection, qvcom::Implements<IDispatch, IID_IDispatch>> {
public:
    RequestCollection(const char* name, NameValueList items, std::string raw);
    // The value for a name, or nothing when the name is absent.
    std::optional<std::string> find(std::string_view name) const;
    // Item(name or 1-based index), or the whole raw text without an argument.
    void item(const qvcom::Arguments& args, VARIANT* result) const;

private:
    const qvcom::DispatchTable& dispatchTable() const override;
    const char* errorSource() const override { return name_; }
    void count(const qvcom::Arguments& args, VARIANT* result) const;
    void key(const qvcom::Arguments& args, VARIANT* result) const;

    const char* name_;
    NameValueList items_;
    std::string raw_;
};

// Names compared as the host compares them: ASCII letters without case.
bool sameTextIgnoringCase(std::string_view a, std::string_view b);

// Pairs of an application/x-www-form-urlencoded text (a query string or a
// form body), decoded: '+' is a space, %XX a byte.
NameValueList parseUrlEncoded(std::string_view text);

class Request final : public qvcom::DispatchObject<Request, qvcom::Implements<IDispatch, IID_IDispatch>> {
public:
    Request(std::string queryString, std::string form, NameValueList serverVariables);

private:
    const qvcom::DispatchTable& dispatchTable() const override;
    // Request("name"): the query string first, then the form, then the server variables.
    void item(const qvcom::Arguments& args, VARIANT* result);
    // The collection itself, or one of its items when an argument is given.
    static void collection(RequestCollection& collection, const qvcom::Arguments& args, VARIANT* result);

    qvcom::ComPtr<RequestCollection> queryString_;
    qvcom::ComPtr<RequestCollection> form_;
    qvcom::ComPtr<RequestCollection> serverVariables_;
};

// What Server needs from the running page.
class PageSite {
public:
    // Creates an object by ProgID and starts it for the page (OnStartPage).
    virtual qvcom::ComPtr<IDispatch> createObject(const std::string& progId) = 0;
    // The folder of the page and, when serving, the root that paths must stay in.
    virtual const std::filesystem::path& pageFolder() const = 0;
    virtual const std::optional<std::filesystem::path>& siteRoot() const = 0;

protected:
    ~PageSite() = default;
};

class Server final : public qvcom::DispatchObject<Server, qvcom::Implements<IDispatch, IID_IDispatch>> {
public:
    explicit Server(PageSite* site) : site_(site) {}
    // The page is over: the object may outlive it in a page object's hands.
    void detach() { site_ = nullptr; }

private:
    const qvcom::DispatchTable& dispatchTable() const override;
    PageSite& site() const;
    void createObject(const qvcom::Arguments& args, VARIANT* result);
    void mapPath(const qvcom::Arguments& args, VARIANT* result);

    PageSite* site_;
};

// A virtual or relative path as a file path: "/x" from the site root (the page
// folder when there is none), anything else from the page folder; symbolic
// links resolved. Throws qvcom::AutomationError for a path with a NUL, and when a root is
// given and the path leads out of it.
std::filesystem::path mapPath(std::string_view path, const std::filesystem::path& pageFolder,
                              const std::optional<std::filesystem::path>& siteRoot);
std::string htmlEncode(std::string_view text);
std::string urlEncode(std::string_view text);

class ScriptingContext final
    : public qvcom::DispatchObject<
          ScriptingContext, qvcom::Implements<IScriptingContext, IID_IScriptingContext, IID_IDispatch>> {
public:
    ScriptingContext(IDispatch* request, IResponse* response, IDispatch* server);

    HRESULT get_Request(IDispatch** request) override;
    HRESULT get_Response(IResponse** response) override;
    HRESULT get_Server(IDispatch** server) override;
    HRESULT get_Session(IDispatch** session) override;
    HRESULT get_Application(IDispatch** application) override;

private:
    const qvcom::DispatchTable& dispatchTable() const override;
    static void give(IDispatch* object, VARIANT* result);

    qvcom::ComPtr<IDispatch> request_;
    qvcom::ComPtr<IResponse> response_;
    qvcom::ComPtr<IDispatch> server_;
};

}  // namespace pagehost
