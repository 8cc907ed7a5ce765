#pragma once

// The blank sample against seeded printed crops, counted per layout.

#include <map>
#include <string>
#include <vector>

#include "monitor/blank_sample.h"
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
};

// Per layout name, plus "all".
std::map<std::string, Tally> run_table(const TableOptions& options);

// One line a layout.
std::string table_text(const std::map<std::string, Tally>& table);

}  // namespace printed_pages
