#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/screen_types.h"
#include "settings/watch_settings.h"

namespace blankwatch {

// Members keep the order they were read in. Integers beyond 64 bits are held
// as big integers (see make_big_integer), never as doubles; one beyond a
// double's range (about 309 digits) is refused when read, as 1e400 is.
using SettingsJson = nlohmann::ordered_json;

// A settings failure; the message is Chinese, names the file and the cause.
class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* SETTINGS_FILE_NAME = "config.json";

// An integer too long for 64 bits, kept digit for digit. It is stored as a
// binary value with this subtype holding the decimal text ("-" and digits):
// JSON text never produces binary values, so nothing else can look like one.
inline constexpr std::uint64_t BIG_INTEGER_SUBTYPE = 0x6269;
SettingsJson make_big_integer(std::string_view decimal_digits);
bool is_big_integer(const SettingsJson& value);
// The decimal text of a big integer; empty for any other value.
std::string big_integer_digits(const SettingsJson& value);

// The bytes of a settings file as a JSON value: rejects a byte-order mark,
// invalid UTF-8 and invalid JSON (with line and column, in Chinese: the
// library's English never reaches the message). Does not check the
// shape. A key that one object holds twice is refused, naming both places.
// Messages name the file as file_name.
SettingsJson parse_settings_text(std::string_view bytes, std::string_view file_name = SETTINGS_FILE_NAME);

// A text from the settings file as a message quotes it: in double quotes, with
// control characters (and those that reorder or break a line) written as escapes
// such as \n or \u0000, so that none can cut, split or hide the message, and
// cut after max_characters with the whole length said. `text` is UTF-8.
std::string shown_text(std::string_view text, std::size_t max_characters = 40);

// Reads ./config.json whole and parses it. Throws SettingsError; its messages
// name the file by settings_file_in_full, and a missing file's says where the
// file belongs.
SettingsJson load_settings();

// ./config.json in full, with the system's separators: how messages name it.
std::string settings_file_in_full();

// Reads and parses the settings file at path, in the same way as
// load_settings, with messages that name path. Throws SettingsError.
SettingsJson load_settings_file(const std::string& path);

// Takes the run-wide values from what load_settings returned, in the order
// BLANK_THRESHOLD, ZERO_SCORE_POSITION, CHECK_INTERVAL, SETTLE_TIME,
// MARK_WINDOW, MARK_WINDOW_LIMIT, PAUSE_HOTKEY. Throws SettingsError, naming file_name, when
// it is not an object, a required key is missing, or a value has the wrong
// type or lies outside its range.
WatchSettings take_watch_settings(const SettingsJson& settings, std::string_view file_name = SETTINGS_FILE_NAME);

// The file layout of a rewrite: 4-space indents, numbers from their values,
// no line break after the final brace.
std::string format_settings(const SettingsJson& settings, std::string_view line_break);

// Re-reads ./config.json, puts the point into "ZERO_SCORE_POSITION" (in place,
// or appended last) and replaces the file atomically. Throws SettingsError;
// on any failure the file on disk is left as it was.
void save_zero_score_position(const ScreenPoint& point);

}  // namespace blankwatch
