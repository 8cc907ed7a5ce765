#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/matx.hpp>

#include "decision/banded_rule.h"

namespace blankwatch {

// How a blank sample is laid over a page and what is taken off it.
//
// Every student's crop of one question carries the same printed matter, a few
// pixels off: shifted, scaled by about 1 % or turned by up to half a degree.
// The page is aligned to the sample, the marks the sample has (widened by
// SAMPLE_MASK_RADIUS, for what the alignment leaves) are taken off the page's
// marks, and whatever under them is clearly darker than the sample is put
// back, because ink written on a printed line is darker than the line alone.

// Radius in pixels by which the sample's marks are widened into the mask.
inline constexpr int SAMPLE_MASK_RADIUS = 2;
// A marked pixel under the mask counts again when its smoothed gray lies more
// than this below the darkest smoothed sample pixel within SAMPLE_PUT_BACK_RADIUS.
inline constexpr int SAMPLE_PUT_BACK_LEVELS = 20;
inline constexpr int SAMPLE_PUT_BACK_RADIUS = 1;
// Ink pressed on or between dense print (a barcode's gaps, a dark strip's
// edge) is seldom 20 levels darker than the print beside it, but it is darker
// than all the print around it: a marked pixel under the mask also counts
// when it lies this far below the darkest smoothed sample pixel within the
// wider radius. Either test puts a pixel back; this one only adds ink.
inline constexpr int SAMPLE_PUT_BACK_WIDE_LEVELS = 15;
inline constexpr int SAMPLE_PUT_BACK_WIDE_RADIUS = 2;
// A stroke pressed against a dark strip or a bar is darker than the aligned
// sample at the very pixel, where no other test can see it. Resampling and
// rendering move the gray of fine print (thin lines, text) by more than that,
// and the curvature of the smoothed sample measures how much: a connected
// group of at least SAMPLE_STROKE_PIXELS marked pixels under the mask, each
// darker than the aligned sample there by more than SAMPLE_STROKE_LEVELS plus
// SAMPLE_STROKE_CURVATURE times the largest |Laplacian| of the smoothed sample
// within a pixel, is ink.
inline constexpr int SAMPLE_STROKE_LEVELS = 15;
inline constexpr double SAMPLE_STROKE_CURVATURE = 1.0;
inline constexpr int SAMPLE_STROKE_PIXELS = 8;
// Ink that crosses printed matter: marked pixels under the mask that are
// darker than the aligned sample at that very pixel by this much count again
// when they touch ink that counts.
inline constexpr int SAMPLE_GROW_LEVELS = 10;
// A sample is made of at most this many blank pages of one question.
inline constexpr int SAMPLE_MOST_PAGES = 5;
// The alignment works on the sample shrunk to at most this many pixels a side,
// and on a level half that size first.
inline constexpr int SAMPLE_ALIGN_SIDE = 640;
// An alignment beyond these bounds is not believed, and the sample is laid
// over the page unmoved: real crops of one question differ far less.
inline constexpr double SAMPLE_MOST_SHIFT = 12.0;      // pixels, at the sample's centre
inline constexpr double SAMPLE_MOST_SCALE = 0.025;     // 2.5 % either way, on each axis
inline constexpr double SAMPLE_MOST_TURN_DEGREES = 1.5;
// The aligned structure must correlate at least this well with the sample's.
inline constexpr double SAMPLE_LEAST_CORRELATION = 0.5;
// The page's own marks this near ink that counts are ink too: where a stroke
// crosses or touches print, the part of it under the mask is no lighter than
// the print, and the weakest answers can't spare those pixels.
inline constexpr int SAMPLE_WIDEN_RADIUS = 4;
// A page whose grays of paper, print and print edge all lie within this many
// levels of the sample's is taken for the same scan and compared unmapped.
// Pages of one scan differ by a few levels; mapping those too caught a few
// more blank pages but hid twice as many answers written over print.
inline constexpr double SAMPLE_SAME_SCAN_LEVELS = 5.0;
// Marks left over that fit in a square of this side and touch no other mark
// are dust, not writing.
inline constexpr int DUST_SIDE = 5;
// Ink pressed along a bar, a strip's edge or a printed line is often no darker
// than the print beside it and not even a mark of the rule's (the print darkens
// its neighbourhood), yet it darkens the page where the aligned sample is
// lighter. An alignment left a little off darkens the page too, but evenly
// along a straight edge: so the page's darkening against the aligned sample
// (both blurred by SAMPLE_DARKER_SIGMA) is compared with its own mean over
// SAMPLE_DARKER_RUN pixels along the row or the column, whichever the sample's
// gradient changes least along, and what is left beyond SAMPLE_DARKER_GRADIENT
// times that change of gradient and beyond the larger of SAMPLE_DARKER_LEVELS
// and SAMPLE_DARKER_NOISE times the page's own noise of that darkening is ink:
// a connected group of at least SAMPLE_DARKER_PIXELS such pixels under the
// mask, or within SAMPLE_DARKER_REACH of it, makes the page not blank. It can
// only keep a page from being zeroed. The reach is for a stroke that ends
// against a strip or a bar: just outside the mask the print still darkens the
// rule's neighbourhood, so the stroke's end there is no mark of the rule either.
inline constexpr double SAMPLE_DARKER_SIGMA = 1.0;
inline constexpr int SAMPLE_DARKER_RUN = 15;
inline constexpr double SAMPLE_DARKER_GRADIENT = 3.0;
inline constexpr double SAMPLE_DARKER_LEVELS = 3.0;
inline constexpr double SAMPLE_DARKER_NOISE = 4.0;
inline constexpr int SAMPLE_DARKER_PIXELS = 3;
inline constexpr int SAMPLE_DARKER_REACH = 2;

// The choices above as one value, so that they can be measured against others.
struct SampleParams {
    int mask_radius = SAMPLE_MASK_RADIUS;
    int put_back_levels = SAMPLE_PUT_BACK_LEVELS;
    int put_back_radius = SAMPLE_PUT_BACK_RADIUS;
    int wide_levels = SAMPLE_PUT_BACK_WIDE_LEVELS;  // below 0: no wide test
    int wide_radius = SAMPLE_PUT_BACK_WIDE_RADIUS;
    int stroke_levels = SAMPLE_STROKE_LEVELS;  // below 0: no stroke test
    double stroke_curvature = SAMPLE_STROKE_CURVATURE;
    int stroke_pixels = SAMPLE_STROKE_PIXELS;
    int grow_levels = SAMPLE_GROW_LEVELS;  // below 0: no growing
    double darker_levels = SAMPLE_DARKER_LEVELS;  // below 0: no darkening test
    double darker_noise = SAMPLE_DARKER_NOISE;
    double darker_gradient = SAMPLE_DARKER_GRADIENT;
    int darker_pixels = SAMPLE_DARKER_PIXELS;
    int darker_reach = SAMPLE_DARKER_REACH;  // 0: under the mask only
    int darker_least_side = 0;  // a group must be this long one way or the other
    bool align = true;       // false: the sample is always laid over unmoved
    bool drop_dust = false;  // measured: leaving specks out zeroed written pages
    int widen_radius = SAMPLE_WIDEN_RADIUS;  // the page's marks this near ink count as ink; 0: none
    bool widen_from_specks = false;  // true: also near groups that fit in speck_side
    int speck_side = DUST_SIDE;
    // What an alignment that is not believed leads to: false, the rule alone
    // judges the page; true, the sample is laid over unmoved.
    bool unmoved_when_implausible = false;
    bool fit_levels = true;  // false: the page's grays are compared with the sample's as they are
    double same_scan_levels = SAMPLE_SAME_SCAN_LEVELS;
};

struct SampleAlignment {
    // Sample pixel -> page pixel, in full-size pixel coordinates.
    cv::Matx23d sample_to_page = cv::Matx23d(1, 0, 0, 0, 1, 0);
    cv::Matx23d found = cv::Matx23d(1, 0, 0, 0, 1, 0);  // what the iteration reached, believed or not
    double found_correlation = 0.0;
    double correlation = 0.0;     // of the structures, once aligned (identity: unmoved)
    bool converged = false;       // the iteration reached a result at all
    bool plausible = false;       // within the bounds above; otherwise sample_to_page is the identity
};

// How a page's grays are mapped onto the sample's before the two are compared:
// the page may be scanned or shown lighter, darker or with another gamma.
struct LevelFit {
    cv::Mat table;          // 1 x 256 CV_8UC1, page level -> sample level; empty: none fitted, compared as is
    double paper_shift = 0.0;  // sample's paper level less the page's
    int knots = 0;          // levels fitted: paper, and print and its edges' middle where there is print
};

// Fits the mapping from the smoothed page's grays to the aligned smoothed
// sample's: paper where neither is marked (`under` 0), print inside the
// sample's strokes, and the middle of their edges, each a median over the
// same pixels of both; piecewise linear between them. Not fitted when too few
// pixels tell or the change is beyond a scan's (a gain outside 0.7-1.4 or a
// shift of more than 40 levels).
// Knots all within same_scan_levels of the sample's: the same scan, not mapped.
LevelFit fit_levels(const cv::Mat& page, const cv::Mat& sample, const cv::Mat& under,
                    double same_scan_levels = SAMPLE_SAME_SCAN_LEVELS);

// What the decision with a sample saw on one page.
struct SampleMeasure {
    PageMeasure page;   // the rule's numbers for the marks that remain
    SampleAlignment alignment;
    std::int64_t marked_before = 0;  // the page's own marks, before the sample is taken off
    std::int64_t dust_removed = 0;   // marked pixels left out as dust
    // A group of SAMPLE_DARKER_PIXELS or more darker than the aligned sample in
    // a way no misalignment explains lies under the mask: not blank. False when
    // the darkening test did not run.
    bool darker_stroke = false;
    bool sample_used = false;        // false: the alignment was not believed, the rule alone judged
    LevelFit levels;                 // how the page's grays were mapped onto the sample's
};

// A blank page of one question, prepared once for every page to come.
class BlankSample {
public:
    // gray: CV_8UC1, not empty. Throws std::invalid_argument otherwise.
    explicit BlankSample(const cv::Mat& gray, SampleParams params = {});
    // Several blank pages of one question, 1 to SAMPLE_MOST_PAGES gray images of
    // one size: the first is laid over the pages, the others are aligned to it
    // and teach how far blank scans vary around the print. A page that does
    // not align with the first (see aligns()) is left out. Throws
    // std::invalid_argument for none, more than SAMPLE_MOST_PAGES, an image
    // that is not CV_8UC1 or empty, or sizes that differ.
    explicit BlankSample(const std::vector<cv::Mat>& grays, SampleParams params = {});

    // How many blank pages the sample was made of: those given, less any left out.
    int pages() const { return pages_; }

    int width() const { return size_.width; }
    int height() const { return size_.height; }
    // Whether a page of this size can be judged with the sample: the same region.
    bool fits(const cv::Mat& gray) const { return gray.cols == size_.width && gray.rows == size_.height; }

    // Aligns a page of the sample's size; never throws for a page that fits.
    SampleAlignment align(const cv::Mat& page) const;
    // Whether a page is the sample's question as far as the layout goes: it
    // fits and its alignment is believed. A page that does not is judged
    // without the sample. The alignment alone: a few milliseconds.
    bool aligns(const cv::Mat& page) const { return fits(page) && align(page).plausible; }

    // Everything the decision looks at; `ink`, when given, receives the marks that remain. The page must fit (std::invalid_argument otherwise).
    // The darkening test runs only when the rule finds the marks that remain blank: it can change nothing else.
    SampleMeasure measure(const cv::Mat& page, const BlankRule& rule, cv::Mat* ink = nullptr) const;

    // The watch's verdict with this sample.
    bool is_blank(const cv::Mat& page, const BlankRule& rule) const;

    // The sample's own gray image.
    const cv::Mat& gray() const { return gray_; }

private:
    void prepare(const std::vector<cv::Mat>& aligned);

    SampleParams params_;
    int pages_ = 1;
    cv::Size size_;
    cv::Mat gray_;
    cv::Mat mask_;       // the sample's marks widened by the radius, 255 / 0
    cv::Mat smoothed_;   // smoothed gray, while the sample is prepared
    // CV_8UC4: the smoothed gray (the darkest of the pages at each pixel); its
    // minimum within the put-back radius; within the wide radius; the levels
    // the stroke test allows each pixel.
    cv::Mat levels_;
    // CV_16UC3 in 1/64 levels: the darkening test's blurred sample, and how
    // much its gradient changes along a column and along a row.
    cv::Mat darkening_maps_;
    cv::Mat structure_;  // CV_32F, at most SAMPLE_ALIGN_SIDE a side
    cv::Mat coarse_;     // CV_32F, half of structure_
    cv::Size2d structure_scale_;  // structure_ size / full size
};

// The sample's verdict on a page it measured: the rule's on the marks that
// remain, unless ink darker than the print lies on it.
bool is_blank_sample_measure(const SampleMeasure& m, const BlankRule& rule);

// The verdict for one settled page: with the sample when one is set and fits
// the page, otherwise exactly the detector's own.
bool is_blank_page(const cv::Mat& gray, const BlankSample* sample, BlankDetector& detector);

}  // namespace blankwatch
