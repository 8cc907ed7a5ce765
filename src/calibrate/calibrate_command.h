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

struct CalibrateOptions {
    bool help = false;
    std::optional<double> threshold;  // absent: BLANK_THRESHOLD from ./config.json
    std::optional<QString> blank_folder;
    std::optional<QString> marked_folder;
    QStringList images;
};

// The arguments after the program name, in "--name value" form; "--" ends the
// options. Throws UsageError.
CalibrateOptions parse_calibrate_options(const QStringList& arguments);

// The Chinese usage text that --help prints.
std::string calibrate_usage();

// Runs blankwatch-calibrate: 0 when everything was measured, 1 when a file or
// folder could not be used or BLANK_THRESHOLD could not be read, 2 for a bad command line.
int run_calibrate(const QStringList& arguments);

}  // namespace blankwatch
