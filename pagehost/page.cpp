// The run of one page: its objects, its script and its end.
#include "page.h"

#include "asp_translate.h"
#include "page_cache.h"
#include "dispatch_bridge.h"
#include "page_error.h"
#include "script_strings.h"
#include "vbscript_page.h"
#include "watchdog.h"

namespace pagehost {

namespace {

// Key in the Duktape heap stash under which defineGlobals stores the page's Response pointer and
// pageWrite reads it back; script code cannot reach the heap stash.
constexpr const char* kResponseKey = "\xFF"
                                     "pageResponse";

// The objects a page created; those that took OnStartPage get OnEndPage.
class PageScope final : public PageSite {
public:
    // folder_ is the absolute folder of the page file, the base for relative paths; root_ copies
    // the optional site root.
    explicit PageScope(const PageRequest& request)
        : folder_(std::filesystem::absolute(request.pageFile).parent_path()),
          root_(request.siteRoot)
    {
    }
    // Runs endPage again as a backstop; after an explicit endPage both lists are empty, so this
    // second call invokes nothing.
    ~PageScope() { endPage(); }

    // Must be called before createObject, because startObject hands context_ to OnStartPage and
    // would otherwise pass a null pointer.
    void setContext(IUnknown* context) { context_ = qvcom::ComPtr<IUnknown>::share(context); }

    qvcom::ComPtr<IDispatch> createObject(const std::string& progId) override
    {
        const std::u16string wideProgId = qvcom::utf8ToUtf16(progId);
        CLSID clsid{};
        // Clears leftover error info on the thread so takeErrorDescription reports only what this
        // lookup set.
        SetErrorInfo(0, nullptr);
        HRESULT hr = CLSIDFromProgID(wideProgId.c_str(), &clsid);
        if (FAILED(hr)) {
            std::string detail = qvcom::takeErrorDescription();
            // The detail falls back in order: the error object's description, then the registry
            // layer's last error for registry read or write failures, then the generic message for
            // hr.
            if (detail.empty() && (hr == REGDB_E_READREGDB || hr == REGDB_E_WRITEREGDB))
                detail = QvRegLastError();
            if (detail.empty())
                detail = qvcom::resultMessage(hr);
            const char* what = hr == REGDB_E_CLASSNOTREG ? "is not registered" : "cannot be looked up";
            throw AutomationError(hr, "The ProgID \"" + progId + "\" " + what + " (" + detail + ")");
        }
        qvcom::ComPtr<IDispatch> object;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.putVoid());
        if (FAILED(hr)) {
            std::string detail = qvcom::takeErrorDescription();
            if (detail.empty())
                detail = qvcom::resultMessage(hr);
            throw AutomationError(hr, "The object \"" + progId + "\" could not be created (" + detail + ")");
        }
        // Recorded before startObject, so an object whose OnStartPage fails is still released by
        // endPage, though it gets no OnEndPage because it never reaches started_.
        created_.push_back(object);
        startObject(object, progId);
        return object;
    }

    const std::filesystem::path& pageFolder() const override { return folder_; }
    const std::optional<std::filesystem::path>& siteRoot() const override { return root_; }

    // OnEndPage for every started object, then the page's references go.
    void endPage()
    {
        // OnEndPage results are ignored so that every started object gets its call; objects
        // without the method are skipped.
        for (const auto& object : started_) {
            DISPID id = DISPID_UNKNOWN;
            if (!lookUp(object.get(), u"OnEndPage", id))
                continue;
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            qvcom::ExcepInfo excepInfo;
            object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, &excepInfo,
                           nullptr);
        }
        // References are dropped only after all OnEndPage calls, so objects can still reach each
        // other and the context during them.
        started_.clear();
        created_.clear();
        context_.reset();
    }

private:
    static bool lookUp(IDispatch* object, const char16_t* name, DISPID& id)
    {
        std::u16string text(name);
        LPOLESTR names[] = {text.data()};
        return SUCCEEDED(object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    }

    void startObject(const qvcom::ComPtr<IDispatch>& object, const std::string& progId)
    {
        DISPID id = DISPID_UNKNOWN;
        if (!lookUp(object.get(), u"OnStartPage", id))
            return;
        // The VARIANT borrows context_ without AddRef and is never cleared, so no reference passes
        // to the callee; it must AddRef to keep the context.
        VARIANT context;
        VariantInit(&context);
        context.vt = VT_UNKNOWN;
        context.punkVal = context_.get();
        DISPPARAMS params{&context, nullptr, 1, 0};
        qvcom::ExcepInfo excepInfo;
        SetErrorInfo(0, nullptr);
        const HRESULT hr = object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                          nullptr, &excepInfo, nullptr);
        if (FAILED(hr)) {
            const std::string failure = describeFailure(hr, &excepInfo, progId + ".OnStartPage").message;
            throw AutomationError(hr, "The object \"" + progId + "\" did not start: " + failure);
        }
        started_.push_back(object);
    }

    std::filesystem::path folder_;
    std::optional<std::filesystem::path> root_;
    qvcom::ComPtr<IUnknown> context_;
    std::vector<qvcom::ComPtr<IDispatch>> created_;
    std::vector<qvcom::ComPtr<IDispatch>> started_;
};

// The page's own writer for literal text and <%= %>: straight into the body.
duk_ret_t pageWrite(duk_context* ctx)
{
    // Undefined and null write nothing; any other value is converted to UTF-8 text.
    return guardedNative(ctx, [&]() -> duk_ret_t {
        if (duk_is_undefined(ctx, 0) || duk_is_null(ctx, 0))
            return 0;
        const std::string text = scriptStringToUtf8(ctx, 0);
        // Stack holds the stash and then the stored pointer, and pop_2 removes both; a missing key
        // gives a null pointer and the text is dropped.
        duk_push_heap_stash(ctx);
        duk_get_prop_string(ctx, -1, kResponseKey);
        auto* response = static_cast<Response*>(duk_get_pointer(ctx, -1));
        duk_pop_2(ctx);
        if (response)
            response->appendText(text);
        return 0;
    });
}

void defineGlobals(duk_context* ctx, Response* response, IDispatch* request, IDispatch* server)
{
    // The raw Response pointer stays valid only while runPage holds response, so the engine must
    // not outlive the run.
    duk_push_heap_stash(ctx);
    duk_push_pointer(ctx, response);
    duk_put_prop_string(ctx, -2, kResponseKey);
    duk_pop(ctx);

    duk_push_global_object(ctx);
    duk_push_c_function(ctx, pageWrite, 1);
    duk_put_prop_string(ctx, -2, kPageWriteFunction);
    pushDispatch(ctx, response, "Response");
    duk_put_prop_string(ctx, -2, "Response");
    pushDispatch(ctx, request, "Request");
    duk_put_prop_string(ctx, -2, "Request");
    pushDispatch(ctx, server, "Server");
    duk_put_prop_string(ctx, -2, "Server");
    duk_pop(ctx);
}

NameValueList withStandardVariables(const PageRequest& request)
{
    // Starts from the caller's variables; each default below is added only when no entry has
    // exactly that name, so supplied values win.
    NameValueList variables = request.serverVariables;
    auto addIfAbsent = [&](const char* name, std::string value) {
        for (const auto& v : variables)
            if (v.first == name)
                return;
        variables.emplace_back(name, std::move(value));
    };
    addIfAbsent("REQUEST_METHOD", request.method);
    addIfAbsent("QUERY_STRING", request.queryString);
    addIfAbsent("SCRIPT_NAME", request.pageName);
    addIfAbsent("PATH_INFO", request.pageName);
    std::error_code error;
    // The error_code form yields an empty path on failure, so the variable is then an empty
    // string.
    addIfAbsent("PATH_TRANSLATED", std::filesystem::absolute(request.pageFile, error).string());
    // The byte length of the form body: "a=1&b=2" gives "7".
    addIfAbsent("CONTENT_LENGTH", std::to_string(request.form.size()));
    addIfAbsent("SERVER_SOFTWARE", "pagehost");
    return variables;
}

}  // namespace

PageOutput runPage(const PageRequest& request, const ScriptLimits& limits, PageCache* cache)
{
    // Without a cache the page is read and compiled on every call; compile errors propagate before
    // any page object exists.
    const std::shared_ptr<const CompiledPage> page = cache ? cache->get(request.pageFile, request.pageName,
                                                                        limits, request.siteRoot)
                                                           : compilePage(request.pageFile, request.pageName,
                                                                         limits, request.siteRoot);

    PageScope scope(request);
    const auto response = qvcom::ComPtr<Response>::adopt(new Response(limits.responseBytes));
    const auto requestObject = qvcom::ComPtr<Request>::adopt(
        new Request(request.queryString, request.form, withStandardVariables(request)));
    const auto server = qvcom::ComPtr<Server>::adopt(new Server(&scope));
    const auto context = qvcom::ComPtr<ScriptingContext>::adopt(
        new ScriptingContext(requestObject.get(), response.get(), server.get()));
    // Set before the script runs, since every createObject passes this context to OnStartPage.
    scope.setContext(static_cast<IScriptingContext*>(context.get()));

    // Failures are held here so that endPage and detach run on both paths before the exception is
    // rethrown.
    std::exception_ptr failure;
    const Watchdog::Watch watch(Watchdog::process(), request.pageName, limits.timeLimit);
    if (page->vbscript) {
        try {
            runVBScriptPage(page->vbscript, request.pageName, page->pageText, *response.get(),
                            requestObject.get(), server.get(), limits);
        } catch (...) {
            failure = std::current_exception();
        }
        scope.endPage();
        server->detach();
    } else {
        ScriptEngine engine(limits);
        // Lets the page's Response end the run by stopping the engine; the handler captures the
        // local engine, so it is removed before engine goes out of scope.
        response->setEndHandler([&engine] { engine.stopPage(); });
        try {
            engine.define([&](duk_context* ctx) {
                defineGlobals(ctx, response.get(), requestObject.get(), server.get());
            });
            engine.runCompiled(page->bytecode, request.pageName, page->pageText);
        } catch (...) {
            failure = std::current_exception();
        }
        scope.endPage();
        server->detach();
        response->setEndHandler(nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
    // Reached only without a failure; output written before an error goes away with the Response.
    return response->output();
}

}  // namespace pagehost
