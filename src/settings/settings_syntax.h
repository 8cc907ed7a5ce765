#pragma once

// Chinese descriptions of the faults the JSON library's parser reports. Used
// by the settings reader only; the table is here so a test can hold it
// against the library's own wording.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace blankwatch::settings_syntax {

enum class Cause {
    bad_literal,           // a word that is not true, false or null, or a stray character
    missing_quote,         // the text ends inside a string
    control_character,     // a raw control character inside a string
    bad_escape,            // a backslash followed by a character that has no meaning
    short_unicode_escape,  // \u without four hexadecimal digits
    lone_high_surrogate,   // \ud800..\udbff without a low surrogate after it
    lone_low_surrogate,    // \udc00..\udfff on its own
    bad_number,            // a sign, point or exponent without digits
};

// The start of the library's message for a fault of its lexer, and what it means.
struct LibraryCause {
    std::string_view library_text;
    Cause cause;
};

std::span<const LibraryCause> library_causes();

// What the library reported, with where the token it refused begins.
struct LibraryFault {
    std::size_t token_start = 0;  // first byte of the refused token
    std::size_t read_end = 0;     // bytes the lexer had read; past the text's end at its end
    int id = 0;                   // the library's exception id: 406 is a number overflow
    std::string message;          // the library's message, English, never shown
};

struct ChineseFault {
    std::size_t offset = 0;  // the byte the message points at
    std::string cause;
};

ChineseFault describe(std::string_view text, const LibraryFault& fault);

// "0xE9"
std::string hex_byte(unsigned char byte);

}  // namespace blankwatch::settings_syntax
