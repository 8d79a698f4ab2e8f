/*
 * Sends the sample chart to one image object as a fixed sequence of calls: create it, set quality,
 * a 400 x 300 size and a gradient, then the rectangles, ellipses and lines, then every text, and
 * last the save. The object receives the calls in exactly this order. Each result goes through
 * check, so a failing call ends the sequence there.
 */
#include "chart.h"

#include "qvcom/cpp.h"
#include "qvcom/errors.h"

namespace qvdemo {

namespace {

using qvcom::Bstr;
using qvcom::check;

constexpr LONG kSolidBorder = 1;
constexpr LONG kBold = 1;
constexpr LONG kRegular = 0;

}  // namespace

bool drawChart(IqvImageObject& image, std::u16string_view fileName)
{
    // The colour and font strings are built once and shared by every call below instead of being
    // allocated per call.
    const Bstr fill(u"94B7EB");
    const Bstr border(u"000066");
    const Bstr red(u"CC0000");
    const Bstr navy(u"000080");
    const Bstr song(u"宋体");
    const BSTR transparent = nullptr;  // no text background

    check(image.CreateObject());
    check(image.SetImageQuality(1));
    check(image.put_Width(400));
    check(image.put_Height(300));
    check(image.SetGradientStyle(2, Bstr(u"BAC4E7").get(), Bstr(u"5166BD").get()));

    check(image.SetDrawRectangle(20, 20, 300, 50, fill.get(), kSolidBorder, border.get()));
    check(image.SetDrawRectangle(20, 200, 300, 230, fill.get(), kSolidBorder, border.get()));
    check(image.SetDrawEllipse(20, 50, 40, 200, fill.get(), kSolidBorder, border.get()));
    check(image.SetDrawEllipse(280, 50, 300, 200, fill.get(), kSolidBorder, border.get()));
    check(image.SetDrawLine(160, 50, 160, 200, kSolidBorder, border.get()));
    check(image.SetDrawLine(40, 125, 280, 125, kSolidBorder, border.get()));
    check(image.SetDrawEllipse(40, 125, 160, 50, fill.get(), kSolidBorder, border.get()));
    check(image.SetDrawEllipse(160, 50, 280, 125, fill.get(), kSolidBorder, border.get()));
    check(image.SetDrawEllipse(40, 125, 160, 200, fill.get(), kSolidBorder, border.get()));
    check(image.SetDrawEllipse(160, 125, 280, 200, fill.get(), kSolidBorder, border.get()));

    check(image.SetDrawText(70, 26, Bstr(u"qvImage 图像处理组件").get(), 12, song.get(), kBold, red.get(),
                            transparent, 0));
    check(image.SetDrawText(35, 207, Bstr(kCreditLine).get(), 10, song.get(), kRegular, red.get(),
                            transparent, 0));
    struct Caption {
        LONG x, y;
        std::u16string_view text;
    };
    // The four captions share the size, font and colour, and differ only in position and text.
    for (const Caption& c : {Caption{70, 80, u"性能稳定"}, Caption{190, 80, u"安全可靠"},
                             Caption{70, 155, u"高速高效"}, Caption{190, 155, u"方便快捷"}})
        check(image.SetDrawText(c.x, c.y, Bstr(c.text).get(), 12, song.get(), kRegular, red.get(),
                                transparent, 0));

    const Bstr banner(u"qvImage图像处理组件");
    check(image.SetDrawText(380, 20, banner.get(), 12, song.get(), kBold, navy.get(), transparent, 270));
    check(image.SetDrawText(340, 220, banner.get(), 12, song.get(), kBold, navy.get(), transparent, 90));
    const Bstr name(u"qvImage");
    // x runs 20, 60, ... 300, which gives eight copies of the name along the bottom row.
    for (LONG x = 20; x <= 300; x += 40)
        check(image.SetDrawText(x, 280, name.get(), 12, song.get(), kBold, navy.get(), transparent, 30));

    qvcom::Variant saved;
    // The save answers with a Variant whose type the code does not fix.
    check(image.get_SaveBmpToFile(Bstr(fileName).get(), saved.get()));
    qvcom::Variant answer;
    // Converting to VT_BOOL accepts any answer that converts, such as a number; an answer that
    // cannot convert makes check throw.
    check(VariantChangeType(answer.get(), saved.get(), 0, VT_BOOL));
    // Any value other than VARIANT_FALSE counts as a successful save.
    return answer->boolVal != VARIANT_FALSE;
}

}  // namespace qvdemo
