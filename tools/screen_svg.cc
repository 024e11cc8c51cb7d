// Draws the console model's screen as an SVG picture, for the README: each cell's glyph in its
// foreground colour on its background, 9 x 16 pixels a cell, the sixteen PC text colours, a code
// page 437 font with a monospace font behind it. The screens are the programs' own, made by
// their own code in the board's directory:
//
//   screen_svg bulletin <board> <out.svg>   tallymon's run there, then its display-code
//                                           bulletin as a caller sees it up to its first pause
//   screen_svg tallyset <board> <out.svg>   tallyset's first screen, its five answers typed
//
// The run takes a fixed day, so that the ages in the bulletin, and with them the picture, stay
// the same from year to year; nothing else of the time or of the place goes into a picture.

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "shared/console.h"
#include "shared/cp437.h"
#include "shared/display_codes.h"
#include "shared/files.h"
#include "shared/program.h"
#include "shared/runtime_errors.h"
#include "tallymon/run.h"
#include "tallyset/dialog.h"

namespace {

using namespace tally;

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kBaseline = 12;
// A monospace font at 15 pixels advances about 9 pixels a glyph, a cell's width.
constexpr int kFontSize = 15;
constexpr std::string_view kRunDay = "07-15-1994";
constexpr std::string_view kFontStack =
    "'Perfect DOS VGA 437', 'Less Perfect DOS VGA', 'DejaVu Sans Mono', "
    "'Liberation Mono', 'Consolas', monospace";
// The sixteen text colours of the PC's screen, by colour number.
constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
// The answers typed at tallyset's first screen (the last without its Enter).
constexpr std::string_view kAnswers =
    "Harbour Lights BBS\r/home/sysop/bbs/data\r/home/sysop/bbs/text/average\rn\ry";

bool is_blank(std::uint8_t ch) {
  return ch == ' ' || ch == 0;
}

void append_escaped(std::string& out, std::uint8_t ch) {
  switch (ch) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out += cp437_glyph_utf8(ch);
  }
}

// The backgrounds as one rectangle per run of cells of one colour (black is the page's own),
// then the glyphs as one text per run of one foreground without blanks at its ends.
std::string svg_of(const Screen& screen, std::string_view title) {
  const int width = kScreenColumns * kCellWidth;
  const int height = kScreenRows * kCellHeight;
  std::ostringstream out;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << "\" role=\"img\">\n"
      << "<title>" << title << "</title>\n"
      << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"" << kPalette[0]
      << "\"/>\n<g shape-rendering=\"crispEdges\">\n";
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns;) {
      const int background = background_of(cell_at(screen, row, column).attribute);
      int end = column + 1;
      while (end < kScreenColumns &&
             background_of(cell_at(screen, row, end).attribute) == background)
        ++end;
      if (background != 0) {
        out << "<rect x=\"" << column * kCellWidth << "\" y=\"" << row * kCellHeight
            << "\" width=\"" << (end - column) * kCellWidth << "\" height=\"" << kCellHeight
            << "\" fill=\"" << kPalette[static_cast<std::size_t>(background)] << "\"/>\n";
      }
      column = end;
    }
  }
  out << "</g>\n<g font-family=\"" << kFontStack << "\" font-size=\"" << kFontSize
      << "px\" xml:space=\"preserve\">\n";
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns;) {
      if (is_blank(cell_at(screen, row, column).ch)) {
        ++column;
        continue;
      }
      const int foreground = foreground_of(cell_at(screen, row, column).attribute);
      int end = column + 1;
      int last_glyph = column;
      while (end < kScreenColumns) {
        const Cell& cell = cell_at(screen, row, end);
        if (!is_blank(cell.ch)) {
          if (foreground_of(cell.attribute) != foreground) break;
          last_glyph = end;
        }
        ++end;
      }
      // Every glyph at its own cell's place, so that a font whose glyphs are wider or narrower
      // than a cell still keeps the columns.
      std::string text;
      std::string places;
      for (int at = column; at <= last_glyph; ++at) {
        append_escaped(text, cell_at(screen, row, at).ch);
        if (at > column) places += ' ';
        places += std::to_string(at * kCellWidth);
      }
      out << "<text x=\"" << places << "\" y=\"" << row * kCellHeight + kBaseline << "\" fill=\""
          << kPalette[static_cast<std::size_t>(foreground)] << "\">" << text << "</text>\n";
      column = last_glyph + 1;
    }
  }
  out << "</g>\n</svg>\n";
  return out.str();
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// tallymon's run in the board's directory, then its display-code bulletin shown up to the first
// pause as the board shows it.
Screen bulletin_screen() {
  const std::unique_ptr<Files> files = native_files();
  Program program("TALLYMON", *files);
  run_tallymon(program.console, program.files, std::string(kRunDay));
  close_all_channels(program.files);
  std::string base;
  {
    std::istringstream config(read_whole("tallymon.cfg"));
    std::string line;
    for (int number = 1; number <= 3 && std::getline(config, line); ++number) base = line;
    if (!base.empty() && base.back() == '\r') base.pop_back();
  }
  Console console;
  for (const DisplayStep& step : display_steps(read_whole(base + ".ans"))) {
    if (step.kind == DisplayStep::Kind::pause) break;
    show_display_step(console, step);
  }
  return console.screen;
}

// Types the answers; at the first key asked for after them keeps the screen and ends the input.
class AnswersThenStop : public KeySource {
 public:
  AnswersThenStop(const Console& console, std::optional<Screen>& kept)
      : console_(console), kept_(kept) {
    for (const char ch : kAnswers) keys_.push_back(byte_key(static_cast<unsigned char>(ch)));
  }
  std::optional<Key> next_key() override {
    if (keys_.empty()) {
      if (!kept_) kept_ = console_.screen;
      return std::nullopt;
    }
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void discard_pending() override {}

 private:
  const Console& console_;
  std::optional<Screen>& kept_;
  std::deque<Key> keys_;
};

Screen tallyset_screen() {
  const std::unique_ptr<Files> files = native_files();
  Program program("TALLYSET", *files);
  std::optional<Screen> kept;
  AnswersThenStop keys(program.console, kept);
  try {
    run_tallyset(program.console, program.files, keys);
  } catch (const RuntimeError&) {
    // The input's end, as planned: the screen is kept.
  }
  close_all_channels(program.files, CloseMode::discard);
  if (!kept) throw std::runtime_error("tallyset asked for no key after its first screen");
  return *kept;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 ||
      (std::string_view(argv[1]) != "bulletin" && std::string_view(argv[1]) != "tallyset")) {
    std::cerr << "usage: screen_svg bulletin|tallyset <board directory> <out.svg>\n";
    return 2;
  }
  const std::string what = argv[1];
  const std::filesystem::path out = std::filesystem::absolute(argv[3]);
  try {
    std::filesystem::current_path(argv[2]);
    const std::string svg =
        what == "bulletin"
            ? svg_of(bulletin_screen(),
                     "The display-code bulletin of the demo board as a caller sees it")
            : svg_of(tallyset_screen(), "The first screen of tallyset with its five answers");
    std::ofstream file(out, std::ios::binary);
    file << svg;
    if (!file.flush()) throw std::runtime_error("cannot write " + out.string());
  } catch (const std::exception& failure) {
    std::cerr << "screen_svg: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
