// The object's lifecycle and size members, through the virtual table and
// through IDispatch alike.
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>

#include "object/object_fixture.h"

namespace qvtest {
namespace {

// How a test reaches the object: Early through the virtual table, Late through IDispatch by name.
enum class Kind { Early, Late };

// Each test runs once per Kind through one Binding interface, so both ways of calling must behave
// alike.
class LifecycleTest : public ObjectTest, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // The binding wraps object_, which ObjectTest::SetUp creates, so the base SetUp must run
        // first.
        if (GetParam() == Kind::Early)
            binding_ = std::make_unique<EarlyBinding>(object_.get());
        else
            binding_ = std::make_unique<LateBinding>(object_.get());
    }
    void TearDown() override
    {
        // The binding is dropped before the base TearDown, so it never outlives the object whose
        // pointer it holds.
        binding_.reset();
        ObjectTest::TearDown();
    }
    Binding& b() { return *binding_; }

    std::unique_ptr<Binding> binding_;
};

TEST_P(LifecycleTest, WithoutPictureSizeFailsWithErrorInformation)
{
    // Software answers without a picture, unlike the size members checked next.
    EXPECT_EQ(b().software().text, "qvImage");
    for (const Outcome& o : {b().width(), b().height(), b().setWidth(10)}) {
        EXPECT_EQ(o.hr, E_UNEXPECTED);
        EXPECT_EQ(o.source, "qvImage.qvImageObject");
        EXPECT_FALSE(o.description.empty());
    }
}

TEST_P(LifecycleTest, CreateObjectGivesWhite320By240)
{
    ASSERT_EQ(b().createObject().hr, S_OK);
    EXPECT_EQ(b().width().number, 320);
    EXPECT_EQ(b().height().number, 240);
    const std::string file = dir_.file("white.bmp");
    // The save returns VARIANT_TRUE as its number, and the file must equal the white bitmap the
    // fixture builds byte for byte.
    EXPECT_EQ(b().saveBmpToFile(file).number, VARIANT_TRUE);
    EXPECT_EQ(readFile(file), whiteBmp(320, 240));
}

TEST_P(LifecycleTest, SizeValuesAtOrBelowZeroGiveTheDefaults)
{
    struct Case {
        long width, height, wantWidth, wantHeight;
    };
    // Zero and negative values fall back to 320 or 240 each, while positive values, even 1, are
    // taken as given.
    const Case cases[] = {{0, 0, 320, 240}, {-5, -1, 320, 240}, {1, 7, 1, 7}, {400, 300, 400, 300}};
    ASSERT_EQ(b().createObject().hr, S_OK);
    for (const Case& c : cases) {
        ASSERT_EQ(b().setWidth(c.width).hr, S_OK);
        ASSERT_EQ(b().setHeight(c.height).hr, S_OK);
        EXPECT_EQ(b().width().number, c.wantWidth) << c.width;
        EXPECT_EQ(b().height().number, c.wantHeight) << c.height;
    }
}

TEST_P(LifecycleTest, HugeWidthFailsAndKeepsThePicture)
{
    ASSERT_EQ(b().createObject().hr, S_OK);
    // A width of 2000000000 fails with E_UNEXPECTED, and the object keeps its 320 x 240 picture.
    const Outcome o = b().setWidth(2000000000);
    EXPECT_EQ(o.hr, E_UNEXPECTED);
    EXPECT_EQ(o.source, "qvImage.qvImageObject");
    EXPECT_EQ(b().width().number, 320);
    EXPECT_EQ(b().height().number, 240);
}

// Close succeeds twice. Afterwards the size members fail, but SaveBmpToFile reports VARIANT_FALSE
// without a script error and writes no file, and SetImageQuality still succeeds.
TEST_P(LifecycleTest, CloseReleasesThePictureAndMayBeRepeated)
{
    ASSERT_EQ(b().createObject().hr, S_OK);
    EXPECT_EQ(b().close().hr, S_OK);
    EXPECT_EQ(b().close().hr, S_OK);
    EXPECT_EQ(b().width().hr, E_UNEXPECTED);
    const std::string file = dir_.file("none.bmp");
    const Outcome saved = b().saveBmpToFile(file);
    EXPECT_EQ(saved.hr, S_OK);
    EXPECT_EQ(saved.number, VARIANT_FALSE);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(b().setImageQuality(2).hr, S_OK);
}

// A second CreateObject replaces the 17-pixel-wide picture with a fresh 320-wide one.
TEST_P(LifecycleTest, CreateObjectAgainStartsOver)
{
    ASSERT_EQ(b().createObject().hr, S_OK);
    ASSERT_EQ(b().setWidth(17).hr, S_OK);
    ASSERT_EQ(b().createObject().hr, S_OK);
    EXPECT_EQ(b().width().number, 320);
}

// A missing folder, an empty name and a full device each make the save report VARIANT_FALSE while
// the HRESULT stays S_OK, so a page can test the result without an error handler.
TEST_P(LifecycleTest, BmpFileFailuresGiveFalseWithoutScriptError)
{
    ASSERT_EQ(b().createObject().hr, S_OK);
    const std::string names[] = {dir_.file("missing-folder/a.bmp"), "", "/dev/full"};
    for (const std::string& name : names) {
        const Outcome o = b().saveBmpToFile(name);
        EXPECT_EQ(o.hr, S_OK) << name;
        EXPECT_EQ(o.number, VARIANT_FALSE) << name;
    }
    // /dev/full must still exist, so the failed save removed nothing it could not write.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST_P(LifecycleTest, BmpFileReplacesAnExistingFileCompletely)
{
    ASSERT_EQ(b().createObject().hr, S_OK);
    ASSERT_EQ(b().setWidth(2).hr, S_OK);
    ASSERT_EQ(b().setHeight(2).hr, S_OK);
    const std::string file = dir_.file("old.bmp");
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        // 100000 bytes of junk far exceed a 2 x 2 bitmap, so any tail left from the old file would
        // break the comparison.
        std::vector<char> junk(100000, 'x');
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(b().saveBmpToFile(file).number, VARIANT_TRUE);
    EXPECT_EQ(readFile(file), whiteBmp(2, 2));
}

TEST_P(LifecycleTest, FailedWriteLeavesNoPartialFile)
{
    ASSERT_EQ(b().createObject().hr, S_OK);
    const std::string file = dir_.file("partial.bmp");
    // Only the child runs under the file size limit; the parent's limit stays untouched.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file size limit makes the write fail part-way.
        std::signal(SIGXFSZ, SIG_IGN);
        // 1000 bytes is less than a 320 x 240 bitmap, so the save must fail part-way through.
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const Outcome o = b().saveBmpToFile(file);
        // _exit skips gtest teardown and static destructors in the child; the exit status alone
        // carries the result to the parent.
        _exit(o.hr == S_OK && o.number == VARIANT_FALSE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // No file may remain after the failed save, so no truncated bitmap is left behind.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_P(LifecycleTest, TwoWritersOfOneNameLeaveOneWholePicture)
{
    // Two processes save pictures of the same file size but different shapes
    // under one name at once, round after round, the second a little later
    // each round. A writer that cannot have the file must leave it alone:
    // afterwards the file is exactly the picture of a writer that reported true.
    ASSERT_EQ(b().createObject().hr, S_OK);
    const std::string file = dir_.file("shared.bmp");
    const struct {
        long width;
        long height;
    } writers[] = {{400, 300}, {300, 400}};
    const std::vector<std::uint8_t> pictures[] = {whiteBmp(400, 300), whiteBmp(300, 400)};
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        int start[2];
        // The pipe carries no data. Each child blocks in read until every write end is closed, and
        // read then returns 0 as the start signal.
        ASSERT_EQ(pipe(start), 0);
        pid_t children[2];
        for (int w = 0; w < 2; ++w) {
            children[w] = fork();
            ASSERT_GE(children[w], 0);
            if (children[w] == 0) {
                // Each child closes its own copy of the write end; otherwise read would never see
                // end of file.
                close(start[1]);
                // Each child sets its size in its own copy of the object before waiting, so both
                // are ready to save at the signal.
                b().setWidth(writers[w].width);
                b().setHeight(writers[w].height);
                char go;
                if (read(start[0], &go, 1) != 0)
                    _exit(2);
                if (w == 1)
                    usleep(static_cast<useconds_t>(round % 16 * 40));
                const Outcome o = b().saveBmpToFile(file);
                // Exit 0 means true, 1 false, and 2 a script error or a broken start signal; the
                // parent fails the round on 2.
                _exit(o.hr != S_OK ? 2 : o.number == VARIANT_TRUE ? 0 : 1);
            }
        }
        close(start[0]);
        close(start[1]);  // both writers start
        bool reported[2] = {false, false};
        for (int w = 0; w < 2; ++w) {
            int status = 0;
            ASSERT_EQ(waitpid(children[w], &status, 0), children[w]);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << "round " << round;
            reported[w] = WEXITSTATUS(status) == 0;
        }
        const std::vector<std::uint8_t> left = readFile(file);
        // The file must equal exactly the picture of a writer that reported true. A mix of both
        // pictures, or a picture from a writer that reported false, fails.
        const bool whole = (reported[0] && left == pictures[0]) || (reported[1] && left == pictures[1]);
        ASSERT_TRUE(whole) << "round " << round << ": writers reported " << reported[0] << ", " << reported[1]
                           << "; the file has " << left.size() << " bytes, starting "
                           << (left.empty() ? -1 : left[0]);
    }
}

// Names the instances VirtualTable and IDispatch, so a failure shows which binding broke.
INSTANTIATE_TEST_SUITE_P(Bindings, LifecycleTest, ::testing::Values(Kind::Early, Kind::Late),
                         [](const auto& info) {
                             return info.param == Kind::Early ? "VirtualTable" : "IDispatch";
                         });

}  // namespace
}  // namespace qvtest
