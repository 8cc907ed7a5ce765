#include "calibrate/calibrate_settings.h"

#include <utility>
#include <vector>

#include <QDir>
#include <QFileInfo>

#include "platform/process.h"
#include "settings/settings.h"
#include "calibrate/calibrate_command.h"
#include "calibrate/threshold_advice.h"

namespace blankwatch {

namespace {

// Which of the three values came from where, in the user's words.
struct Origins {
    std::string threshold = "默认值";
    std::string window = "默认值";
    std::string limit = "默认值";
};

std::string launcher_settings_place()
{
    const std::string folder = installed_settings_folder();
    return folder.empty() ? folder : folder + native_path_separator() + SETTINGS_FILE_NAME;
}

}  // namespace

std::string settings_places_text()
{
    std::string text;
    for (const std::string& place : settings_places()) {
        const bool relative = QFileInfo(QString::fromStdString(place)).isRelative();
        text += (text.empty() ? "" : "、") + (relative ? std::string(".") + native_path_separator() + place : place);
    }
    return text;
}

namespace {

// Fills in from the first settings file that exists what the options left open.
void read_missing(const CalibrateOptions& options, CalibrateRule& result, Origins& origins)
{
    for (const std::string& place : settings_places()) {
        if (!QFileInfo::exists(QString::fromStdString(place))) {
            continue;
        }
        const std::string shown =
            QDir::toNativeSeparators(QFileInfo(QString::fromStdString(place)).absoluteFilePath()).toStdString();
        try {
            const WatchSettings settings = take_watch_settings(load_settings_file(place), place);
            if (!options.threshold) {
                result.rule.blank_threshold = settings.rule.blank_threshold;
                result.threshold_known = true;
                origins.threshold = shown;
            }
            if (!options.mark_window) {
                result.rule.mark_window = settings.rule.mark_window;
                origins.window = shown;
            }
            if (!options.mark_window_limit) {
                result.rule.mark_window_limit = settings.rule.mark_window_limit;
                origins.limit = shown;
            }
        } catch (const SettingsError& error) {
            result.failure = error.what();
        }
        return;
    }
}

}  // namespace

std::vector<std::string> settings_places()
{
    std::vector<std::string> places{SETTINGS_FILE_NAME};
    const std::string launcher = launcher_settings_place();
    if (!launcher.empty()) {
        places.push_back(launcher);
    }
    return places;
}

std::string rule_text(const BlankRule& rule)
{
    return "BLANK_THRESHOLD " + threshold_text(rule.blank_threshold) + "、MARK_WINDOW " +
           std::to_string(rule.mark_window) + "、MARK_WINDOW_LIMIT " + threshold_text(rule.mark_window_limit);
}

CalibrateRule calibrate_rule(const CalibrateOptions& options)
{
    CalibrateRule result;
    Origins origins;
    result.rule = BlankRule{};
    if (options.threshold) {
        result.rule.blank_threshold = *options.threshold;
        result.threshold_known = true;
        origins.threshold = "--threshold";
    }
    if (options.mark_window) {
        result.rule.mark_window = *options.mark_window;
        origins.window = "--window";
    }
    if (options.mark_window_limit) {
        result.rule.mark_window_limit = *options.mark_window_limit;
        origins.limit = "--window-limit";
    }
    if (!options.threshold || !options.mark_window || !options.mark_window_limit) {
        read_missing(options, result, origins);
    }
    // Each source named once, after the values it gave.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"BLANK_THRESHOLD " + (result.threshold_known ? threshold_text(result.rule.blank_threshold) : std::string("未知")),
         result.threshold_known ? origins.threshold : std::string()},
        {"MARK_WINDOW " + std::to_string(result.rule.mark_window), origins.window},
        {"MARK_WINDOW_LIMIT " + threshold_text(result.rule.mark_window_limit), origins.limit},
    };
    std::string described;
    for (std::size_t i = 0; i < values.size(); ++i) {
        described += (i == 0 ? "" : "、") + values[i].first;
        const bool last_of_source = i + 1 == values.size() || values[i + 1].second != values[i].second;
        if (last_of_source && !values[i].second.empty()) {
            described += "（" + values[i].second + "）";
        }
    }
    result.described = described;
    return result;
}

}  // namespace blankwatch
