#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "calibrate/calibrate_settings.h"
#include "monitor/blank_detector.h"
#include "monitor/blank_sample.h"

namespace blankwatch {

struct MeasuredPage {
    QString path;
    PageMeasure measure;
};

// Measures each file; a file that can't be read is reported on the error
// stream, counted in failures and left out.
std::vector<MeasuredPage> measure_pages(const QStringList& paths, int mark_window, int& failures);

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

// One image judged as the watch judges it with the sample: the numbers after
// the sample is taken off, whether it could be laid over the page, and the
// watch's verdict. A file that can't be read is reported, counted in failures
// and gives no line.
std::optional<std::string> sample_line(const QString& path, const PageSample& sample, const BlankRule& rule,
                                       int& failures);

// The ranges of both sets, the advised BLANK_THRESHOLD and MARK_WINDOW_LIMIT,
// and what the current settings would do, when they are known.
void print_advice(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked,
                  const CalibrateRule& current);

// The rule the page lines of two sets are judged by: the current settings, or
// the advice when no BLANK_THRESHOLD is known.
BlankRule judging_rule(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked,
                       const CalibrateRule& current);

}  // namespace blankwatch
