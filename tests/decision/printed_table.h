#pragma once

// The blank sample against seeded printed crops, counted per layout.

#include <map>
#include <string>
#include <vector>

#include "decision/blank_sample.h"
#include "printed_pages.h"

namespace printed_pages {

struct Tally {
    int blank_pages = 0;
    int blank_with_sample = 0;    // blank pages judged blank with the sample
    int blank_plain = 0;          // ... and by the rule alone
    int written_pages = 0;
    int written_with_sample = 0;  // false zeros with the sample
    int written_plain = 0;        // false zeros of the rule alone
    int implausible = 0;          // pages whose alignment was not believed
    // Written pages whose answer the rule misses even on unprinted paper: below
    // what the rule itself can see, whatever the sample does. Not counted above.
    int below_rule = 0;
    int below_rule_with_sample = 0;
    std::vector<std::string> false_zeros;  // what they were
    // Answers touching dense print or a vertical line, kept apart from the
    // rest: there ink lighter than the print can run along it.
    int touching_pages = 0;
    int touching_with_sample = 0;
    // Of those, the answers wholly over dense print.
    int over_pages = 0;
    int over_with_sample = 0;
    std::vector<std::string> hidden;  // the touching answers zeroed
};

struct TableOptions {
    blankwatch::SampleParams params;
    blankwatch::BlankRule rule{0.97, 12, 0.18};
    int sessions = 2;          // per layout
    int blank_pages = 12;      // per session
    int written_pages = 0;     // per session; 0: every sparse answer once
    bool dust = false;
    std::uint32_t seed = 1;
    int layout_only = -1;  // a Layout's number: that layout alone
    int sample_pages = 1;  // blank pages the sample is made of
    Look look;             // how the session's sheets are printed and scanned
    ScanChange change;     // between the sample's scan and the pages'
    bool tiny = false;     // dots and dashes among the answers too
    bool small = false;    // regions of 640 x 400 and 800 x 320 only, for a quicker table
    int first_answer = 0;  // where in the answers the written pages begin
};

// Per layout name, plus "all".
std::map<std::string, Tally> run_table(const TableOptions& options);

// One setting along the axes of print and scan.
struct Setting {
    std::string name;
    Look look;
    ScanChange change;
    bool dust = false;
    // Chosen on: the parameters were chosen looking at this setting's figures.
    // The others are held out, and so are the seeds from HELD_OUT_SEED on.
    bool chosen_on = false;
};
inline constexpr std::uint32_t HELD_OUT_SEED = 50;

// Every setting the tables are run over, the unchanged scan first.
std::vector<Setting> scan_settings();

// The table of one setting: `base` with the setting's look, change and dust,
// each setting's written pages further along the answers than the last's.
// Settings run on up to `threads` threads at once.
std::vector<std::map<std::string, Tally>> run_settings(const TableOptions& base, const std::vector<Setting>& settings,
                                                       int threads);

void add(Tally& to, const Tally& from);

// One line a layout.
std::string table_text(const std::map<std::string, Tally>& table);

}  // namespace printed_pages
