// Error information objects and the per-thread slot.
#include <gtest/gtest.h>
#include <latch>
#include <thread>

#include "qvcom/cpp.h"

namespace {

// Sets only the description and returns the same object's IErrorInfo. It uses EXPECT rather than
// ASSERT because gtest's ASSERT macros need a void function.
qvcom::ComPtr<IErrorInfo> makeError(const char* description)
{
    qvcom::ComPtr<ICreateErrorInfo> create;
    EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
    qvcom::Bstr text(description);
    create->SetDescription(text.get());
    qvcom::ComPtr<IErrorInfo> info;
    EXPECT_EQ(create.queryInterface(IID_IErrorInfo, info), S_OK);
    return info;
}

// GetErrorInfo hands over the slot's object and empties the slot, so a second call returns
// "(none)".
std::string takeDescription()
{
    qvcom::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK)
        return "(none)";
    qvcom::Bstr description;
    info->GetDescription(description.put());
    return description.utf8();
}

// Every field set through ICreateErrorInfo comes back through IErrorInfo. Both interfaces belong
// to one object, since the pointer read back equals create, while IDispatch is not offered.
TEST(ErrorInfo, ObjectKeepsWhatIsSet)
{
    qvcom::ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    qvcom::Bstr source("qvImage.qvImageObject"), description("Scan line index out of range"),
        helpFile("/help/qv.html");
    create->SetGUID(IID_IDispatch);
    create->SetSource(source.get());
    create->SetDescription(description.get());
    create->SetHelpFile(helpFile.get());
    create->SetHelpContext(17);

    qvcom::ComPtr<IErrorInfo> info;
    ASSERT_EQ(create.queryInterface(IID_IErrorInfo, info), S_OK);
    GUID guid;
    DWORD context = 0;
    qvcom::Bstr gotSource, gotDescription, gotHelpFile;
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(info->GetSource(gotSource.put()), S_OK);
    EXPECT_EQ(info->GetDescription(gotDescription.put()), S_OK);
    EXPECT_EQ(info->GetHelpFile(gotHelpFile.put()), S_OK);
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_TRUE(guid == IID_IDispatch);
    EXPECT_EQ(gotSource.utf8(), "qvImage.qvImageObject");
    EXPECT_EQ(gotDescription.utf8(), "Scan line index out of range");
    EXPECT_EQ(gotHelpFile.utf8(), "/help/qv.html");
    EXPECT_EQ(context, 17u);

    qvcom::ComPtr<ICreateErrorInfo> back;
    EXPECT_EQ(info.queryInterface(IID_ICreateErrorInfo, back), S_OK);
    EXPECT_EQ(back.get(), create.get());
    qvcom::ComPtr<IDispatch> none;
    EXPECT_EQ(info.queryInterface(IID_IDispatch, none), E_NOINTERFACE);
}

TEST(ErrorInfo, GetHandsOverAndClearsTheSlot)
{
    // A non-null sentinel shows that an empty slot still writes null and returns S_FALSE.
    IErrorInfo* info = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    EXPECT_EQ(info, nullptr);

    ASSERT_EQ(SetErrorInfo(0, makeError("first").get()), S_OK);
    // The slot holds one object: the second set releases the first, so only "second" is seen.
    ASSERT_EQ(SetErrorInfo(0, makeError("second").get()), S_OK);  // replaces
    EXPECT_EQ(takeDescription(), "second");
    EXPECT_EQ(takeDescription(), "(none)");

    ASSERT_EQ(SetErrorInfo(0, makeError("dropped").get()), S_OK);
    // Setting null empties the slot.
    ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(takeDescription(), "(none)");
}

TEST(ErrorInfo, EachThreadHasItsOwnSlot)
{
    // The latch makes both threads set their error before either reads, so a shared slot would
    // show the same text twice.
    std::latch bothSet(2);
    std::string seen[2];
    const auto work = [&](int index, const char* text) {
        SetErrorInfo(0, makeError(text).get());
        bothSet.arrive_and_wait();
        seen[index] = takeDescription();
    };
    std::thread first(work, 0, "from the first thread");
    std::thread second(work, 1, "from the second thread");
    first.join();
    second.join();
    EXPECT_EQ(seen[0], "from the first thread");
    EXPECT_EQ(seen[1], "from the second thread");
    // The main thread's own slot stays empty.
    EXPECT_EQ(takeDescription(), "(none)");  // the main thread saw neither
}

}  // namespace
