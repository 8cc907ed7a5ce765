#pragma once

#include <cstdio>
#include <functional>
#include <string>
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

// Also writes every line printed from now on, stamped with the local time, to
// the file at utf8_path (relative to the working folder at the time of the
// call), for a program that has no console to show them: on Windows the window
// program, whose messages a teacher may be asked to send for support. A file
// beyond 1 MB is begun anew. X11: nothing; the desktop keeps what a started
// program prints.
void keep_log_file(const char* utf8_path);

// The working folder in full, with the system's separators, in UTF-8; empty
// when the system can't tell it. The program reads config.json here.
std::string working_folder();

// The separator between a path's folders: '/' or '\\'.
char native_path_separator();

// The settings folder that the installed program is started in (on X11 by the
// menu's launcher, $XDG_CONFIG_HOME/blankwatch or ~/.config/blankwatch; on
// Windows by the Start menu's shortcut, %APPDATA%\blankwatch), in full with the
// system's separators; empty when the environment doesn't say.
std::string installed_settings_folder();

// How installed_settings_folder is written for a user of this system, without
// this user's own names: "~/.config/blankwatch", "%APPDATA%\blankwatch".
std::string installed_settings_folder_spelt();

// What starts the installed program in that folder, as the user sees it:
// "菜单中的“试卷空白监控系统”", "开始菜单中的“试卷空白监控系统”".
std::string installed_start_name();

// Says where config.json belongs on this system and who starts the program
// there, for the message about a missing file.
std::string settings_place_advice();

// Calls `request` when the system asks the program to end: SIGTERM, SIGINT or
// SIGHUP (a closed terminal, Ctrl+C) on X11; the end of the session (logging
// off, shutting down) on Windows, where the program is a window program
// without a console: a closed window is the toolkit's to report. It runs on a
// thread of its own, never inside a signal handler, so it may post to the UI
// thread. On X11 a second request while the first is still being served ends
// the process at once; on Windows the session waits, at most 10 s, until the
// process has ended. Call once, before any other thread is started: on X11 the
// signals are blocked for every thread made later.
void catch_end_requests(std::function<void()> request);

// Hands memory the program has freed back to the system. An overlay's still
// images are the largest blocks the program ever frees, and the C library may
// otherwise keep them for later use for the whole run.
void return_freed_memory();

}  // namespace blankwatch
