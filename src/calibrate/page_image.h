#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include <QImage>
#include <QString>
#include <opencv2/core/mat.hpp>

#include "decision/page_measure.h"
#include "platform/screen_capture.h"

namespace blankwatch {

// A page file that can't be measured; the message is Chinese and names the file.
class PageImageError : public std::runtime_error {
public:
    explicit PageImageError(const std::string& message) : std::runtime_error(message) {}
};

// Reads a PNG, JPEG or BMP file (decided by its content, not its name) into
// 32-bit B,G,R,X pixels, the layout a screen capture delivers. Transparent
// parts are laid over white, as on a page. Throws PageImageError for a missing,
// unreadable, damaged or non-image file and for any other image format.
QImage load_page_image(const QString& path);

// The same page as the gray image the watch would measure for a capture of
// these pixels, without the B,G,R,X image between where the file's own
// format allows. Throws PageImageError as load_page_image does.
cv::Mat load_page_gray(const QString& path);

// Runs work with the error stream muted and the decoders' warnings caught for
// each thread apart, so that work may read pages on several threads at once.
// Outside it each read catches its own warnings, on one thread at a time.
void while_reading_pages(const std::function<void()>& work);

// The same B,G,R,X bytes as a capture frame, without a copy; valid while the image lives.
BgrxFrame frame_of(const QImage& bgrx_image);

// Everything the watch's decision looks at, for a page image in full.
PageMeasure measure_page_image(const QImage& bgrx_image, int mark_window);

}  // namespace blankwatch
