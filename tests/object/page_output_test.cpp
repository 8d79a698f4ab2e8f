// Page hooks and page output: the content type and exactly the encoded bytes
// reach the page's Response, and nothing at all when something is missing.
#include "object/fake_page.h"
#include "object/server_fixture.h"

namespace qvtest {
namespace {

using PageOutputTest = ServerTest;

// A 400 by 300 picture has rows of 1200 bytes with no padding, so the body must equal the
// 360054-byte white bitmap from whiteBmp, and the file saved afterwards must match it byte for
// byte.
TEST_F(PageOutputTest, BmpToPageSendsContentTypeAndBytes)
{
    FakeContext context;
    qvcom::ComPtr<IqvImageObject> object = create();
    ASSERT_EQ(object->OnStartPage(&context), S_OK);
    ASSERT_EQ(object->CreateObject(), S_OK);
    ASSERT_EQ(object->put_Width(400), S_OK);
    ASSERT_EQ(object->put_Height(300), S_OK);
    ASSERT_EQ(object->SaveBmpToPage(), S_OK);
    EXPECT_EQ(context.response.contentType, "image/bmp");
    EXPECT_EQ(context.response.body, whiteBmp(400, 300));

    const std::string file = dir_.file("same.bmp");
    qvcom::Bstr name{std::string_view(file)};
    qvcom::Variant saved;
    ASSERT_EQ(object->get_SaveBmpToFile(name.get(), saved.get()), S_OK);
    EXPECT_EQ(readFile(file), context.response.body);
}

// Both missing cases return S_OK: page output without a picture or without a context is silent,
// not a script error.
TEST_F(PageOutputTest, MissingPictureOrContextWritesNothing)
{
    FakeContext context;
    qvcom::ComPtr<IqvImageObject> object = create();
    ASSERT_EQ(object->OnStartPage(&context), S_OK);
    EXPECT_EQ(object->SaveBmpToPage(), S_OK);  // no picture yet
    EXPECT_EQ(context.response.contentType, "");
    EXPECT_EQ(context.response.binaryWrites, 0);

    ASSERT_EQ(object->CreateObject(), S_OK);
    ASSERT_EQ(object->OnEndPage(), S_OK);
    EXPECT_EQ(object->SaveBmpToPage(), S_OK);  // no page context any more
    EXPECT_EQ(context.response.binaryWrites, 0);
}

TEST_F(PageOutputTest, FailingResponseIsSilentAndKeepsTheContentType)
{
    FakeContext context;
    // Makes the fake Response refuse body writes while still recording the content type.
    context.response.failWrites = true;
    qvcom::ComPtr<IqvImageObject> object = create();
    ASSERT_EQ(object->OnStartPage(&context), S_OK);
    ASSERT_EQ(object->CreateObject(), S_OK);
    EXPECT_EQ(object->SaveBmpToPage(), S_OK);
    // The content type is set before the body is written, so it survives the failed write and the
    // body stays empty.
    EXPECT_EQ(context.response.contentType, "image/bmp");
    EXPECT_TRUE(context.response.body.empty());
}

TEST_F(PageOutputTest, PageContextIsHeldUntilTheEndOfThePage)
{
    FakeContext context;
    // Baseline for the checks below: OnStartPage must add a reference, and OnEndPage, a null
    // context or the object's release must give it back.
    const ULONG before = context.references();
    {
        qvcom::ComPtr<IqvImageObject> object = create();
        ASSERT_EQ(object->OnStartPage(&context), S_OK);
        EXPECT_GT(context.references(), before);
        ASSERT_EQ(object->OnEndPage(), S_OK);
        EXPECT_EQ(context.references(), before);
        ASSERT_EQ(object->OnStartPage(&context), S_OK);
        ASSERT_EQ(object->OnStartPage(nullptr), S_OK);  // an empty context replaces it
        EXPECT_EQ(context.references(), before);
        ASSERT_EQ(object->OnStartPage(&context), S_OK);
    }
    EXPECT_EQ(context.references(), before);  // released with the object
}

TEST_F(PageOutputTest, ContextWithoutScriptingContextIsRefused)
{
    FakeResponse notAContext;
    qvcom::ComPtr<IqvImageObject> object = create();
    // A FakeResponse lacks the scripting context interface, so OnStartPage refuses it and leaves
    // error information on the thread.
    EXPECT_EQ(object->OnStartPage(&notAContext), E_NOINTERFACE);
    qvcom::ComPtr<IErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_OK);
}

}  // namespace
}  // namespace qvtest
