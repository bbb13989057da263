// What must hold for every message and every setting the encoder is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace beepline::fuzz {

// Decodes data into pager service settings, a send and a message text, runs
// both operations of the encoder on them and checks the invariants:
//  - a count is L - H - S of the code string it belongs to (L - H - P under
//    the Kansai rule), and within the carrier's limit;
//  - a failure is either a rejected byte that occurs in the text (no message
//    box) or a code string over the limit (exactly one message box);
//  - the full code string is the body with the carrier's start and end
//    commands around it, and it is dialled exactly when it passes;
//  - the code string holds only digits, "*" and "#" when the Tele Message
//    command settings do.
// Returns an empty string when all hold, else a description of what broke.
// Installs a silent console backend for the message boxes while it runs.
std::string CheckEncoderInvariants(const std::uint8_t* data, std::size_t size);

}  // namespace beepline::fuzz
