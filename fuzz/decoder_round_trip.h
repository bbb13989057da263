// The decoder gives back every text that the encoder accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace beepline::fuzz {

// Decodes data into pager service settings (the region presets and the
// defaults, custom phrases, NttFirstSet, the "?" preference), a pager (carrier,
// group, display mode, numeric flag) and a message made of catalogue texts
// and characters; builds its full code string and decodes it again with the
// same settings and the sender's numeric flag. The decoded text must be the
// message, byte for byte, except where the two texts share one code (see
// DecodePagerCode): a small kana or "ｰ" may come back as its full-size kana
// or "-", and messages that hold the other shared spellings are skipped.
// Returns an empty string when it holds, else a description of the break.
std::string CheckDecoderRoundTrip(const std::uint8_t* data, std::size_t size);

}  // namespace beepline::fuzz
