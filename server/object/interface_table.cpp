// Members of IqvImageObject in virtual table order, with their DISPIDs.
#include "object/interface_table.h"

#include "qvImage/IqvImageObject.h"

namespace qvobject {

using qvcom::member;
using I = IqvImageObject;

// Builds the dispatch table once, on first call, as a function-local static, so every caller
// shares one table. Entries follow the interface's virtual table order rather than DISPID order;
// SetDrawRectangle, for example, carries 212 yet sits after SetDrawImage at 236. A property's get
// and put share one DISPID and differ only in kind, as Width does at 207.
const qvcom::DispatchTable& imageObjectTable()
{
    // Each entry pairs a member pointer of IqvImageObject with its DISPID, its kind, the name
    // scripts call it by and its parameter names in order. The SaveXxxToFile members are property
    // gets that take parameters, so a script reads them with a file name and gets a result back.
    static const qvcom::DispatchTable table(
        IID_IqvImageObject, "IqvImageObject", "Dispatch interface for qvImageObject Object",
        {
            member<&I::OnStartPage>(201, QV_METHOD, "OnStartPage", {"AScriptingContext"}),
            member<&I::OnEndPage>(202, QV_METHOD, "OnEndPage"),
            member<&I::get_Software>(203, QV_PROPGET, "Software"),
            member<&I::get_Author>(204, QV_PROPGET, "Author"),
            member<&I::get_Version>(205, QV_PROPGET, "Version"),
            member<&I::get_Website>(206, QV_PROPGET, "Website"),
            member<&I::get_Width>(207, QV_PROPGET, "Width"),
            member<&I::put_Width>(207, QV_PROPPUT, "Width", {"Value"}),
            member<&I::get_Height>(208, QV_PROPGET, "Height"),
            member<&I::put_Height>(208, QV_PROPPUT, "Height", {"Value"}),
            member<&I::SetBgStyle>(209, QV_METHOD, "SetBgStyle",
                                   {"strBgColor", "intBorderWidth", "strBorderColor"}),
            member<&I::SetGradientStyle>(210, QV_METHOD, "SetGradientStyle",
                                         {"intGradientDirection", "strStartColor", "strEndColor"}),
            member<&I::SetDrawLine>(211, QV_METHOD, "SetDrawLine",
                                    {"intX1", "intY1", "intX2", "intY2", "intLineWidth", "strLineColor"}),
            member<&I::SetDrawText>(213, QV_METHOD, "SetDrawText",
                                    {"intX", "intY", "strTextString", "intFontSize", "strFontName",
                                     "intFontStyle", "strFontColor", "strFontBGColor", "intAngle"}),
            member<&I::SetLoadImage>(214, QV_METHOD, "SetLoadImage", {"strImageFile", "intLoadMode"}),
            member<&I::Close>(215, QV_METHOD, "Close"),
            member<&I::SetHue>(216, QV_METHOD, "SetHue", {"intValue"}),
            member<&I::SetSaturation>(217, QV_METHOD, "SetSaturation", {"intValue"}),
            member<&I::SetContrast>(218, QV_METHOD, "SetContrast", {"intValue"}),
            member<&I::SetGray>(219, QV_METHOD, "SetGray"),
            member<&I::SetResizeTo>(220, QV_METHOD, "SetResizeTo", {"intNewWidth", "intNewHeight"}),
            member<&I::CreateObject>(221, QV_METHOD, "CreateObject"),
            member<&I::SetBrightness>(222, QV_METHOD, "SetBrightness", {"intValue"}),
            member<&I::SetDrawEllipse>(
                223, QV_METHOD, "SetDrawEllipse",
                {"intX1", "intY1", "intX2", "intY2", "strFillColor", "intBorderWidth", "strBorderColor"}),
            member<&I::SaveBmpToPage>(224, QV_METHOD, "SaveBmpToPage"),
            member<&I::SavePngToPage>(225, QV_METHOD, "SavePngToPage"),
            member<&I::SaveGifToPage>(226, QV_METHOD, "SaveGifToPage"),
            member<&I::SaveJpgToPage>(227, QV_METHOD, "SaveJpgToPage", {"intCompressionQuality"}),
            member<&I::get_SaveBmpToFile>(228, QV_PROPGET, "SaveBmpToFile", {"strFileName"}),
            member<&I::get_SavePngToFile>(229, QV_PROPGET, "SavePngToFile", {"strFileName"}),
            member<&I::get_SaveGifToFile>(230, QV_PROPGET, "SaveGifToFile", {"strFileName"}),
            member<&I::get_SaveJpgToFile>(231, QV_PROPGET, "SaveJpgToFile",
                                          {"strFileName", "intCompressionQuality"}),
            member<&I::SetFlipHorz>(232, QV_METHOD, "SetFlipHorz"),
            member<&I::SetFlipVert>(233, QV_METHOD, "SetFlipVert"),
            member<&I::SetRotate>(234, QV_METHOD, "SetRotate", {"intValue", "strBgColor"}),
            member<&I::SetDarkness>(235, QV_METHOD, "SetDarkness", {"intValue"}),
            member<&I::SetDrawImage>(236, QV_METHOD, "SetDrawImage",
                                     {"strImageFile", "intX", "intY", "intWidth", "intHeight", "IsStretch",
                                      "intTransparence", "strTransparence"}),
            member<&I::SetDrawRectangle>(
                212, QV_METHOD, "SetDrawRectangle",
                {"intX1", "intY1", "intX2", "intY2", "strFillColor", "intBorderWidth", "strBorderColor"}),
            member<&I::SetCutRectangle>(237, QV_METHOD, "SetCutRectangle",
                                        {"intX1", "intY1", "intX2", "intY2"}),
            member<&I::SetImageQuality>(238, QV_METHOD, "SetImageQuality", {"p_Quality"}),
            member<&I::qvInvertColor>(239, QV_METHOD, "qvInvertColor"),
            member<&I::qvAddColorNoise>(240, QV_METHOD, "qvAddColorNoise", {"Amount"}),
            member<&I::qvAddMonoNoise>(241, QV_METHOD, "qvAddMonoNoise", {"Amount"}),
            member<&I::qvSplitBlur>(243, QV_METHOD, "qvSplitBlur", {"Amount"}),
            member<&I::qvGaussianBlur>(244, QV_METHOD, "qvGaussianBlur", {"Amount"}),
            member<&I::qvMosaic>(245, QV_METHOD, "qvMosaic", {"intSize"}),
            member<&I::qvSplitlight>(247, QV_METHOD, "qvSplitlight", {"Amount"}),
            member<&I::qvTile>(248, QV_METHOD, "qvTile", {"Amount"}),
            member<&I::qvEmboss>(249, QV_METHOD, "qvEmboss"),
            member<&I::qvSolorize>(250, QV_METHOD, "qvSolorize", {"Amount"}),
            member<&I::qvPosterize>(251, QV_METHOD, "qvPosterize", {"Amount"}),
            member<&I::qvTrace>(252, QV_METHOD, "qvTrace", {"intensity"}),
        });
    // The static lives until the program ends, so the pointer that imageObjectClass and
    // typeLibrary keep to its description stays valid.
    return table;
}

// Builds the coclass description once, tying CLSID_qvImageObject, its name and kClassDescription
// to the interface description taken from the dispatch table.
const QvCoclassDesc& imageObjectClass()
{
    // Calling imageObjectTable inside this initializer makes sure the table exists before its
    // description's address is stored.
    static const QvCoclassDesc coclass{&CLSID_qvImageObject, "qvImageObject", kClassDescription,
                                       &imageObjectTable().description()};
    return coclass;
}

// Builds the type library description once, from the single interface and the single coclass
// above.
const QvTypeLibDesc& typeLibrary()
{
    // Both arrays are static, so the pointers that the library description holds into them stay
    // valid for as long as the library is used.
    static const QvInterfaceDesc* const interfaces[] = {&imageObjectTable().description()};
    static const QvCoclassDesc* const coclasses[] = {&imageObjectClass()};
    // Each count of 1 matches the one-element array placed just before it; adding an interface or
    // coclass means growing the array and its count together.
    static const QvTypeLibDesc library{&LIBID_qvImage, "qvImage", "qvImage Library", 3, 3, 0x409,
                                       interfaces,     1,         coclasses,         1};
    return library;
}

}  // namespace qvobject
