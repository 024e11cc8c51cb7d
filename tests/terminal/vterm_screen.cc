/*
 * Runs terminal output through libvterm and turns the resulting state into glyphs, PC colour
 * numbers and cursor facts that tests can compare. Cells, the cursor position and the pen are
 * asked of libvterm at the moment of reading. Cursor visibility, shape and blinking, bells,
 * scrolled rows and use of the alternate screen arrive through callbacks while bytes are fed, and
 * are kept in members.
 */
#include "terminal/vterm_screen.h"

#include <vterm.h>

#include <array>
#include <cstdint>
#include <string>

namespace tally::testing {
namespace {

// ANSI colour index -> PC colour number (ANSI counts red-green-blue, the PC blue-green-red).
constexpr std::array<int, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The default test comes first because libvterm marks a default colour with a flag on top of its
// indexed or RGB form. Index 4 gives kPcColour[4] = 1, and its bright form, index 12, gives 8 + 1
// = 9.
int pc_colour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;  // an RGB colour: never sent by the programs
  const int index = colour.indexed.idx;
  if (index < 8) return kPcColour[static_cast<std::size_t>(index)];
  if (index < 16) return 8 + kPcColour[static_cast<std::size_t>(index - 8)];
  // Palette entries from 16 up have no PC number and share the RGB result.
  return -2;
}

// Appends the UTF-8 form of the character libvterm holds in a cell.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // For example 0x2502 becomes E2 94 82: its top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

VtermScreen::VtermScreen(int rows, int columns)
    : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  // The screen and state belong to vt_, so the destructor frees only that.
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  // Static because libvterm keeps the pointer to this table, not a copy; the object itself comes
  // back as `user`.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    // The lambdas adapt libvterm's types to the plain int and void pointers of the private
    // handlers.
    c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      return on_settermprop(prop, value, user);
    };
    c.bell = on_bell;
    c.sb_pushline = [](int columns, const VTermScreenCell* cells, void* user) {
      return on_pushline(columns, cells, user);
    };
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Without this libvterm does not switch to the alternate screen, and alternate_screen_used_
  // would stay false.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

void VtermScreen::resize(int rows, int columns) {
  // row_text() and text() loop over these, so they must change together with libvterm's size.
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

int VtermScreen::on_settermprop(int prop, void* value, void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  const auto* v = static_cast<const VTermValue*>(value);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursor_visible_ = v->boolean != 0;
      break;
    case VTERM_PROP_CURSORSHAPE:
      self->cursor_shape_ = v->number;
      break;
    case VTERM_PROP_CURSORBLINK:
      self->cursor_blink_ = v->boolean != 0;
      break;
    case VTERM_PROP_ALTSCREEN:
      // Set once and not cleared on return to the main screen: it records that the switch
      // happened.
      if (v->boolean != 0) self->alternate_screen_used_ = true;
      break;
    default:
      break;
  }
  // A nonzero result tells libvterm the property was accepted, so it stores the new value.
  return 1;
}

int VtermScreen::on_bell(void* user) {
  ++static_cast<VtermScreen*>(user)->bells_;
  return 1;
}

int VtermScreen::on_pushline(int, const void*, void* user) {
  ++static_cast<VtermScreen*>(user)->scrolled_off_;
  return 1;
}

void VtermScreen::feed(std::string_view bytes) {
  // A sequence may be split between two calls, as libvterm keeps its parser state.
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

ShownCell VtermScreen::cell(int row, int column) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
  ShownCell shown;
  if (c.chars[0] == 0) {
    shown.glyph = " ";
  } else {
    // Combining marks follow the base character; a full array has no closing zero, hence the
    // bound.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
      append_utf8(shown.glyph, c.chars[i]);
    }
  }
  shown.foreground = pc_colour(c.fg, true);
  shown.background = pc_colour(c.bg, false);
  shown.blink = c.attrs.blink != 0;
  shown.decorated = c.attrs.bold != 0 || c.attrs.underline != 0 || c.attrs.italic != 0 ||
                    c.attrs.reverse != 0 || c.attrs.strike != 0 || c.attrs.font != 0;
  return shown;
}

std::string VtermScreen::row_text(int row, bool keep_trailing_blanks) const {
  std::string text;
  std::size_t kept = 0;
  for (int column = 0; column < columns_; ++column) {
    const std::string glyph = cell(row, column).glyph;
    text += glyph;
    // Counts bytes, not columns, as a glyph may take several; blanks between glyphs survive, and a
    // blank row gives "".
    if (glyph != " " || keep_trailing_blanks) kept = text.size();
  }
  text.resize(kept);
  return text;
}

std::string VtermScreen::text(bool keep_trailing_blanks) const {
  std::string all;
  for (int row = 0; row < rows_; ++row) all += row_text(row, keep_trailing_blanks) + "\n";
  return all;
}

CursorPosition VtermScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return {pos.row, pos.col};
}

// Reads the attributes the next character would get, whatever the cells already show.
bool VtermScreen::pen_is_default() const {
  VTermValue fg{};
  VTermValue bg{};
  VTermValue blink{};
  vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &bg);
  vterm_state_get_penattr(state_, VTERM_ATTR_BLINK, &blink);
  return VTERM_COLOR_IS_DEFAULT_FG(&fg.color) && VTERM_COLOR_IS_DEFAULT_BG(&bg.color) &&
         blink.boolean == 0;
}

bool autowrap_after(std::string_view bytes, int rows, int columns) {
  VtermScreen probe(rows, columns);
  probe.feed(bytes);
  // Two letters from the last column of the top row: with wrap on, the second lands on row 2.
  probe.feed("\x1b[1;" + std::to_string(columns) + "HAB");
  // With wrap off, "B" overwrites "A" in the last column and does not reach this cell.
  return probe.cell(1, 0).glyph == "B";
}

}  // namespace tally::testing
