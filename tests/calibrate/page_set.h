#pragma once

// A seeded set of synthetic answer-area screenshots: blank paper of several
// kinds and sparse and dense answers on the same kinds of paper. The same seed
// and size give the same pages on the same system (noise and strokes come from
// std::mt19937, whose sequence is fixed; the text comes from the DkgHandwriting
// font of the Debian package fonts-dkg-handwriting).

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QImage>
#include <QString>

namespace blankwatch::page_set {

inline constexpr const char* HANDWRITING_FAMILY = "DkgHandwriting";

struct Options {
    std::uint32_t seed = 20260101;
    int count = 20;  // pages of each kind
    int width = 640;
    int height = 400;
};

struct Page {
    QString folder;        // "blank" or "marked"
    QString kind;          // "blank_clean", "sparse_digit", ...
    QString name;          // "<kind>-<number>[-<paper>].<png|jpg|bmp>"
    QImage image;          // as drawn, before it is stored
    int jpeg_quality = 0;  // 0: stored losslessly
};

// Needs a QGuiApplication for the fonts.
bool has_handwriting_font();

// Draws every page in a fixed order and hands each to `take`; stops early,
// returning false, when `take` does.
bool generate(const Options& options, const std::function<bool(const Page&)>& take);

// The bytes of the page's file; empty, with the reason in *error, when encoding fails.
QByteArray encoded(const Page& page, QString* error = nullptr);

// The page as a reader gets it back from its file (JPEG pages lose detail), in RGB32.
QImage as_stored(const Page& page);

}  // namespace blankwatch::page_set
