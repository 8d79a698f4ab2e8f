// PNG, GIF and JPEG output through both bindings: content types, the same
// bytes to the page as to the file, file failures as false without a script
// error (an encoder failure leaving an existing file as it was), the JPEG
// quality handed through.
#include <filesystem>
#include <fstream>

#include "object/fake_page.h"
#include "object/object_fixture.h"

namespace qvtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One entry per output format: the member that writes a file, the member that writes to the page,
// the content type the page must be given, and the leading bytes every encoded result must start
// with.
struct Format {
    const char* name;
    const char* fileMember;
    const char* pageMember;
    const char* contentType;
    Bytes magic;
};

// Tests index this array directly, so the order must stay as it is: kFormats[1] is GIF and
// kFormats[2] is JPEG.
const Format kFormats[] = {
    {"PNG", "SavePngToFile", "SavePngToPage", "image/png", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}},
    {"GIF", "SaveGifToFile", "SaveGifToPage", "image/gif", {'G', 'I', 'F', '8', '7', 'a'}},
    {"JPEG", "SaveJpgToFile", "SaveJpgToPage", "image/jpeg", {0xFF, 0xD8, 0xFF, 0xE0}},
};

// Only the JPEG members take a quality argument, so both save helpers branch on this.
bool isJpeg(const Format& f)
{
    return std::string(f.name) == "JPEG";
}

// The bool parameter picks the binding: false calls the virtual table directly, true goes through
// IDispatch by name, so every test below runs once for each.
class OutputFormatsTest : public ObjectTest, public ::testing::WithParamInterface<bool> {
protected:
    bool late() const { return GetParam(); }

    // Returns hr and the boolean result in number (VARIANT_TRUE or VARIANT_FALSE); quality is
    // passed only for JPEG, and 75 is used when a test does not care about it.
    Outcome saveToFile(const Format& f, const std::string& name, long quality = 75)
    {
        if (late()) {
            std::vector<Arg> args{name.c_str()};
            if (isJpeg(f))
                args.emplace_back(quality);
            // The file members take the file name as an argument and return a value, so they are
            // invoked as method or property get, the way scripts call them.
            return invokeByName(object_.get(), f.fileMember, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
        }
        // Format holds no member pointer, so the early-bound method is picked by comparing the
        // format name; any name other than PNG or GIF falls through to JPEG.
        qvcom::Bstr file{std::string_view(name)};
        qvcom::Variant v;
        Outcome out;
        if (f.name == std::string("PNG"))
            out.hr = object_->get_SavePngToFile(file.get(), v.get());
        else if (f.name == std::string("GIF"))
            out.hr = object_->get_SaveGifToFile(file.get(), v.get());
        else
            out.hr = object_->get_SaveJpgToFile(file.get(), quality, v.get());
        // Unlike EarlyBinding, this path does not read the thread's error information; the tests
        // here only look at hr and the boolean.
        takeValue(out, *v.get());
        return out;
    }

    // Only the result code comes back; what reached the page is checked through the FakeContext
    // the test passed to OnStartPage.
    HRESULT saveToPage(const Format& f, long quality = 75)
    {
        if (late()) {
            std::vector<Arg> args;
            if (isJpeg(f))
                args.emplace_back(quality);
            return invokeByName(object_.get(), f.pageMember, DISPATCH_METHOD, args).hr;
        }
        if (f.name == std::string("PNG"))
            return object_->SavePngToPage();
        if (f.name == std::string("GIF"))
            return object_->SaveGifToPage();
        return object_->SaveJpgToPage(quality);
    }

    // CreateObject comes first so the size is set on a new picture; a failed ASSERT here returns
    // from this helper only, and the calling test carries on.
    void makePicture(long width, long height)
    {
        ASSERT_EQ(object_->CreateObject(), S_OK);
        ASSERT_EQ(object_->put_Width(width), S_OK);
        ASSERT_EQ(object_->put_Height(height), S_OK);
    }
};

TEST_P(OutputFormatsTest, PageGetsTheContentTypeAndTheFilesBytes)
{
    // Each format gets its own FakeContext and page, ended by OnEndPage at the bottom of the loop,
    // so writes from one format cannot count toward the next.
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        FakeContext context;
        ASSERT_EQ(object_->OnStartPage(&context), S_OK);
        makePicture(40, 30);
        ASSERT_EQ(saveToPage(f), S_OK);
        EXPECT_EQ(context.response.contentType, f.contentType);
        EXPECT_EQ(context.response.binaryWrites, 1);
        // Checked first so std::equal cannot read past the end of a shorter body.
        ASSERT_GE(context.response.body.size(), f.magic.size());
        EXPECT_TRUE(std::equal(f.magic.begin(), f.magic.end(), context.response.body.begin()));

        // The file must hold exactly the bytes the page got, so file and page output have to share
        // one encoding.
        const std::string file = dir_.file(std::string("same.") + f.name);
        const Outcome saved = saveToFile(f, file);
        EXPECT_EQ(saved.hr, S_OK);
        EXPECT_EQ(saved.number, VARIANT_TRUE);
        EXPECT_EQ(readFile(file), context.response.body);
        ASSERT_EQ(object_->OnEndPage(), S_OK);
    }
}

TEST_P(OutputFormatsTest, FileFailuresGiveFalseWithoutScriptErrorOrFile)
{
    makePicture(40, 30);
    // Four names that cannot be written: a file in a folder that does not exist, an empty name,
    // the test folder itself, and /dev/full, where every write fails for lack of space.
    const std::string names[] = {dir_.file("missing-folder/a.out"), "", dir_.path().string(), "/dev/full"};
    for (const Format& f : kFormats)
        for (const std::string& name : names) {
            const Outcome o = saveToFile(f, name);
            EXPECT_EQ(o.hr, S_OK) << f.name << " " << name;
            EXPECT_EQ(o.number, VARIANT_FALSE) << f.name << " " << name;
        }
    // The failed saves must not have created the missing folder, replaced the test folder with a
    // file, or removed the device.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("missing-folder")));
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path()));
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST_P(OutputFormatsTest, FileReplacesAnExistingFileCompletely)
{
    makePicture(3, 2);
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        const std::string file = dir_.file(std::string("old.") + f.name);
        // The temporary stream is flushed and closed at the end of the statement, so the 100000
        // bytes are on disk before the save.
        std::ofstream(file, std::ios::binary) << std::string(100000, 'x');
        ASSERT_EQ(saveToFile(f, file).number, VARIANT_TRUE);
        const Bytes bytes = readFile(file);
        ASSERT_GE(bytes.size(), f.magic.size());
        // A 3 by 2 picture encodes to far less than 2000 bytes, so this fails if new output is
        // written over the old file without truncating it.
        EXPECT_LT(bytes.size(), 2000u);
        EXPECT_TRUE(std::equal(f.magic.begin(), f.magic.end(), bytes.begin()));
    }
}

TEST_P(OutputFormatsTest, WithoutPictureOrPageNothingIsWritten)
{
    FakeContext context;
    ASSERT_EQ(object_->OnStartPage(&context), S_OK);
    // CreateObject has not run yet, so every file save must give false and create no file, and
    // page output must return S_OK without touching the Response.
    for (const Format& f : kFormats) {
        const std::string file = dir_.file(std::string("none.") + f.name);
        const Outcome o = saveToFile(f, file);  // before CreateObject
        EXPECT_EQ(o.hr, S_OK) << f.name;
        EXPECT_EQ(o.number, VARIANT_FALSE) << f.name;
        EXPECT_FALSE(std::filesystem::exists(file)) << f.name;
        EXPECT_EQ(saveToPage(f), S_OK) << f.name;
    }
    EXPECT_EQ(context.response.contentType, "");
    EXPECT_EQ(context.response.binaryWrites, 0);

    // A page method on an object that never got a page context.
    ASSERT_EQ(object_->OnEndPage(), S_OK);
    // The picture now exists, but OnEndPage has dropped the context, so page output still writes
    // nothing to it.
    makePicture(10, 10);
    for (const Format& f : kFormats)
        EXPECT_EQ(saveToPage(f), S_OK) << f.name;
    EXPECT_EQ(context.response.binaryWrites, 0);
}

TEST_P(OutputFormatsTest, EncoderFailureGivesFalseAndLeavesTheFileAlone)
{
    // libjpeg takes no side over 65500 pixels, GIF none over 65535. The
    // encoder fails before anything is written: an existing file keeps its
    // bytes and a new name gets no file.
    struct Case {
        // A reference into kFormats, which outlives every Case.
        const Format& format;
        long width;
        bool existing;
    };
    // Widths one past each encoder's limit; a height of 1 keeps the picture small. Each format is
    // tried once over an existing file and once under a new name.
    const Case cases[] = {{kFormats[2], 65501, true},
                          {kFormats[1], 65536, true},
                          {kFormats[2], 65501, false},
                          {kFormats[1], 65536, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format.name) + (c.existing ? ", existing file" : ", new file"));
        // CreateObject runs again for each case, so each case starts from a fresh picture of its
        // own width.
        makePicture(c.width, 1);
        const std::string file = dir_.file(std::string(c.existing ? "keep." : "new.") + c.format.name);
        if (c.existing)
            std::ofstream(file, std::ios::binary) << "old";
        const Outcome o = saveToFile(c.format, file);
        EXPECT_EQ(o.hr, S_OK);
        EXPECT_EQ(o.number, VARIANT_FALSE);
        // The file exists afterwards only if the test wrote one beforehand.
        EXPECT_EQ(std::filesystem::exists(file), c.existing);
        if (c.existing) {
            EXPECT_EQ(readFile(file), (Bytes{'o', 'l', 'd'}));
        }

        // The same oversized picture sent to a page must also fail before the content type is set.
        FakeContext context;
        ASSERT_EQ(object_->OnStartPage(&context), S_OK);
        EXPECT_EQ(saveToPage(c.format), S_OK);
        EXPECT_EQ(context.response.contentType, "");  // failed before the Response was touched
        EXPECT_EQ(context.response.binaryWrites, 0);
        ASSERT_EQ(object_->OnEndPage(), S_OK);
    }
}

TEST_P(OutputFormatsTest, JpegQualityReachesTheEncoderUnchanged)
{
    makePicture(64, 48);
    // Each quality writes its own file, for example quality -5 writes q-5.jpg, so no run reads
    // another's output.
    auto jpeg = [&](long quality) {
        const std::string file = dir_.file("q" + std::to_string(quality) + ".jpg");
        EXPECT_EQ(saveToFile(kFormats[2], file, quality).number, VARIANT_TRUE);
        return readFile(file);
    };
    const Bytes atHundred = jpeg(100);
    // 0, 9, 101 and -5 must each give the bytes made at quality 100, while 10 must differ, so
    // values outside 10 to 100 are handled as 100.
    for (const long outside : {0L, 9L, 101L, -5L})
        EXPECT_EQ(jpeg(outside), atHundred) << outside;
    EXPECT_NE(jpeg(10), atHundred);
}

TEST_P(OutputFormatsTest, OutputLeavesThePictureAsItWas)
{
    FakeContext context;
    ASSERT_EQ(object_->OnStartPage(&context), S_OK);
    makePicture(33, 21);
    const std::string before = dir_.file("before.bmp");
    qvcom::Bstr beforeName{std::string_view(before)};
    qvcom::Variant ignored;
    ASSERT_EQ(object_->get_SaveBmpToFile(beforeName.get(), ignored.get()), S_OK);
    for (const Format& f : kFormats) {
        // Results are ignored; only whether output of any kind changes the picture matters here.
        saveToFile(f, dir_.file(std::string("out.") + f.name));
        saveToPage(f);
    }
    LONG width = 0, height = 0;
    EXPECT_EQ(object_->get_Width(&width), S_OK);
    EXPECT_EQ(object_->get_Height(&height), S_OK);
    EXPECT_EQ(width, 33);
    EXPECT_EQ(height, 21);
    const std::string after = dir_.file("after.bmp");
    qvcom::Bstr afterName{std::string_view(after)};
    ASSERT_EQ(object_->get_SaveBmpToFile(afterName.get(), ignored.get()), S_OK);
    // A byte-for-byte match of the two bitmaps shows that no output changed the pixels.
    EXPECT_EQ(readFile(after), readFile(before));
}

// The name function makes the two instances show as VirtualTable and IDispatch in test names.
INSTANTIATE_TEST_SUITE_P(Bindings, OutputFormatsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "IDispatch" : "VirtualTable"; });

}  // namespace
}  // namespace qvtest
