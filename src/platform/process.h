#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

namespace blankwatch {

// What the process needs from the system it runs on, whatever the desktop:
// its standard streams, files named in UTF-8, the system's requests to end, and
// memory handed back.

// One UTF-8 line on standard output, flushed at once so a pipe sees it immediately.
void print_line(std::string_view utf8);
// One UTF-8 line on the error stream.
void print_error_line(std::string_view utf8);

// Runs action with the error stream pointed at nothing, for a library that
// writes its own English lines there while the user gets the reason in Chinese.
void with_error_stream_muted(const std::function<void()>& action);

// The line break that text files of this platform use ("\n" or "\r\n").
std::string_view native_line_break();

// std::fopen for a file named in UTF-8, whatever the system's own code page
// (Windows opens narrow names in the ANSI code page, which can't spell every
// user's folder). Sets errno on failure, as std::fopen does.
std::FILE* open_file_utf8(const char* utf8_path, const char* mode);

// Makes what was written to the open file `fd` (a C library descriptor, as
// QFileDevice::handle() gives) durable. A disk that turns out full or failing
// only now says so here: 0, or the errno of the failure.
int flush_file_to_disk(int fd);
// The same for a folder's list of files, so that new names and a rename stay;
// 0 where the system keeps nothing of the kind to flush.
int flush_folder_to_disk(const char* utf8_path);

// Calls `request` when the system asks the program to end: SIGTERM, SIGINT or
// SIGHUP (a closed terminal, Ctrl+C) on X11; Ctrl+C, Ctrl+Break or a closed
// console on Windows. It runs on a thread of its own, never inside a signal
// handler, so it may post to the UI thread. A second request while the first is
// still being served ends the process at once. Call once, before any other
// thread is started: on X11 the signals are blocked for every thread made later.
void catch_end_requests(std::function<void()> request);

// Hands memory the program has freed back to the system. An overlay's still
// images are the largest blocks the program ever frees, and the C library may
// otherwise keep them for later use for the whole run.
void return_freed_memory();

}  // namespace blankwatch
