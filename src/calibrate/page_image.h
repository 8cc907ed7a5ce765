#pragma once

#include <stdexcept>
#include <string>

#include <QImage>
#include <QString>

#include "monitor/page_measure.h"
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

// The same B,G,R,X bytes as a capture frame, without a copy; valid while the image lives.
BgrxFrame frame_of(const QImage& bgrx_image);

// Everything the watch's decision looks at, for a page image in full.
PageMeasure measure_page_image(const QImage& bgrx_image, int mark_window);

}  // namespace blankwatch
