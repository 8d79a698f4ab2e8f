// Test fixture for the member tests: ServerTest with one object created for
// each test, members called by name as pages call them, and the picture saved
// as a 24-bit bitmap and read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/server_fixture.h"

namespace qvtest {

// A saved 24-bit bitmap read back: the colour of a pixel as 0xRRGGBB.
class SavedPicture {
public:
    explicit SavedPicture(const std::vector<std::uint8_t>& file) : bytes_(file)
    {
        if (bytes_.size() < 54)
            return;
        width_ = read32(18);
        height_ = read32(22);
        offset_ = read32(10);
    }
    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t rgb(int x, int y) const
    {
        const std::size_t stride = (3u * width_ + 3u) / 4u * 4u;
        const std::size_t at = offset_ + static_cast<std::size_t>(height_ - 1 - y) * stride + 3u * x;
        return (bytes_.at(at + 2) << 16) | (bytes_.at(at + 1) << 8) | bytes_.at(at);
    }

private:
    int read32(std::size_t at) const
    {
        return bytes_[at] | (bytes_[at + 1] << 8) | (bytes_[at + 2] << 16) | (bytes_[at + 3] << 24);
    }
    std::vector<std::uint8_t> bytes_;
    int width_ = 0, height_ = 0, offset_ = 0;
};

class ObjectTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        object_ = create();
        ASSERT_TRUE(object_);
    }
    void TearDown() override
    {
        object_.reset();
        ServerTest::TearDown();
    }

    Outcome call(const char* name, const std::vector<Arg>& args = {})
    {
        return invokeByName(object_.get(), name, DISPATCH_METHOD, args);
    }
    long property(const char* name) { return invokeByName(object_.get(), name, DISPATCH_PROPERTYGET).number; }

    // SaveBmpToFile called by name into the test's folder, which must succeed.
    SavedPicture save()
    {
        const std::string file = dir_.file("picture.bmp");
        const Outcome saved = invokeByName(object_.get(), "SaveBmpToFile",
                                           DISPATCH_METHOD | DISPATCH_PROPERTYGET, {file.c_str()});
        EXPECT_EQ(saved.number, VARIANT_TRUE);
        return SavedPicture(readFile(file));
    }

    qvcom::ComPtr<IqvImageObject> object_;
};

}  // namespace qvtest
