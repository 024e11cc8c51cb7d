#pragma once
/// Turns the screen model into the bytes a terminal needs to show it: only the cells that
/// changed, with cursor moves and colour changes only where they are needed. Pure code: the
/// caller writes the bytes.
///
/// The model's 80 x 25 screen takes the top-left 80 x 25 cells of the terminal, addressed
/// absolutely, so a larger terminal works unchanged. Every cell is sent as the UTF-8 encoding of
/// its code page 437 glyph, so no byte of a text ever reaches the terminal as a control.
///
/// Sequences sent (ESC is 0x1B, CSI is ESC [):
///   CSI ? 25 l, CSI ? 25 h    hide the cursor while it is moved about, show it again at the end
///   CSI r ; c H, CSI r H      cursor to row r, column c (1-based; the column is left out for 1)
///   CSI n C, CSI C            cursor n columns (1) right
///   BS, CSI n D               cursor 1 column, n columns left
///   CR, CSI n A, CSI n B      cursor to column 1, n rows up, n rows down
///   VT                        (between cells drawn, from column 1) cursor to the next row's
///                             column 1; CR VT from another column
///   ESC 7, ESC 8              save the cursor's place (and pen), go back to it
///   CSI @, CSI P              insert a blank cell at the cursor, delete the cell at the cursor
///                             (the rest of the row moves right, left by one)
///   CSI K                     (wider terminals only) erase from column 81 to the end of the row
///   CSI Pm m                  colours: 0 reset; 30-37 and 90-97 foreground; 40-47 background;
///                             5 blink on, 25 blink off
///   CSI 1 ; 24 r, CSI r       scroll region rows 1 to 24 (and back to the whole screen), with
///   LF                        line feeds at row 24 to scroll the model's rows 1 to 24 up
///   CSI H CSI 2 J             (full repaint only) home and clear the whole terminal
///   CSI 3 SP q, CSI 1 SP q    blinking underline cursor (overwrite), blinking block (insert)
///   BEL                       one for each bell sounded since the last update
///
/// Colour numbers of the PC palette map to the ANSI colours as 0 black, 1 blue, 2 green, 3 cyan,
/// 4 red, 5 magenta, 6 brown (ANSI yellow), 7 light grey (ANSI white), and 8 to 15 to the bright
/// forms of the same; attribute bit 7 is blinking.
///
/// A cell is drawn only where the terminal does not already look as the model: for a blank (a
/// cell showing U+0020) only its background and blinking count, as a terminal shows nothing of
/// its foreground. (Terminals that draw the cursor in the colour of the cell under it, such as
/// the Linux console, may show the cursor over such a blank in the other foreground.)
///
/// After the bytes of one update the terminal's pen is `now.attribute`, its cursor stands at the
/// model's cursor (a cursor waiting at column 80 shows in the last column) with the model's shape,
/// and it is visible; on a terminal wider than 80 columns every row drawn goes on beyond column 80
/// in blanks of its last cell's background, not blinking. The next update starts from there. The
/// cursor is hidden while an update longer than 48 bytes moves it to other rows or places it
/// absolutely; a shorter update reaches the terminal in one piece and is shown at once.

#include <string>

#include "shared/screen.h"

namespace tally {

struct RenderOptions {
  /// The terminal understands the cursor shape sequence (the Linux console does not).
  bool cursor_shapes = true;
  /// The terminal's width in columns, 0 when not known. Rows are shifted by inserting and
  /// deleting characters only where the width is known to be the model's 80 columns or more.
  int terminal_columns = 0;
  /// The terminal's height in rows, 0 when not known. The cursor goes down to the start of a row
  /// by line tabulation (VT) only where the terminal is known to have every row drawn, as on its
  /// last row one would scroll it.
  int terminal_rows = 0;
  /// The rows of the terminal that are drawn: 25, or 24 on a terminal of 24 rows, which shows
  /// a view of the model (screen_view) and never gets its 25th row.
  int rows = kScreenRows;
};

/// The first model row a terminal of `terminal_rows` rows shows: 0 where all 25 fit; on a
/// terminal of 24 rows 0, or 1 while the cursor or any text is on the model's last row.
int view_top(const Screen& model, int terminal_rows);

/// The model as a terminal showing it from row `top` sees it: row `top` on top, the rows that
/// do not fit blank, the cursor moved up with them.
Screen screen_view(const Screen& model, int top);

/// The bytes that bring a terminal showing `shown` (cells, cursor, cursor shape, and its pen at
/// `shown.attribute`) up to `now`, including `bells` bells. Empty when nothing differs.
std::string render_screen(const Screen& shown, const Screen& now, const RenderOptions& options = {},
                          int bells = 0);

/// The bytes that show `now` on a terminal in an unknown state: colours reset, the whole terminal
/// cleared, then every cell of the model drawn.
std::string render_full_screen(const Screen& now, const RenderOptions& options = {}, int bells = 0);

}  // namespace tally
