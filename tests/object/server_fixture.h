// Test fixture: a private registry with the server registered, the runtime
// initialised for the test thread, and ways to call the object early-bound
// (virtual table) and late-bound (IDispatch by name).
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qvImage/IqvImageObject.h"
#include "qvcom/cpp.h"

namespace qvtest {

// A folder removed with everything in it when the test ends.
class TempDir {
public:
    // mkdtemp replaces the six X characters in the buffer in place and creates a folder with that
    // unique name.
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    // Only builds a path inside the folder; nothing is created.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

using ServerEntry = HRESULT (*)();

// Calls an entry point of the server library by name.
inline HRESULT callServerEntry(const char* name)
{
    // Each call loads and unloads the library; failure to load or a missing entry point both give
    // E_FAIL.
    void* library = dlopen(QV_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return E_FAIL;
    auto entry = reinterpret_cast<ServerEntry>(dlsym(library, name));
    const HRESULT hr = entry ? entry() : E_FAIL;
    dlclose(library);
    return hr;
}

class ServerTest : public ::testing::Test {
protected:
    // The registry variable is set before DllRegisterServer, so registration writes to a file in
    // this test's folder and each test starts with a freshly registered server.
    void SetUp() override
    {
        registry_ = dir_.file("registry");
        setenv("QVCOM_REGISTRY", registry_.c_str(), 1);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(callServerEntry("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        // dir_ is a member, so the folder with the registry file is removed only when the fixture
        // is destroyed, after TearDown.
        CoUninitialize();
        unsetenv("QVCOM_REGISTRY");
    }

    // Resolves the ProgID through the registry and creates the object in process; failures are
    // recorded with EXPECT, so the caller may get a null pointer and must check it.
    qvcom::ComPtr<IqvImageObject> create()
    {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(kQvImageProgId, &clsid), S_OK);
        qvcom::ComPtr<IqvImageObject> object;
        EXPECT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IqvImageObject, object.putVoid()),
            S_OK);
        return object;
    }

    TempDir dir_;
    std::string registry_;
};

// What a call gave: the result code (the exception's code for late-bound
// calls), the thread's error information, and the value.
struct Outcome {
    // For late-bound calls that raise an exception this holds the exception's scode, not
    // DISP_E_EXCEPTION.
    HRESULT hr = S_OK;
    std::string source;
    std::string description;
    std::string text;  // a string result
    // Booleans are stored as VARIANT_TRUE (-1) or VARIANT_FALSE (0).
    long number = 0;   // a number or boolean result
};

// GetErrorInfo also clears the thread's error information, so a later call sees only new errors;
// if none is set, out is left as it was.
inline void takeErrorInfo(Outcome& out)
{
    qvcom::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info)
        return;
    qvcom::Bstr source, description;
    info->GetSource(source.put());
    info->GetDescription(description.put());
    out.source = source.utf8();
    out.description = description.utf8();
}

// A null BSTR is read as an empty string; other variant types leave out unchanged.
inline void takeValue(Outcome& out, const VARIANT& v)
{
    if (v.vt == VT_BSTR)
        out.text = qvcom::utf16ToUtf8({v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)});
    else if (v.vt == VT_I4)
        out.number = v.lVal;
    else if (v.vt == VT_BOOL)
        out.number = v.boolVal;
}

// Argument values for late-bound calls.
struct Arg {
    // The constructors are implicit so call sites can write {v} or {name.c_str()} as an argument
    // list.
    Arg(long v) : isText(false), number(v) {}
    Arg(const char* s) : isText(true), text(s) {}
    bool isText;
    long number = 0;
    std::string text;
};

// Calls a member by name through IDispatch, as scripts do.
inline Outcome invokeByName(IDispatch* object, const char* name, WORD flags,
                            const std::vector<Arg>& args = {})
{
    Outcome out;
    qvcom::Bstr wide{std::string_view(name)};
    LPOLESTR names[] = {wide.get()};
    DISPID id = 0;
    out.hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(out.hr))
        return out;
    // DISPPARAMS holds arguments last to first, so args[0] goes to the last slot: with args {"a",
    // 5}, values[1] is "a" and values[0] is 5.
    std::vector<VARIANT> values(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        VARIANT& v = values[args.size() - 1 - i];
        VariantInit(&v);
        if (args[i].isText) {
            v.vt = VT_BSTR;
            // The BSTR is detached into the VARIANT, which owns it until VariantClear below.
            v.bstrVal = qvcom::Bstr(std::string_view(args[i].text)).detach();
        } else {
            v.vt = VT_I4;
            v.lVal = static_cast<LONG>(args[i].number);
        }
    }
    // A property put must name its value DISPID_PROPERTYPUT; only a flag of exactly
    // DISPATCH_PROPERTYPUT adds it, so combined flags send no named argument.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{values.data(), flags == DISPATCH_PROPERTYPUT ? &putId : nullptr,
                      static_cast<UINT>(values.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    qvcom::Variant result;
    EXCEPINFO excep{};
    UINT argErr = 0;
    out.hr = object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.get(), &excep,
                            &argErr);
    // On DISP_E_EXCEPTION the real code is in scode; the three strings in EXCEPINFO belong to the
    // caller and are adopted or freed here.
    if (out.hr == DISP_E_EXCEPTION) {
        out.hr = excep.scode;
        qvcom::Bstr source = qvcom::Bstr::adopt(excep.bstrSource);
        qvcom::Bstr description = qvcom::Bstr::adopt(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        out.source = source.utf8();
        out.description = description.utf8();
    }
    // Frees the BSTR arguments copied above.
    for (VARIANT& v : values)
        VariantClear(&v);
    takeValue(out, *result.get());
    return out;
}

// The members the object tests use, reachable through either binding.
class Binding {
public:
    // Lets one test body run against both bindings; each member returns an Outcome with hr and any
    // value.
    virtual ~Binding() = default;
    virtual Outcome createObject() = 0;
    virtual Outcome close() = 0;
    virtual Outcome software() = 0;
    virtual Outcome width() = 0;
    virtual Outcome height() = 0;
    virtual Outcome setWidth(long v) = 0;
    virtual Outcome setHeight(long v) = 0;
    virtual Outcome setImageQuality(long v) = 0;
    virtual Outcome saveBmpToFile(const std::string& name) = 0;
};

class EarlyBinding final : public Binding {
public:
    explicit EarlyBinding(IqvImageObject* o) : o_(o) {}
    Outcome createObject() override { return finish(o_->CreateObject()); }
    Outcome close() override { return finish(o_->Close()); }
    Outcome software() override { return withVariant(&IqvImageObject::get_Software); }
    Outcome width() override { return withLong(&IqvImageObject::get_Width); }
    Outcome height() override { return withLong(&IqvImageObject::get_Height); }
    Outcome setWidth(long v) override { return finish(o_->put_Width(v)); }
    Outcome setHeight(long v) override { return finish(o_->put_Height(v)); }
    Outcome setImageQuality(long v) override { return finish(o_->SetImageQuality(v)); }
    Outcome saveBmpToFile(const std::string& name) override
    {
        qvcom::Bstr file{std::string_view(name)};
        qvcom::Variant v;
        Outcome out = finish(o_->get_SaveBmpToFile(file.get(), v.get()));
        takeValue(out, *v.get());
        return out;
    }

private:
    // Error information is read only on failure, so a successful call never consumes it.
    Outcome finish(HRESULT hr)
    {
        Outcome out;
        out.hr = hr;
        if (FAILED(hr))
            takeErrorInfo(out);
        return out;
    }
    Outcome withVariant(HRESULT (IqvImageObject::*get)(VARIANT*))
    {
        qvcom::Variant v;
        Outcome out = finish((o_->*get)(v.get()));
        takeValue(out, *v.get());
        return out;
    }
    // value stays 0 if the getter fails, so number is then 0.
    Outcome withLong(HRESULT (IqvImageObject::*get)(LONG*))
    {
        LONG value = 0;
        Outcome out = finish((o_->*get)(&value));
        out.number = value;
        return out;
    }
    IqvImageObject* o_;
};

class LateBinding final : public Binding {
public:
    explicit LateBinding(IDispatch* o) : o_(o) {}
    Outcome createObject() override { return invokeByName(o_, "CreateObject", DISPATCH_METHOD); }
    // Names are spelled in mixed case; IDispatch name lookup ignores case, so these reach the same
    // members as the early binding.
    Outcome close() override { return invokeByName(o_, "close", DISPATCH_METHOD); }
    Outcome software() override { return invokeByName(o_, "Software", DISPATCH_PROPERTYGET); }
    Outcome width() override { return invokeByName(o_, "WIDTH", DISPATCH_PROPERTYGET); }
    Outcome height() override { return invokeByName(o_, "Height", DISPATCH_PROPERTYGET); }
    Outcome setWidth(long v) override { return invokeByName(o_, "Width", DISPATCH_PROPERTYPUT, {v}); }
    Outcome setHeight(long v) override { return invokeByName(o_, "height", DISPATCH_PROPERTYPUT, {v}); }
    Outcome setImageQuality(long v) override
    {
        return invokeByName(o_, "SetImageQuality", DISPATCH_METHOD, {v});
    }
    Outcome saveBmpToFile(const std::string& name) override
    {
        // Called as method or property get, since the member takes the file name and returns a
        // value.
        return invokeByName(o_, "SaveBmpToFile", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {name.c_str()});
    }

private:
    IDispatch* o_;
};

// The exact bytes of a 24-bit white bitmap file of the given size.
inline std::vector<std::uint8_t> whiteBmp(int width, int height)
{
    // Each row is padded to a multiple of 4 bytes: width 33 gives 99 pixel bytes and a stride of
    // 100, width 40 gives 120 with no padding.
    const std::uint32_t stride = (3u * width + 3u) / 4u * 4u;
    const std::uint32_t size = stride * height;
    // The 54 bytes are the 14-byte file header and the 40-byte info header; fields not written
    // below stay zero.
    std::vector<std::uint8_t> bytes(54, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // File size, then pixel data offset 54, info header size 40, width, height, 1 plane, 24 bits
    // per pixel and pixel data size; for 400 by 300 the file size is 360054.
    put32(2, 54 + size);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, size);
    // Every row is white, so the bottom-up row order of the format makes no difference to the
    // bytes.
    for (int y = 0; y < height; ++y) {
        bytes.insert(bytes.end(), 3u * width, 0xFF);
        bytes.insert(bytes.end(), stride - 3u * width, 0);
    }
    return bytes;
}

inline std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    // A file that cannot be opened reads as empty, so comparing it with expected bytes simply
    // fails.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<std::uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

}  // namespace qvtest
