// Response: the body, content type, status and headers that a page sends.
#include "page_objects.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

namespace pagehost {

namespace {

// Headers that frame the message belong to the server: a page's own would
// contradict the ones the server sends.
bool isFramingHeader(std::string_view name)
{
    // Compared without case, so "content-length" is refused as well.
    static constexpr std::string_view framing[] = {"Content-Length", "Transfer-Encoding", "Connection",
                                                   "Keep-Alive", "Upgrade"};
    return std::any_of(std::begin(framing), std::end(framing),
                       [&](std::string_view f) { return sameTextIgnoringCase(f, name); });
}

// Header names are tokens; values carry no line breaks (no header injection).
void checkHeader(const std::string& name, const std::string& value)
{
    static const std::string_view tokenMarks = "!#$%&'*+-.^_`|~";
    // The name must be non-empty and contain only letters, digits and the marks above:
    // "X-Frame-Options" passes, while "Bad Name" and "A:B" fail.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) ||
                   tokenMarks.find(c) != std::string_view::npos;
        }))
        throw AutomationError(E_INVALIDARG, "\"" + name + "\" is not a valid header name");
    if (isFramingHeader(name))
        throw AutomationError(E_INVALIDARG, "The header \"" + name + "\" is set by the server");
    // A CR, LF or NUL anywhere in the value is refused, so a value can never open a further header
    // line.
    if (value.find_first_of("\r\n", 0) != std::string::npos || value.find('\0') != std::string::npos)
        throw AutomationError(E_INVALIDARG, "The value of header \"" + name + "\" contains a line break");
}
}  // namespace

namespace {
// ContentType and Status each have a get and a put entry under one DISPID, told apart by kind.
enum ResponseMember : DISPID {
    kContentType = 1,
    kWrite,
    kBinaryWrite,
    kAddHeader,
    kStatus,
    kClear,
    kEnd,
};
}  // namespace

const qvcom::DispatchTable& Response::dispatchTable() const
{
    using qvcom::Arguments;
    using qvcom::member;
    // Put handlers read the assigned value from putValue(). Clear empties only the body, keeping
    // status, content type and headers.
    static const qvcom::DispatchTable table(
        "Response object",
        {
            member(
                kContentType, QV_PROPGET, "ContentType", 0, 0,
                +[](Response& r, const Arguments&, VARIANT* result) {
                    qvcom::setBstrResult(result, r.output_.contentType);
                }),
            member(
                kContentType, QV_PROPPUT, "ContentType", 0, 0,
                +[](Response& r, const Arguments& args, VARIANT*) {
                    r.setContentType(qvcom::variantToUtf8(args.putValue()));
                }),
            member(
                kWrite, QV_METHOD, "Write", 1, 1,
                +[](Response& r, const Arguments& args, VARIANT*) { r.appendText(args.string(0)); }),
            member(
                kBinaryWrite, QV_METHOD, "BinaryWrite", 1, 1,
                +[](Response& r, const Arguments& args, VARIANT*) { r.appendBytes(args.at(0)); }),
            member(
                kAddHeader, QV_METHOD, "AddHeader", 2, 2,
                +[](Response& r, const Arguments& args, VARIANT*) {
                    r.addHeader(args.string(0), args.string(1));
                }),
            member(
                kStatus, QV_PROPGET, "Status", 0, 0,
                +[](Response& r, const Arguments&, VARIANT* result) {
                    qvcom::setBstrResult(result, r.output_.status);
                }),
            member(
                kStatus, QV_PROPPUT, "Status", 0, 0,
                +[](Response& r, const Arguments& args, VARIANT*) {
                    r.setStatus(qvcom::variantToUtf8(args.putValue()));
                }),
            member(
                kClear, QV_METHOD, "Clear", 0, 0,
                +[](Response& r, const Arguments&, VARIANT*) { r.output_.body.clear(); }),
            member(
                kEnd, QV_METHOD, "End", 0, 0, +[](Response& r, const Arguments&, VARIANT*) { r.end(); }),
        });
    return table;
}

void Response::append(const char* data, std::size_t size)
{
    if (ended_)
        return;
    // The remaining room is computed as max minus min(max, size), so it never wraps. With a max of
    // 1048576 and 1048000 bytes written, 576 remain, and a 600-byte write throws, leaving the body
    // unchanged. The message gives the limit in whole MiB, rounded down.
    if (size > maxBodyBytes_ - std::min(maxBodyBytes_, output_.body.size()))
        throw AutomationError(E_OUTOFMEMORY, "The response would exceed its limit of " +
                                                 std::to_string(maxBodyBytes_ >> 20) + " MiB");
    output_.body.append(data, size);
}

void Response::appendText(std::string_view utf8)
{
    append(utf8.data(), utf8.size());
}

void Response::setContentType(const std::string& type)
{
    // Only line breaks are checked; any other text is stored as the content type as given.
    if (type.find_first_of("\r\n") != std::string::npos)
        throw AutomationError(E_INVALIDARG, "The content type contains a line break");
    output_.contentType = type;
}

void Response::appendBytes(const VARIANT& value)
{
    const VARIANT* v = &value;
    // One level of by-reference VARIANT is unwrapped, then a byte array is accepted directly or by
    // reference. The type is checked before ended_, so a wrong type fails even after End, while a
    // null array writes nothing.
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal)
        v = v->pvarVal;
    SAFEARRAY* array = nullptr;
    if (v->vt == (VT_ARRAY | VT_UI1))
        array = v->parray;
    else if (v->vt == (VT_BYREF | VT_ARRAY | VT_UI1) && v->pparray)
        array = *v->pparray;
    else
        throw AutomationError(DISP_E_TYPEMISMATCH, "BinaryWrite takes an array of bytes");
    if (!array || ended_)
        return;
    // Only a single dimension of one-byte elements is accepted, so cElements of rgsabound[0] is
    // the byte count.
    if (SafeArrayGetDim(array) != 1 || array->cbElements != 1)
        throw AutomationError(DISP_E_TYPEMISMATCH, "BinaryWrite takes a one-dimensional byte array");
    void* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr))
        throw AutomationError(hr, "The byte array could not be locked");
    // The data is unlocked on both paths, so the array does not stay locked when append throws at
    // the body limit.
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
    // Validation runs even after End, and only then is the header dropped; repeated names are all
    // kept, in order.
    checkHeader(name, value);
    if (!ended_)
        output_.headers.emplace_back(name, value);
}

void Response::setStatus(const std::string& status)
{
    // Three digits, the first from 2 to 5, then the end or a space, and no line break. "404 Not
    // Found" and "204" pass; "199 Info", "600" and "404x" fail.
    const bool valid = status.size() >= 3 && std::isdigit(static_cast<unsigned char>(status[0])) &&
                       std::isdigit(static_cast<unsigned char>(status[1])) &&
                       std::isdigit(static_cast<unsigned char>(status[2])) && status[0] >= '2' &&
                       status[0] <= '5' && (status.size() == 3 || status[3] == ' ') &&
                       status.find_first_of("\r\n") == std::string::npos;
    if (!valid)
        throw AutomationError(E_INVALIDARG,
                              "\"" + status + "\" is not a final status such as \"404 Not Found\"");
    output_.status = status;
}

void Response::end()
{
    if (ended_)
        return;
    // ended_ is set before the handler runs, so an End called from within the handler returns at
    // once, and the handler runs at most once.
    ended_ = true;
    if (onEnd_)
        onEnd_();
}

HRESULT Response::get_ContentType(BSTR* value)
{
    // The typed interface methods run their body through reportFailures and return its HRESULT. A
    // null out-pointer fails with E_POINTER; the BSTR written out is a new string that the caller
    // frees.
    return qvcom::reportFailures(errorSource(), [&] {
        if (!value)
            throw AutomationError(E_POINTER, "No place for the result");
        *value = QvBstrFromUtf8(output_.contentType.data(), output_.contentType.size());
    });
}

HRESULT Response::put_ContentType(BSTR value)
{
    // The BSTR is converted to UTF-8 first, and the same check as the dispatch put then applies.
    return qvcom::reportFailures(errorSource(), [&] { setContentType(qvcom::utf8(value)); });
}

HRESULT Response::BinaryWrite(VARIANT bytes)
{
    return qvcom::reportFailures(errorSource(), [&] { appendBytes(bytes); });
}

HRESULT Response::Write(VARIANT text)
{
    return qvcom::reportFailures(errorSource(), [&] { appendText(qvcom::variantToUtf8(text)); });
}

HRESULT Response::AddHeader(BSTR name, BSTR value)
{
    // Both BSTRs are converted to UTF-8 and then pass through the same validation as AddHeader
    // through IDispatch.
    return qvcom::reportFailures(errorSource(), [&] { addHeader(qvcom::utf8(name), qvcom::utf8(value)); });
}

HRESULT Response::get_Status(BSTR* value)
{
    return qvcom::reportFailures(errorSource(), [&] {
        if (!value)
            throw AutomationError(E_POINTER, "No place for the result");
        *value = QvBstrFromUtf8(output_.status.data(), output_.status.size());
    });
}

HRESULT Response::put_Status(BSTR value)
{
    return qvcom::reportFailures(errorSource(), [&] { setStatus(qvcom::utf8(value)); });
}

HRESULT Response::Clear()
{
    // Like Clear through IDispatch, this empties the body even after End and leaves the headers,
    // status and content type in place.
    return qvcom::reportFailures(errorSource(), [&] { output_.body.clear(); });
}

HRESULT Response::End()
{
    return qvcom::reportFailures(errorSource(), [&] { end(); });
}

}  // namespace pagehost
