#pragma once

#include <string>

#include "platform/screen_types.h"
#include "settings/watch_settings.h"
#include "watch/desktop_io.h"
#include "watch/gray_frame.h"
#include "watch/monitor_events.h"
#include "watch/monitor_state.h"
#include "watch/page_verdict.h"

namespace blankwatch {

// While a frame settles it is captured at least this often, so that no frame
// shown for 100 ms or more can come and go between two samples; also the
// shortest pause between checks, whatever CHECK_INTERVAL is.
inline constexpr double SETTLE_SAMPLE_INTERVAL = 0.05;
// How often, at least, the windows over the frame and the point are looked at
// to keep the status line true, besides right before every zero.
inline constexpr double COVER_CHECK_INTERVAL = 0.5;
// Zero clicks disturbed by the user's hand before the status line says so.
inline constexpr int MOVED_CLICKS_SHOWN = 3;

// A frame without scan texture is a placeholder, a preview or a cleared canvas
// unless this marking system shows its scans flat (pure black and white, or
// smoothed by JPEG). The worker takes that as shown once FLAT_EVIDENCE_PAGES
// flat pages with writing on them have each replaced a written page at once
// (within PAGE_SWAP_MOST seconds, the time a page takes to be drawn), on paper
// of one gray level (within FLAT_PAPER_LEVELS), and no page with scan texture
// has settled. Then a flat frame judged blank on that paper is this system's
// blank page. The evidence is gone for the rest of the run once a flat frame
// has shown for LOADING_SHOWN seconds and left before it settled: the system
// shows loading frames, and a slow one would settle.
inline constexpr int FLAT_EVIDENCE_PAGES = 3;
inline constexpr double PAGE_SWAP_MOST = 0.5;
inline constexpr int FLAT_PAPER_LEVELS = 3;
inline constexpr double LOADING_SHOWN = 0.25;

// The worker. Each check captures SCREEN_REGION through `io`. A new frame is
// watched: sampled every SETTLE_SAMPLE_INTERVAL until it has stayed settle_time,
// then judged once, by is_blank_screen with `decision` on a capture of its own.
// A frame is no page, and never zeroed, when it is the page before greyed, when
// it does not align with a blank sample that carries print, or when it is flat
// without the evidence above; the status line says which while it shows (the
// sample's until a page aligns again). A frame judged blank gets its zero once the windows noted at framing and picking
// still lie on top, the region still shows it right before the click, and the
// click reached the point; only then is it counted and sounded. A zeroed frame is
// not zeroed again until the region has shown another one, also across Stop and
// Start. Between checks of a frame already judged it pauses check_interval (at
// least SETTLE_SAMPLE_INTERVAL), until state.monitoring is false. A failure of a
// cycle (including an invalid interval) is thrown to the caller.
void monitor_loop(MonitorState& state, const WatchSettings& settings, DesktopIo& io, PageDecision& decision,
                  MonitorEvents& events);

// Shown when a blank page was found but no zero point has been picked yet.
std::string unset_point_text();

// The status texts: what covers the region or the point (`own_name` names our
// own window, empty for another program's), a noted window gone, a hand that
// kept moving the mouse.
std::string region_covered_text(const std::string& own_name);
std::string point_covered_text(const std::string& own_name);
std::string region_window_gone_text();
std::string point_window_gone_text();
std::string region_window_moved_text();
std::string point_window_moved_text();
std::string mouse_kept_moving_text();
// Why a frame judged blank gets no zero: no scan texture, the page before
// greyed, the blank sample does not fit.
std::string flat_frame_text();
std::string faded_frame_text();
std::string sample_misfit_text();

// Throws std::invalid_argument (Chinese message) unless seconds is finite and >= 0.
void check_pause_seconds(double seconds);

}  // namespace blankwatch
