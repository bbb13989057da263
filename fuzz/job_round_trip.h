// A job file reads as the job that writes it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace beepline::fuzz {

// Parses data as a job file. Bytes that are no job file are refused, never
// a crash; a job is written again, and that file reads back as the same job
// and writes as the same bytes. Its window is computed too, to catch a time
// that the reader let through and the arithmetic cannot take. Returns an
// empty string when it holds, else a description of the break.
std::string CheckJobRoundTrip(const std::uint8_t* data, std::size_t size);

}  // namespace beepline::fuzz
