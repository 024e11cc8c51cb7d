#pragma once
/// Expected rows of a terminal screen, and the check of a pseudo-terminal session against them.

#include <string>
#include <vector>

#include "support/screen_rows.h"
#include "terminal/pty_session.h"

namespace tally::testing {

/// Checks each listed row: its glyphs, and the colour of every character that is not a blank
/// (how a blank's colour reaches the terminal is the renderer's business).
void expect_shown(const PtySession& session, const std::vector<ExpectedRow>& rows);

}  // namespace tally::testing
