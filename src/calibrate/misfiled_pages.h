#pragma once

#include <optional>
#include <string>
#include <vector>

#include "calibrate/calibrate_report.h"

namespace blankwatch {

// The rule the program ships with (config.example.json), at the MARK_WINDOW the
// pages were measured with.
BlankRule shipped_rule(int mark_window);

// Pages in the folder of one kind that the shipped rule judges the other way.
struct MisfiledPages {
    std::vector<MeasuredPage> blank_in_marked;  // judged blank, among the written pages
    std::vector<MeasuredPage> marked_in_blank;  // judged not blank, among the blank pages
    std::vector<MeasuredPage> marked_kept;      // the written pages the advice is made from
};

MisfiledPages find_misfiled(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked,
                            int mark_window);

// Whether the advice is made without the blank-looking written files: only when
// with them no advice at all can be made, as a blank page among the written ones
// does. A faint answer the shipped rule misjudges stays in wherever it can, so
// that the advice never gives it a zero.
bool leave_out_of_advice(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked,
                         const MisfiledPages& found, int mark_window);

// The lines that name them, empty when there are none. A written-looking file
// among the blank ones is named for the teacher to check and stays in: blank pages
// with printed lines or boxes, which the shipped rule never judges blank, are what
// the advice is for.
std::vector<std::string> misfiled_lines(const MisfiledPages& found, int mark_window, bool left_out);
// After the advice, when the files were left out of it: named again, and which of
// them the advised values would judge blank.
std::vector<std::string> left_out_lines(const MisfiledPages& found, const std::optional<BlankRule>& advised);

}  // namespace blankwatch
