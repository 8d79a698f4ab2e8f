// The one declaration of IqvImageObject's members, and the type library
// description derived from it.
#pragma once

#include "qvcom/dispatch_table.h"
#include "qvcom/typedesc.h"

namespace qvobject {

const qvcom::DispatchTable& imageObjectTable();
const QvCoclassDesc& imageObjectClass();
const QvTypeLibDesc& typeLibrary();

inline constexpr const char* kSource = "qvImage.qvImageObject";
inline constexpr const char* kProgId = "qvImage.qvImageObject";
inline constexpr const char* kClassDescription = "qvImageObject Object";

}  // namespace qvobject
