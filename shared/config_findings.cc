// The findings about the values of tallymon.cfg themselves, for the check and the run.
#include "shared/config_findings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "shared/averages.h"
#include "shared/board_config.h"
#include "shared/cp437.h"
#include "shared/runtime_errors.h"

namespace tally {
namespace {

// "would hold" in the check, "holds" in the run.
std::string said(FindingVoice voice, const char* would, const char* does) {
  return voice == FindingVoice::check ? would : does;
}

// A comma inside a value: the line that gives more values than it should, and which values
// every line now gives.
void check_shifted_values(const ConfigSource& source, std::vector<ConfigFinding>& findings) {
  int split_line = 0;
  for (int i = 0; i < kConfigValues; ++i) {
    if (source.item_lines[i] != kConfigFields[i].line) {
      split_line = i > 0 ? source.item_lines[i - 1] : 1;
      break;
    }
  }
  if (split_line == 0) return;
  // "line 4 now gives the SysOp answer and the pause answer, line 5 the border colour, ..."
  std::string holds;
  for (int line = split_line; line <= kConfigLines; ++line) {
    std::vector<std::string_view> names;
    for (int i = 0; i < kConfigValues; ++i) {
      if (source.item_lines[i] == line) names.push_back(config_value_name(i));
    }
    if (names.empty()) continue;
    holds += holds.empty() ? "line " + std::to_string(line) + " now gives "
                           : ", line " + std::to_string(line) + " ";
    for (std::size_t n = 0; n < names.size(); ++n) {
      if (n > 0) holds += n + 1 == names.size() ? " and " : ", ";
      holds += names[n];
    }
  }
  findings.push_back({split_line,
                      "a comma splits a value of this line in two, so every later value is "
                      "shifted: " +
                          holds,
                      true});
}

bool is_number_up_to(const std::string& value, int highest) {
  if (value.empty() || value.size() > 2) return false;
  if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::stoi(value) <= highest;
}

// What a background colour that is not a number from 0 to 7 makes of the bulletin, and whether
// the run gets that far.
std::pair<std::string, bool> background_code(const std::string& background,
                                             const std::string& holds) {
  try {
    return {holds + background_text(background_number(background)) + ")", true};
  } catch (const RuntimeError& failure) {
    return {run_stops_text(failure), false};
  }
}

void check_colors(const Config& config, const ConfigSource& source, FindingVoice voice,
                  std::vector<ConfigFinding>& findings) {
  const std::string holds = " (the bulletin " + said(voice, "would hold", "holds") + " |";
  for (int i = 0; i < kConfigValues; ++i) {
    const ConfigField& field = kConfigFields[i];
    const std::string& value = config.*field.member;
    if (field.kind == ConfigKind::color && !is_number_up_to(value, 15)) {
      findings.push_back({source.item_lines[i],
                          std::string(field.name) + " " + shown_config_value(value) +
                              " is not a number from 0 to 15" + holds + two_digit_color(value) +
                              ")",
                          true});
    } else if (field.kind == ConfigKind::background && !is_number_up_to(value, 7)) {
      const auto [code, run_finishes] = background_code(value, holds);
      findings.push_back({source.item_lines[i],
                          std::string(field.name) + " " + shown_config_value(value) +
                              " is not a number from 0 to 7" + code,
                          run_finishes});
    }
  }
}

void check_board_name(const Config& config, const ConfigSource& source,
                      std::vector<ConfigFinding>& findings) {
  const std::size_t length = config.bbs_name.size();
  if (length <= kLongestBoxedBoardName) return;
  std::string text = "the board name is " + thousands(length) + " characters; more than " +
                     std::to_string(kLongestBoxedBoardName) +
                     " break the bulletin's box (the title wraps)";
  if (length > kLongestBoardName)
    text += ", and beyond " + thousands(kLongestBoardName) + " the run stops with 6 \"Overflow\"";
  findings.push_back({item_line(source, &Config::bbs_name), text, length <= kLongestBoardName});
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The code page 437 glyphs that `bytes` show as, in UTF-8.
std::string cp437_glyphs(std::string_view bytes) {
  std::string glyphs;
  for (char c : bytes) glyphs += cp437_glyph_utf8(static_cast<std::uint8_t>(c));
  return glyphs;
}

// A byte-order mark that an editor put before line 1 is read as the start of the board name.
void check_byte_order_mark(const Config& config, const ConfigSource& source, FindingVoice voice,
                           std::vector<ConfigFinding>& findings) {
  if (item_line(source, &Config::bbs_name) != 1 || !config.bbs_name.starts_with(kByteOrderMark))
    return;
  findings.push_back({1,
                      "the file begins with a UTF-8 byte-order mark (bytes EF BB BF), which the "
                      "bulletin's title " +
                          said(voice, "would show", "shows") + " as " +
                          cp437_glyphs(kByteOrderMark) +
                          " before the board name (save tallymon.cfg as plain text without a "
                          "byte-order mark, or write it again with tallyset)",
                      true});
}

// The length of the UTF-8 sequence of more than one byte that starts at `at` (0: none), and
// its code point. Overlong forms, surrogates and code points beyond U+10FFFF are none.
std::size_t utf8_sequence_at(std::string_view text, std::size_t at, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, lowest = 0x80, code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, lowest = 0x800, code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, lowest = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(at + i) & 0x3F);
  }
  if (code_point < lowest || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  return length;
}

std::string hex_byte(std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'0', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
}

// A board name typed in an editor that saves UTF-8: callers see each of its bytes as a code page
// 437 character. A name whose bytes above 0x7F do not all form UTF-8 characters is taken to be
// code page 437 already, as tallyset writes it.
void check_utf8_board_name(const Config& config, const ConfigSource& source, FindingVoice voice,
                           std::vector<ConfigFinding>& findings) {
  std::string_view name = config.bbs_name;
  if (item_line(source, &Config::bbs_name) == 1 && name.starts_with(kByteOrderMark))
    name.remove_prefix(3);
  std::vector<std::pair<std::string_view, char32_t>> characters;  // each one once
  for (std::size_t at = 0; at < name.size();) {
    if (static_cast<std::uint8_t>(name[at]) < 0x80) {
      ++at;
      continue;
    }
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence_at(name, at, code_point);
    if (length == 0) return;
    const std::string_view character = name.substr(at, length);
    if (std::none_of(characters.begin(), characters.end(),
                     [&](const auto& known) { return known.first == character; }))
      characters.emplace_back(character, code_point);
    at += length;
  }
  if (characters.empty()) return;
  std::string shown;
  std::string written;
  for (const auto& [character, code_point] : characters) {
    shown += shown.empty()
                 ? std::string(character) + " " + said(voice, "would show", "shows") + " as "
                 : ", " + std::string(character) + " as ";
    shown += cp437_glyphs(character);
    if (!written.empty()) written += "; ";
    const std::optional<std::uint8_t> byte = unicode_to_cp437(code_point);
    written += byte ? std::string(character) + " is the byte " + hex_byte(*byte)
                    : "code page 437 has no " + std::string(character);
  }
  findings.push_back(
      {item_line(source, &Config::bbs_name),
       "the board name " + shown_config_value(config.bbs_name) +
           " is written in UTF-8, and callers see each of its bytes as a code "
           "page 437 character: " +
           shown + " (type the name in tallyset, which writes it in code page 437: " + written +
           ")",
       true});
}

// The run adds .ans and .asc to the bulletins' name itself.
void check_bulletin_extension(const Config& config, const ConfigSource& source, FindingVoice voice,
                              std::vector<ConfigFinding>& findings) {
  const std::string& base = config.output_base;
  if (base.size() < 4) return;
  const std::string ending = base.substr(base.size() - 4);
  std::string lower = ending;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower != ".ans" && lower != ".asc") return;
  const std::string without = base.substr(0, base.size() - 4);
  findings.push_back(
      {item_line(source, &Config::output_base),
       "the bulletins' name " + shown_config_value(base) + " ends in " + ending +
           ", but the run adds .ans and .asc itself: it " + said(voice, "would write ", "writes ") +
           base + ".ans and " + base + ".asc (" +
           (without.empty() ? std::string("write a name without ") + ending : "write " + without) +
           ")",
       true});
}

// The SysOp and pause answers: only y or Y is yes, anything else no; an empty answer is a plain
// no, a word such as "yes" a mistake.
void check_yes_no_answers(const Config& config, const ConfigSource& source, FindingVoice voice,
                          std::vector<ConfigFinding>& findings) {
  for (int i = 0; i < kConfigValues; ++i) {
    const ConfigField& field = kConfigFields[i];
    if (field.kind != ConfigKind::yes_no) continue;
    const std::string& value = config.*field.member;
    if (value.empty() || value == "y" || value == "Y" || value == "n" || value == "N") continue;
    findings.push_back({source.item_lines[i],
                        std::string(field.name) + " " + shown_config_value(value) +
                            " is neither y nor n, and only y or Y is yes: the run " +
                            said(voice, "would take", "takes") + " it as no (write y or n)",
                        true});
  }
}

bool is_name_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The part of `path` a shell would have replaced: a leading "~" or "~user", or "$NAME" or
// "${NAME}"; empty when there is none. A "~" inside a name (a DOS short name such as
// PROGRA~1) is an ordinary character to a shell as well, and a "$" before no name (AVG$, T$1)
// is taken for part of a DOS name.
std::string shell_expanded_part(const std::string& path) {
  if (path.starts_with('~')) return path.substr(0, path.find_first_of("/\\"));
  for (std::size_t at = path.find('$'); at != std::string::npos; at = path.find('$', at + 1)) {
    if (at + 1 >= path.size()) break;
    if (path[at + 1] == '{') {
      const std::size_t close = path.find('}', at);
      if (close != std::string::npos) return path.substr(at, close + 1 - at);
    } else if (is_name_character(path[at + 1]) &&
               std::isdigit(static_cast<unsigned char>(path[at + 1])) == 0) {
      std::size_t end = at + 1;
      while (end < path.size() && is_name_character(path[end])) ++end;
      return path.substr(at, end - at);
    }
  }
  return {};
}

void check_shell_paths(const Config& config, const ConfigSource& source,
                       std::vector<ConfigFinding>& findings) {
  for (std::string Config::*member : {&Config::users_dir, &Config::output_base}) {
    const std::string& path = config.*member;
    const std::string part = shell_expanded_part(path);
    if (part.empty()) continue;
    const bool relative =
        !path.starts_with('/') && !path.starts_with('\\') && !(path.size() >= 2 && path[1] == ':');
    findings.push_back({item_line(source, member),
                        shown_config_value(path) + ": tallymon does not expand " + part +
                            " as a shell does; it takes the path as it stands" +
                            (relative ? ", under the directory tallymon runs in" : "") +
                            " (write the whole path without " + part + ")",
                        true});
  }
}

}  // namespace

std::string run_stops_text(const RuntimeError& failure) {
  return " (the run stops with " + std::to_string(failure.number()) + " \"" +
         std::string(error_message(failure.number())) + "\")";
}

std::vector<ConfigFinding> config_value_findings(const Config& config, const ConfigSource& source,
                                                 FindingVoice voice) {
  std::vector<ConfigFinding> findings;
  if (source.lf_only_line_ends) {
    findings.push_back({1, std::string(lf_only_line_ends_text()), true});
  } else {
    check_shifted_values(source, findings);
  }
  check_byte_order_mark(config, source, voice, findings);
  check_board_name(config, source, findings);
  check_utf8_board_name(config, source, voice, findings);
  check_shell_paths(config, source, findings);
  check_bulletin_extension(config, source, voice, findings);
  check_yes_no_answers(config, source, voice, findings);
  check_colors(config, source, voice, findings);
  std::stable_sort(findings.begin(), findings.end(),
                   [](const auto& a, const auto& b) { return a.line < b.line; });
  return findings;
}

std::vector<std::string> config_warnings(const Config& config, const ConfigSource& source) {
  std::vector<std::string> warnings;
  for (const ConfigFinding& finding : config_value_findings(config, source, FindingVoice::run)) {
    if (finding.run_finishes)
      warnings.push_back(config_line_text(finding.line) + ": " + finding.text);
  }
  return warnings;
}
}  // namespace tally
