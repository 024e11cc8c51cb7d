#pragma once
/// tallymon --preview: a file of display codes shown the way the board shows it to a caller.
/// Where the console is drawn (a terminal of at least 80 x 24, or the Windows console) it is
/// shown on the console as the board's screen: colours, %CL clearing it, %PA waiting with a
/// one-line prompt (kPausePrompt) until a key; Esc or q ends the preview, Ctrl-C is the break
/// end, any other key goes on. Anywhere else (output to a file or pipe, a dumb or too small
/// terminal) its text is written to standard output (preview_text.h), without reading keys.

#include <string>
#include <vector>

#include "shared/command_line.h"
#include "shared/console.h"
#include "shared/display_codes.h"
#include "shared/file_channels.h"
#include "shared/key_sources.h"

namespace tally {

inline constexpr std::string_view kPausePrompt =
    "Pause - any key goes on, Esc or q ends the preview";

/// The bytes of the file `request` names: FILE, or else the bulletin named by line 3 of
/// tallymon.cfg (".ans", or ".asc" with --plain), read through channel 1 up to its end (a byte
/// 0x1A ends it). A bulletin that is not there is told with its line of tallymon.cfg and the
/// advice to run tallymon first (error 53); the file layer's errors otherwise (75 for what is
/// not a regular file).
std::string read_preview_file(ChannelTable& files, const PreviewRequest& request);

/// Shows `steps` on the console, presenting at each pause and at the end. At a pause the prompt
/// stands on the cursor's row (the next row when the cursor is inside a line); after the key the
/// cells under it and the cursor are as before. No keys (null, or an input that ended) end the
/// preview at its first pause. Returns at the end of the steps or at Esc or q.
void show_preview(Console& console, KeySource* keys, const std::vector<DisplayStep>& steps);

class Platform;

/// The whole preview as main runs it through run_main on `platform`; returns the exit status.
int preview_main(Platform& platform, const PreviewRequest& request);

}  // namespace tally
