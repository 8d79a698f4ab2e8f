// The objects a page sees: Response, Request (with its collections), Server
// and the scripting context that page objects receive in OnStartPage. Each is
// a real automation object, reached by scripts and page objects alike.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "automation_object.h"
#include "qvcom/asp.h"

namespace pagehost {

using NameValueList = std::vector<std::pair<std::string, std::string>>;

// What the page sends back.
struct PageOutput {
    std::string status = "200 OK";
    std::string contentType = "text/html";
    NameValueList headers;
    std::string body;
};

class Response final : public AutomationObject<IResponse> {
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

protected:
    const char* objectName() const override { return "Response object"; }
    std::span<const MemberName> members() const override;
    HRESULT invokeMember(DISPID member, WORD flags, const DispArgs& args,
                         VARIANT* result) override;
    bool answers(REFIID riid) const override { return riid == IID_IResponse; }

private:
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
class RequestCollection final : public AutomationObject<IDispatch> {
public:
    RequestCollection(const char* name, NameValueList items, std::string raw);
    // The value for a name, or nothing when the name is absent.
    std::optional<std::string> find(std::string_view name) const;
    // Item(name or 1-based index), or the whole raw text without an argument.
    void item(const DispArgs& args, VARIANT* result) const;

protected:
    const char* objectName() const override { return name_; }
    std::span<const MemberName> members() const override;
    HRESULT invokeMember(DISPID member, WORD flags, const DispArgs& args,
                         VARIANT* result) override;

private:
    const char* name_;
    NameValueList items_;
    std::string raw_;
};

// Pairs of an application/x-www-form-urlencoded text (a query string or a
// form body), decoded: '+' is a space, %XX a byte.
NameValueList parseUrlEncoded(std::string_view text);

class Request final : public AutomationObject<IDispatch> {
public:
    Request(std::string queryString, std::string form, NameValueList serverVariables);

protected:
    const char* objectName() const override { return "Request object"; }
    std::span<const MemberName> members() const override;
    HRESULT invokeMember(DISPID member, WORD flags, const DispArgs& args,
                         VARIANT* result) override;

private:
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

class Server final : public AutomationObject<IDispatch> {
public:
    explicit Server(PageSite* site) : site_(site) {}
    // The page is over: the object may outlive it in a page object's hands.
    void detach() { site_ = nullptr; }

protected:
    const char* objectName() const override { return "Server object"; }
    std::span<const MemberName> members() const override;
    HRESULT invokeMember(DISPID member, WORD flags, const DispArgs& args,
                         VARIANT* result) override;

private:
    PageSite* site_;
};

// A virtual or relative path as a file path: "/x" from the site root (the page
// folder when there is none), anything else from the page folder; symbolic
// links resolved. Throws InvokeError for a path with a NUL, and when a root is
// given and the path leads out of it.
std::filesystem::path mapPath(std::string_view path, const std::filesystem::path& pageFolder,
                              const std::optional<std::filesystem::path>& siteRoot);
std::string htmlEncode(std::string_view text);
std::string urlEncode(std::string_view text);

class ScriptingContext final : public AutomationObject<IScriptingContext> {
public:
    ScriptingContext(IDispatch* request, IResponse* response, IDispatch* server);

    HRESULT get_Request(IDispatch** request) override;
    HRESULT get_Response(IResponse** response) override;
    HRESULT get_Server(IDispatch** server) override;
    HRESULT get_Session(IDispatch** session) override;
    HRESULT get_Application(IDispatch** application) override;

protected:
    const char* objectName() const override { return "ScriptingContext object"; }
    std::span<const MemberName> members() const override;
    HRESULT invokeMember(DISPID member, WORD flags, const DispArgs& args,
                         VARIANT* result) override;
    bool answers(REFIID riid) const override { return riid == IID_IScriptingContext; }

private:
    qvcom::ComPtr<IDispatch> request_;
    qvcom::ComPtr<IResponse> response_;
    qvcom::ComPtr<IDispatch> server_;
};

}  // namespace pagehost
