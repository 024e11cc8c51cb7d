#pragma once
/// A terminal screen in memory: bytes a program wrote to its terminal, interpreted by libvterm,
/// read back cell by cell with the PC colour numbers the program meant.

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace tally::testing {

/// One cell as the terminal shows it. Colours are PC colour numbers (0-15), mapped back from
/// the ANSI colour the terminal received; -1 is the terminal's default colour.
struct ShownCell {
  std::string glyph;  // UTF-8; a cell never written is " "
  int foreground = -1;
  int background = -1;
  bool blink = false;
  bool decorated = false;  // bold, underline, italic, reverse video, struck out or another font
};

struct CursorPosition {
  int row = 0;
  int column = 0;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

class VtermScreen {
 public:
  VtermScreen(int rows, int columns);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);
  /// The terminal's window changes size; libvterm keeps what fits.
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  /// The glyphs of `row` (0-based) in UTF-8, trailing blanks dropped unless asked to keep them.
  std::string row_text(int row, bool keep_trailing_blanks = false) const;
  /// Every row's text, each followed by "\n".
  std::string text(bool keep_trailing_blanks = false) const;
  ShownCell cell(int row, int column) const;
  CursorPosition cursor() const;

  bool cursor_visible() const { return cursor_visible_; }
  /// 1 block, 2 underline, 3 bar (libvterm's numbers); the terminal starts with a block.
  int cursor_shape() const { return cursor_shape_; }
  bool cursor_blinking() const { return cursor_blink_; }
  bool alternate_screen_used() const { return alternate_screen_used_; }
  int bells() const { return bells_; }
  /// Rows pushed off the top of the whole terminal.
  int rows_scrolled_off() const { return scrolled_off_; }
  /// True when the pen has the default colours and no blinking: the colours were reset.
  bool pen_is_default() const;

 private:
  static int on_settermprop(int prop, void* value, void* user);
  static int on_bell(void* user);
  static int on_pushline(int columns, const void* cells, void* user);

  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  bool cursor_blink_ = true;
  bool alternate_screen_used_ = false;
  int bells_ = 0;
  int scrolled_off_ = 0;
};

/// Whether a terminal that has received `bytes` wraps at the right margin (DECAWM), found by
/// showing the same bytes to a second terminal and writing past the margin there.
bool autowrap_after(std::string_view bytes, int rows, int columns);

}  // namespace tally::testing
