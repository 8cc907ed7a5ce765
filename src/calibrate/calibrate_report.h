#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "calibrate/calibrate_settings.h"
#include "decision/banded_rule.h"
#include "decision/blank_sample.h"

namespace blankwatch {

struct MeasuredPage {
    QString path;
    PageMeasure measure;
};

// Measures each file, `threads` files at once; a file that can't be read is
// reported on the error stream (in the order of paths), counted in failures and
// left out. The pages come in the order of paths.
std::vector<MeasuredPage> measure_pages(const QStringList& paths, int mark_window, int& failures, int threads);

// Path, marked pixels, total pixels, ratio, most marked window's share, mean
// gray and the verdict under the rule ("空白" or "非空白"), separated by tabs.
std::string page_line(const MeasuredPage& page, const BlankRule& rule);

// Column headings for page_line.
std::string page_heading();

// A blank sample read from a page file.
struct PageSample {
    BlankSample sample;
};

// Reads the sample; reports a file that can't be read on the error stream.
std::optional<PageSample> load_sample(const QString& path);

// Column headings for sample_line.
std::string sample_heading();

// A line of output for one image: its numbers, or why it can't be read.
struct PageLine {
    std::string text;
    bool failed = false;  // text is the reason, for the error stream
};

// Each image judged as the watch judges it with the sample, `threads` images
// at once: the numbers after the sample is taken off, whether it could be laid
// over the page, and the watch's verdict. The lines come in the order of paths.
std::vector<PageLine> sample_lines(const QStringList& paths, const PageSample& sample, const BlankRule& rule,
                                   int threads);

// The ranges of both sets, the advised BLANK_THRESHOLD and MARK_WINDOW_LIMIT,
// and what the current settings would do, when they are known.
void print_advice(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked,
                  const CalibrateRule& current);

// The rule the page lines of two sets are judged by: the current settings, or
// the advice when no BLANK_THRESHOLD is known.
BlankRule judging_rule(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked,
                       const CalibrateRule& current);

}  // namespace blankwatch
