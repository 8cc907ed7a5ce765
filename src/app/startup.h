#pragma once

namespace blankwatch {

// The whole run: settings, region framing, control window, event loop.
// Returns the process exit status.
int run_blankwatch(int argc, char** argv);

}  // namespace blankwatch
