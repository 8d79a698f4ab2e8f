// Type description data: what a type library holds, as plain constant data
// that a server embeds and the runtime registers and serves.
#pragma once

#include "qvcom/types.h"

enum QvMemberKind : std::int32_t {
    QV_METHOD = DISPATCH_METHOD,
    QV_PROPGET = DISPATCH_PROPERTYGET,
    QV_PROPPUT = DISPATCH_PROPERTYPUT,
};

struct QvParamDesc {
    const char* name;
    VARTYPE vt;
};

struct QvMemberDesc {
    DISPID dispid;
    QvMemberKind kind;
    const char* name;
    std::int32_t vtableSlot;
    const QvParamDesc* params;  // [in] parameters in declaration order
    std::int32_t paramCount;
    VARTYPE resultVt;  // VT_EMPTY when there is no [out, retval]
};

struct QvInterfaceDesc {
    const IID* iid;
    const char* name;
    const char* helpString;
    std::int32_t dual;
    const QvMemberDesc* members;
    std::int32_t memberCount;
};

struct QvCoclassDesc {
    const CLSID* clsid;
    const char* name;
    const char* helpString;
    const QvInterfaceDesc* defaultInterface;
};

struct QvTypeLibDesc {
    const GUID* libid;
    const char* name;
    const char* helpString;
    WORD majorVersion;
    WORD minorVersion;
    LCID lcid;
    const QvInterfaceDesc* const* interfaces;
    std::int32_t interfaceCount;
    const QvCoclassDesc* const* coclasses;
    std::int32_t coclassCount;
};
