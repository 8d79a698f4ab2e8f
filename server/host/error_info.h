// Records error information for the calling thread, as a failing method of
// an automation object does before it returns.
#pragma once

#include <string_view>

#include "qvcom/types.h"

namespace qvhost {

void setErrorInfo(const IID& iid, std::string_view source, std::string_view description,
                  DWORD helpContext = 0);

}  // namespace qvhost
