#pragma once
/// tallyset's dialog answered at the terminal as a person does: each answer typed once its
/// question shows.

#include <string>

#include "terminal/pty_session.h"

namespace tally::testing {

/// The eleven questions of both screens, in their order.
inline constexpr const char* kTallysetQuestions[] = {
    "Enter Your BBS Name :",
    "no trailing backslash) :",
    "(no extension) :",
    "(user #1) <y or n> :",
    "bulletins <y or n> :",
    "Input Color for the Border :",
    "Input Color for the Header :",
    "Input Color for your BBS Name :",
    "Input Color for the text in the bulletin :",
    "Input Color for the Information in the bulletin :",
    "Input Color for Background (0 to 7 only!) :",
};

/// Answers every question (a board in "data", bulletins "text/average", the SysOp left out, a
/// pause, the colours 11, 14, 15, 7, 10, 1); false when a question does not show.
bool answer_every_question(PtySession& session);

/// What those answers name, in `board`: data/USERS.DAT of two users and the directory text, so
/// that tallymon would find nothing to say about them.
void make_answered_board(const std::string& board);

}  // namespace tally::testing
