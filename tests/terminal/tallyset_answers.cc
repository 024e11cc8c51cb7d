#include "terminal/tallyset_answers.h"

#include <iterator>
#include <string>

#include "support/temp_dir.h"
#include "tallymon_fixtures.h"

namespace tally::testing {

bool answer_every_question(PtySession& session) {
  static constexpr const char* kAnswers[] = {
      "Harbour Lights BBS", "data", "text/average", "n", "y", "11", "14", "15", "7", "10", "1",
  };
  static_assert(std::size(kAnswers) == std::size(kTallysetQuestions));
  for (std::size_t i = 0; i < std::size(kAnswers); ++i) {
    if (!session.wait_for_text(kTallysetQuestions[i])) return false;
    session.send(std::string(kAnswers[i]) + "\r");
  }
  return true;
}

void make_answered_board(const std::string& board) {
  make_directory(board + "/data");
  make_directory(board + "/text");
  write_file(board + "/data/USERS.DAT", sysop_and_caller_file());
}

}  // namespace tally::testing
