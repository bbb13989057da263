// An SNPP session fed arbitrary bytes keeps its promises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace beepline::fuzz {

// Feeds data to one SNPP session of a gateway with small limits, in pieces
// whose sizes the data chooses, playing the store (taking, then refusing,
// every other SEND). Every reply must be one whole line with a code the
// gateway uses; a SEND hands over at most the recipient limit of checked
// jobs; nothing follows a 421 or 221. Returns an empty string when that
// holds, else a description of the break.
std::string CheckSnppSession(const std::uint8_t* data, std::size_t size);

}  // namespace beepline::fuzz
