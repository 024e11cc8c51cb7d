#include "shared/config_findings.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tally {
namespace {

// The values of an ordinary board, each on its own line.
Config ordinary_config() {
  return {"My BBS", ".", "out", "y", "y", "4", "14", "15", "7", "11", "1"};
}

ConfigSource ordinary_source() {
  ConfigSource source;
  source.item_lines = {1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 6};
  return source;
}

struct Row {
  const char* what;
  std::function<void(Config&)> change;
  FindingVoice voice;
  std::vector<ConfigFinding> findings;
};

TEST(ConfigFindings, EachValueFoundInTheVoiceOfItsReader) {
  const auto run = FindingVoice::run;
  const auto check = FindingVoice::check;
  const std::vector<Row> rows = {
      {"an ordinary board", [](Config&) {}, run, {}},
      {"a colour in the run's words",
       [](Config& c) { c.text_color = "x"; },
       run,
       {{6, "the text colour x is not a number from 0 to 15 (the bulletin holds |0x)", true}}},
      {"a background beyond any number: the run stops there",
       [](Config& c) { c.background_color = "1E40"; },
       check,
       {{6,
         "the background colour 1E40 is not a number from 0 to 7 (the run stops with 6 "
         "\"Overflow\")",
         false}}},
      {"a board name the run stops at",
       [](Config& c) { c.bbs_name = std::string(65535, 'N'); },
       run,
       {{1,
         "the board name is 65,535 characters; more than 38 break the bulletin's box (the title "
         "wraps), and beyond 65,534 the run stops with 6 \"Overflow\"",
         false}}},
      {"a byte-order mark in the run's words",
       [](Config& c) { c.bbs_name = "\xEF\xBB\xBFMy BBS"; },
       run,
       {{1,
         "the file begins with a UTF-8 byte-order mark (bytes EF BB BF), which the bulletin's "
         "title shows as ∩╗┐ before the board name (save tallymon.cfg as plain text without a "
         "byte-order mark, or write it again with tallyset)",
         true}}},
      {"a character beyond the basic plane",
       [](Config& c) { c.bbs_name = "Fun \xF0\x9F\x98\x80"; },
       run,
       {{1,
         "the board name \"Fun \xF0\x9F\x98\x80\" is written in UTF-8, and callers see each of its "
         "bytes as a code page 437 character: \xF0\x9F\x98\x80 shows as ≡ƒÿÇ (type the name in "
         "tallyset, which writes it in code page 437: code page 437 has no \xF0\x9F\x98\x80)",
         true}}},
      // None of these is UTF-8, so the name is taken for code page 437.
      {"an overlong form", [](Config& c) { c.bbs_name = "A\xC0\x80"; }, run, {}},
      {"a surrogate", [](Config& c) { c.bbs_name = "A\xED\xA0\x80"; }, run, {}},
      {"beyond U+10FFFF", [](Config& c) { c.bbs_name = "A\xF4\x90\x80\x80"; }, run, {}},
      {"a sequence cut short", [](Config& c) { c.bbs_name = "Caf\xC3"; }, run, {}},
      {"UTF-8 beside a byte that is none",
       [](Config& c) { c.bbs_name = "Caf\xC3\xA9 \x82"; },
       run,
       {}},
      {"~user at the start of a path",
       [](Config& c) { c.users_dir = "~sysop/bbs"; },
       check,
       {{2,
         "~sysop/bbs: tallymon does not expand ~sysop as a shell does; it takes the path as it "
         "stands, under the directory tallymon runs in (write the whole path without ~sysop)",
         true}}},
      {"a variable in a whole path",
       [](Config& c) { c.output_base = "/srv/$BBS/avg"; },
       run,
       {{3,
         "/srv/$BBS/avg: tallymon does not expand $BBS as a shell does; it takes the path as it "
         "stands (write the whole path without $BBS)",
         true}}},
      {"a DOS short name, a $ before a digit or at the end",
       [](Config& c) {
         c.users_dir = "BBS\\PROGRA~1";
         c.output_base = "T$1\\AVG$";
       },
       run,
       {}},
      {"an empty yes/no answer is a plain no",
       [](Config& c) {
         c.include_sysop = "";
         c.pause_at_end = "n";
       },
       run,
       {}},
      {"a bulletins' name that is only the extension",
       [](Config& c) { c.output_base = ".ans"; },
       run,
       {{3,
         "the bulletins' name .ans ends in .ans, but the run adds .ans and .asc itself: it writes "
         ".ans.ans and .ans.asc (write a name without .ans)",
         true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Config config = ordinary_config();
    row.change(config);
    const std::vector<ConfigFinding> found =
        config_value_findings(config, ordinary_source(), row.voice);
    ASSERT_EQ(found.size(), row.findings.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].line, row.findings[i].line);
      EXPECT_EQ(found[i].text, row.findings[i].text);
      EXPECT_EQ(found[i].run_finishes, row.findings[i].run_finishes);
    }
  }
}

// The run warns of what it goes on past, each with its line, in line order; of nothing else.
TEST(ConfigFindings, TheRunWarnsOfWhatItGoesOnPast) {
  Config config = ordinary_config();
  EXPECT_EQ(config_warnings(config, ordinary_source()), std::vector<std::string>{});
  config.background_color = "1E40";
  config.border_color = "red";
  config.pause_at_end = "yes";
  EXPECT_EQ(config_warnings(config, ordinary_source()),
            (std::vector<std::string>{
                "tallymon.cfg line 5: the pause answer yes is neither y nor n, and only y or Y is "
                "yes: the run takes it as no (write y or n)",
                "tallymon.cfg line 6: the border colour red is not a number from 0 to 15 (the "
                "bulletin holds |red)"}));
}

}  // namespace
}  // namespace tally
