#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "decision/gray_image.h"
#include "watch/gray_frame.h"

namespace blankwatch {
namespace {

// The watch converts its captures without OpenCV; the decision's images of the
// same capture come from OpenCV. Both must give every colour the same gray.
TEST(GrayFrameFromCapture, EveryColourGetsOpenCvsGrayWhateverTheXByteAndTheRowPadding)
{
    // 4096 x 4096 holds each of the 2^24 colours once; the rows carry padding
    // and the X byte changes from pixel to pixel.
    const int side = 4096;
    const std::size_t stride = side * 4 + 12;
    std::vector<std::uint8_t> bytes(stride * side, 0xEE);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const std::uint32_t colour = static_cast<std::uint32_t>(y) * side + static_cast<std::uint32_t>(x);
            std::uint8_t* px = bytes.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
            px[0] = static_cast<std::uint8_t>(colour);
            px[1] = static_cast<std::uint8_t>(colour >> 8);
            px[2] = static_cast<std::uint8_t>(colour >> 16);
            px[3] = static_cast<std::uint8_t>(x * 7 + y);
        }
    }
    const BgrxFrame capture{side, side, stride, bytes.data()};
    GrayFrame gray;
    gray_from_bgrx(capture, gray);
    ASSERT_EQ(gray.width, side);
    ASSERT_EQ(gray.height, side);
    EXPECT_EQ(cv::countNonZero(gray_view(gray) != gray_from_bgrx(capture)), 0);

    // Widths that leave a tail after OpenCV's vector steps, over the same bytes.
    for (const int width : {1, 3, 17, 31, 45, 4095}) {
        SCOPED_TRACE(width);
        const BgrxFrame narrow{width, 64, stride, bytes.data() + stride * 100};
        GrayFrame part;
        gray_from_bgrx(narrow, part);
        EXPECT_EQ(cv::countNonZero(gray_view(part) != gray_from_bgrx(narrow)), 0);
    }
}

TEST(GrayFrameFromCapture, ReusesTheBufferAndRefusesWhatOpenCvsConversionRefuses)
{
    std::uint8_t bytes[16] = {255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    GrayFrame gray;
    gray_from_bgrx(BgrxFrame{2, 2, 8, bytes}, gray);
    const std::uint8_t* buffer = gray.pixels.data();
    gray_from_bgrx(BgrxFrame{2, 2, 8, bytes}, gray);
    EXPECT_EQ(gray.pixels.data(), buffer);
    EXPECT_EQ(gray.pixels, (std::vector<std::uint8_t>{255, 0, 76, 29}));

    const BgrxFrame refused[] = {BgrxFrame{}, BgrxFrame{0, 1, 16, bytes}, BgrxFrame{2, 2, 4, bytes},
                                 BgrxFrame{2, 1, 8, nullptr}};
    for (const BgrxFrame& frame : refused) {
        GrayFrame none;
        EXPECT_THROW(gray_from_bgrx(frame, none), std::runtime_error);
        EXPECT_THROW(gray_from_bgrx(frame), std::runtime_error);
    }
}

}  // namespace
}  // namespace blankwatch
