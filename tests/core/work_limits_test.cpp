// The work limits as the image code sees them: pictures charged to the
// installed budget while they live, and every long loop stopped once the
// installed deadline has passed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <qvcom/work_limits.h>

#include "adjust/color_adjust.h"
#include "adjust/geometry.h"
#include "codecs/bmp_read.h"
#include "codecs/bmp_write.h"
#include "codecs/byte_sink.h"
#include "codecs/gif_read.h"
#include "codecs/gif_write.h"
#include "codecs/jpeg_read.h"
#include "codecs/jpeg_write.h"
#include "metafile/read.h"
#include "codecs/png_read.h"
#include "codecs/png_write.h"
#include "core/encode_support.h"
#include "core/metafile_builder.h"
#include "draw/draw_operations.h"
#include "base/error.h"
#include "draw/picture.h"
#include "effects/effects.h"
#include "effects/gradient_fill.h"

namespace qv {
namespace {

using test::Bytes;
using test::drawnPicture;

// One mebibyte, 1,048,576 bytes; the budgets below are given as multiples of it, so 1 MiB holds a
// 400 x 400 picture (480,000 bytes) but not that plus a 500 x 500 one (750,000 more).
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Runs the work and returns the message of the Error it throws, or an empty string when it
// finishes, so one EXPECT_EQ checks both success and the exact failure text; exceptions of other
// types are not caught here and reach the test itself.
std::string failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST(WorkLimitsTest, PicturesAreChargedWhileTheyLiveAndFailPastTheBudget)
{
    // The second argument is the picture budget; the scope on the next line installs it on this
    // thread for the rest of the test, and each Raster made while it is installed is charged to it
    // by stride times rows.
    const qvcom::WorkLimits limits(0, 1 * kMiB);
    const qvcom::ThreadWorkLimitsScope installed(limits.get());

    Raster first(400, 400);  // 480,000 bytes; 500 x 500 takes 750,000
    EXPECT_EQ(QvWorkLimitsCharged(limits.get()), first.stride() * 400);
    // The charge moves with the buffer: after the move the total is still one picture's worth,
    // neither zero nor two.
    Raster moved = std::move(first);
    EXPECT_EQ(QvWorkLimitsCharged(limits.get()), moved.stride() * 400);

    // The refused construction must leave the charge exactly as it was, as the check two lines
    // down proves, so a failed allocation takes nothing from the budget.
    const std::string failure = failureOf([] { Raster tooMuch(500, 500); });
    EXPECT_EQ(failure, "Out of memory (the page's picture memory of 1 MiB is used up)");
    EXPECT_EQ(QvWorkLimitsCharged(limits.get()), moved.stride() * 400);

    // Assigning an empty Raster frees the old buffer and gives its charge back, after which
    // 750,000 bytes fit under 1,048,576 again.
    moved = Raster();
    EXPECT_EQ(QvWorkLimitsCharged(limits.get()), 0u);
    EXPECT_NO_THROW(Raster(500, 500));
}

TEST(WorkLimitsTest, APictureFreedOnAnotherThreadGivesBackToItsOwnBudget)
{
    const qvcom::WorkLimits limits(0, 16 * kMiB);
    Raster picture;
    {
        const qvcom::ThreadWorkLimitsScope installed(limits.get());
        // The picture is charged while the scope is installed and stays tied to this budget after
        // the scope has ended.
        picture = Raster(1000, 1000);
    }
    // Leaving the scope removes the installed limits, so the release below cannot find the budget
    // through the thread's current limits.
    EXPECT_EQ(QvThreadWorkLimits(), nullptr);
    EXPECT_EQ(QvWorkLimitsCharged(limits.get()), picture.stride() * 1000);
    // The new thread never installs any limits; the charge still falls to zero only because the
    // picture gives it back to the budget it was charged to.
    std::thread([p = std::move(picture)]() mutable { p = Raster(); }).join();
    EXPECT_EQ(QvWorkLimitsCharged(limits.get()), 0u);
}

TEST(WorkLimitsTest, ABitmapClaimingMoreThanItsDataFailsBeforeAllocating)
{
    // 58 bytes: a 16384 x 16384 24-bit bitmap (768 MiB) with 4 bytes of pixels.
    Bytes file = {'B', 'M', 58, 0, 0,    0, 0, 0, 0,    0, 54, 0, 0, 0,  40,
                  0,   0,   0,  0, 0x40, 0, 0, 0, 0x40, 0, 0,  1, 0, 24, 0};
    // Zero padding brings the file to the 58 bytes the comment counts; 768 MiB is far past the 64
    // MiB budget, so a decoder that allocated first would fail with the out-of-memory text rather
    // than the format error expected below.
    file.resize(58, 0);
    const qvcom::WorkLimits limits(0, 64 * kMiB);
    const qvcom::ThreadWorkLimitsScope installed(limits.get());
    EXPECT_EQ(failureOf([&] { DecodeBmpData(file); }), "Bitmap image is not valid");
}

// Every kind of long loop, on a small picture: each must end with the
// time-limit failure once the deadline has passed.
struct LoopCase {
    // Shown by SCOPED_TRACE, so a failing case is named in the report.
    const char* name;
    // Runs one long loop; the decoder cases ignore the picture and work on the encoded bytes
    // captured by reference.
    std::function<void(Picture&)> run;
};

TEST(DeadlineTest, EveryLongLoopEndsWithTheTimeLimitFailure)
{
    // The inputs are made here, before any limits are installed in this test, so making them is
    // never stopped.
    const Raster source = drawnPicture(64, 48, 7);
    const Bytes bmp = test::encodedBmp(source);
    const Bytes png = test::encodedPng(source);
    const Bytes gif = test::encodedGif(source);
    const Bytes jpeg = test::encodedJpeg(source, 90);
    constexpr std::uint32_t kEmfRectangle = 43;
    const Bytes emf = test::EmfBuilder(640, 480).record(kEmfRectangle, {4, 4, 60, 40}).bytes();
    // Turns an encoder taking a raster and a sink into a case that encodes the picture into a
    // fresh memory sink and throws the bytes away.
    auto sinkFor = [](auto encode) {
        return [encode](Picture& p) {
            MemorySink sink;
            encode(p.raster, sink);
        };
    };
    const LoopCase cases[] = {
        {"gaussian blur", [](Picture& p) { gaussianBlur(p.raster, 20); }},
        {"split blur", [](Picture& p) { splitBlur(p.raster, 3); }},
        {"splitlight", [](Picture& p) { splitlight(p.raster, 2); }},
        {"invert", [](Picture& p) { invertColor(p.raster); }},
        {"colour noise", [](Picture& p) { addColorNoise(p.raster, 40); }},
        {"mono noise", [](Picture& p) { addMonoNoise(p.raster, 40); }},
        {"solorize", [](Picture& p) { solorize(p.raster, 100); }},
        {"emboss", [](Picture& p) { emboss(p.raster); }},
        {"mosaic", [](Picture& p) { mosaic(p.raster, 4); }},
        {"trace", [](Picture& p) { trace(p.raster, 50); }},
        {"hue", [](Picture& p) { adjustHue(p.raster, 30); }},
        {"contrast", [](Picture& p) { adjustContrast(p.raster, 30); }},
        {"grey", [](Picture& p) { makeGray(p.raster); }},
        {"free rotation", [](Picture& p) { rotate(p.raster, 33, kWhite, Sampling::Smooth); }},
        {"quarter turn", [](Picture& p) { rotate(p.raster, 90, kWhite, Sampling::Automatic); }},
        {"half turn", [](Picture& p) { rotate(p.raster, 180, kWhite, Sampling::Automatic); }},
        {"mirror", [](Picture& p) { flipHorizontally(p.raster); }},
        {"box scaling", [](Picture& p) { resize(p.raster, 20, 15, Sampling::Smooth); }},
        {"nearest scaling", [](Picture& p) { resize(p.raster, 200, 150, Sampling::Nearest); }},
        {"vertical gradient",
         [](Picture& p) {
             GradientFill(p.raster, 1, kBlack, {0, 0, 64, 48}, kWhite);
         }},
        {"circle gradient",
         [](Picture& p) {
             GradientFill(p.raster, 9, kBlack, {0, 0, 64, 48}, kWhite);
         }},
        {"rectangle", [](Picture& p) { paintRectangle(p, 0, 0, 60, 40, "FF0000", 0, "000000"); }},
        {"ellipse", [](Picture& p) { paintEllipse(p, 0, 0, 60, 40, "FF0000", 3, "000000"); }},
        {"wide line", [](Picture& p) { paintLine(p, 0, 0, 60, 40, 9, "000000"); }},
        {"text", [](Picture& p) { paintText(p, 0, 0, "Limits", 20, "Arial", 0, "000000", "", 0); }},
        {"BMP encoder", sinkFor([](const Raster& r, ByteSink& s) { EncodeBmp(r, s); })},
        {"PNG encoder", sinkFor([](const Raster& r, ByteSink& s) { EncodePng(r, s); })},
        {"GIF encoder", sinkFor([](const Raster& r, ByteSink& s) { EncodeGif(r, s); })},
        {"JPEG encoder", sinkFor([](const Raster& r, ByteSink& s) { EncodeJpeg(r, 90, s); })},
        {"BMP decoder", [&](Picture&) { DecodeBmpData(bmp); }},
        {"PNG decoder", [&](Picture&) { DecodePngData(png); }},
        {"GIF decoder", [&](Picture& p) { DecodeGifData(gif, p.raster, kWhite); }},
        {"JPEG decoder", [&](Picture&) { DecodeJpegData(jpeg); }},
        {"metafile player", [&](Picture& p) { DecodeMetafileData(emf, p.raster, kWhite); }},
    };
    // Each case runs twice: first under a distant deadline, where it must finish without an error,
    // then under a deadline already passed, where it must fail; the first run proves the second
    // failure comes from the deadline alone.
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const qvcom::WorkLimits far(60000, 0);
            const qvcom::ThreadWorkLimitsScope installed(far.get());
            Picture picture;
            picture.raster = drawnPicture(64, 48, 3);
            EXPECT_EQ(failureOf([&] { c.run(picture); }), "");
        }
        const qvcom::WorkLimits passed(1, 0);
        // The limits are made before the sleep, so their 1-millisecond deadline is 30 ms in the
        // past when the work starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const qvcom::ThreadWorkLimitsScope installed(passed.get());
        Picture picture;
        {
            // Null limits for this block let the fresh picture be drawn although the installed
            // deadline has passed, so only c.run can meet it.
            const qvcom::ThreadWorkLimitsScope none(nullptr);
            picture.raster = drawnPicture(64, 48, 3);
        }
        EXPECT_EQ(failureOf([&] { c.run(picture); }), "The page's time limit was reached");
    }
}

}  // namespace
}  // namespace qv
