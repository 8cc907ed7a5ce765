#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <QString>
#include <QStringList>

namespace blankwatch {

// A command line that can't be run; the message is Chinese.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// Each value left out is taken from the settings (see calibrate_settings.h).
struct CalibrateOptions {
    bool help = false;
    std::optional<double> threshold;          // BLANK_THRESHOLD
    std::optional<int> mark_window;           // MARK_WINDOW
    std::optional<double> mark_window_limit;  // MARK_WINDOW_LIMIT
    std::optional<QString> blank_folder;
    std::optional<QString> marked_folder;
    std::optional<QString> sample;  // a blank page of the question, as the watch's blank sample
    std::optional<int> threads;     // pages measured at once
    QStringList images;
};

// The arguments after the program name, in "--name value" form; "--" ends the
// options. Throws UsageError.
CalibrateOptions parse_calibrate_options(const QStringList& arguments);

// The Chinese usage text that --help prints.
std::string calibrate_usage();

// Runs blankwatch-calibrate: 0 when everything was measured, 1 when a file or
// folder could not be used, the settings file could not be read or (for single
// images) no BLANK_THRESHOLD is known, 2 for a bad command line.
int run_calibrate(const QStringList& arguments);

}  // namespace blankwatch
