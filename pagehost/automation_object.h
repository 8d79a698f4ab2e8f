// A small base for the host's own automation objects (Response, Request,
// Server, the scripting context): reference counting, QueryInterface and an
// IDispatch served from a table of member names.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "qvcom/cpp.h"
#include "qvcom/runtime.h"

namespace pagehost {

// A failure inside a member: becomes DISP_E_EXCEPTION with EXCEPINFO through
// IDispatch, or the HRESULT with error information through the vtable.
class InvokeError : public std::runtime_error {
public:
    InvokeError(HRESULT hr, const std::string& description)
        : std::runtime_error(description), hr_(hr)
    {
    }
    HRESULT hr() const { return hr_; }

private:
    HRESULT hr_;
};

struct MemberName {
    const char* name;
    DISPID dispid;
};

// Positional arguments of an Invoke, in the order the script wrote them.
class DispArgs {
public:
    DispArgs(const DISPPARAMS* params, WORD flags);
    std::size_t count() const { return count_; }
    // The argument; VT_BYREF is followed.
    const VARIANT& at(std::size_t i) const;
    // The value of a property put.
    const VARIANT& putValue() const;
    bool missing(std::size_t i) const;
    std::string string(std::size_t i) const;
    std::int32_t integer(std::size_t i) const;
    void expect(std::size_t minCount, std::size_t maxCount) const;

private:
    const DISPPARAMS* params_;
    std::size_t count_;
    bool put_;
};

bool sameTextIgnoringCase(std::string_view a, std::string_view b);

// The kind of access in Invoke flags.
bool isGet(WORD flags);
bool isPut(WORD flags);
// For a method: refuses a put, and a plain property read without arguments
// (DISP_E_MEMBERNOTFOUND, so that a script sees a method), then checks the
// argument count.
void expectMethodCall(WORD flags, const DispArgs& args, std::size_t minCount,
                      std::size_t maxCount);

std::string variantToUtf8(const VARIANT& v);
void setBstrResult(VARIANT* result, std::string_view utf8);

// HRESULT as 0x8000FFFF.
std::string hresultText(HRESULT hr);
// What a standard HRESULT means ("Class not registered"), "Failure" for others.
const char* hresultDescription(HRESULT hr);

// Case-insensitive name lookup; unknown names give DISP_E_UNKNOWNNAME.
HRESULT lookUpMemberNames(std::span<const MemberName> table, LPOLESTR* names, UINT count,
                          DISPID* ids);
void fillExcepInfo(EXCEPINFO* excepInfo, const char* source, const std::string& description,
                   HRESULT hr);
void setThreadErrorInfo(const char* source, const std::string& description);

// Implements IUnknown and IDispatch on top of Interface (IDispatch or one
// derived from it). A subclass gives its name, members and invokeMember.
template <class Interface>
class AutomationObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || answers(riid)) {
            *ppv = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo)
            *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return lookUpMemberNames(members(), names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT*) override
    {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        return invokeGuarded(objectName(), excepInfo, [&] {
            if (result)
                VariantInit(result);
            const DispArgs args(params ? params : &none, flags);
            return invokeMember(member, flags, args, result);
        });
    }

protected:
    virtual ~AutomationObject() = default;
    virtual const char* objectName() const = 0;
    virtual std::span<const MemberName> members() const = 0;
    // Throws InvokeError; returns DISP_E_MEMBERNOTFOUND for a kind of access
    // that the member does not have.
    virtual HRESULT invokeMember(DISPID member, WORD flags, const DispArgs& args,
                                 VARIANT* result) = 0;
    virtual bool answers(REFIID) const { return false; }

    // Runs a vtable method: a failure becomes its HRESULT and error information.
    template <class Body>
    HRESULT vtableCall(Body&& body)
    {
        return callGuarded(objectName(), std::forward<Body>(body));
    }

private:
    std::atomic<ULONG> refs_{1};

    template <class Body>
    static HRESULT invokeGuarded(const char* source, EXCEPINFO* excepInfo, Body&& body);
    template <class Body>
    static HRESULT callGuarded(const char* source, Body&& body);
};


template <class Interface>
template <class Body>
HRESULT AutomationObject<Interface>::invokeGuarded(const char* source, EXCEPINFO* excepInfo,
                                                   Body&& body)
{
    try {
        return body();
    } catch (const InvokeError& e) {
        if (e.hr() == DISP_E_BADPARAMCOUNT || e.hr() == DISP_E_MEMBERNOTFOUND)
            return e.hr();
        fillExcepInfo(excepInfo, source, e.what(), e.hr());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        fillExcepInfo(excepInfo, source, e.what(), E_FAIL);
    }
    return DISP_E_EXCEPTION;
}

template <class Interface>
template <class Body>
HRESULT AutomationObject<Interface>::callGuarded(const char* source, Body&& body)
{
    try {
        body();
        return S_OK;
    } catch (const InvokeError& e) {
        setThreadErrorInfo(source, e.what());
        return e.hr();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        setThreadErrorInfo(source, e.what());
        return E_FAIL;
    }
}

}  // namespace pagehost
