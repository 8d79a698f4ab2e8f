/*
 * Builds a COM error object from the interface ID, source, description and help context, then
 * records it for the calling thread with SetErrorInfo; if any step fails, nothing is recorded and
 * nothing is raised.
 */
#include "host/error_info.h"

#include "qvcom/cpp.h"

namespace qvhost {

void setErrorInfo(const IID& iid, std::string_view source, std::string_view description,
                  DWORD helpContext)
{
    qvcom::ComPtr<ICreateErrorInfo> create;
    // Without the creator object there is nothing to fill in, so the call returns quietly.
    if (FAILED(CreateErrorInfo(create.put())))
        return;
    qvcom::Bstr sourceText(source);
    qvcom::Bstr descriptionText(description);
    create->SetGUID(iid);
    create->SetSource(sourceText.get());
    create->SetDescription(descriptionText.get());
    create->SetHelpContext(helpContext);
    qvcom::ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.queryInterface(IID_IErrorInfo, info)))
        SetErrorInfo(0, info.get());
}

}  // namespace qvhost
