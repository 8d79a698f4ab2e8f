// The base of the interpreter's own automation objects (Err, the dictionary,
// enumerators): reference counting and an IDispatch whose members throw the
// language's RuntimeError, reported to callers through EXCEPINFO.
#pragma once

#include <atomic>
#include <span>
#include <string>

#include "vbscript/value.h"

namespace vbscript {

struct MemberEntry {
    const char16_t* name;
    DISPID id;
};

// The arguments of an Invoke in script order; VT_BYREF is followed.
class CallArguments {
public:
    CallArguments(const DISPPARAMS* params, WORD flags);
    std::size_t count() const { return count_; }
    bool missing(std::size_t i) const;
    Value value(std::size_t i) const;
    const Value& putValue() const { return put_; }
    // Writes through a by-reference argument; by-value arguments are left alone.
    void assign(std::size_t i, const Value& v) const;
    void expect(std::size_t minCount, std::size_t maxCount) const;

private:
    VARIANT& raw(std::size_t i) const;
    const DISPPARAMS* params_;
    std::size_t count_;
    Value put_;
};

class DispatchObject : public IDispatch {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT*) override;

    // The object behind an IDispatch when it is one of these (no reference added).
    static DispatchObject* from(IDispatch* object);
    // What TypeName says of the object.
    virtual std::string typeName() const { return objectName(); }
    // Bytes of the values the object holds (for the page's memory limit).
    virtual std::size_t bytesHeld(std::unordered_set<const void*>&) const { return 0; }

protected:
    virtual ~DispatchObject() = default;
    ULONG references() const { return refs_; }
    // The object's name in error sources ("Scripting.Dictionary").
    virtual const char* objectName() const = 0;
    virtual std::span<const MemberEntry> members() const = 0;
    // Throws RuntimeError; kNoSuchMember for an access the member does not have.
    virtual Value call(DISPID member, WORD flags, const CallArguments& args) = 0;

private:
    std::atomic<ULONG> refs_{1};
};

bool isPutAccess(WORD flags);

}  // namespace vbscript
