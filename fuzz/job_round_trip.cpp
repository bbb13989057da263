/*
 * Passes the input through parse, format, parse and format, and stops at the first stage that
 * disagrees. Bytes that don't parse count as success, so the later checks run only on real jobs.
 */
#include "job_round_trip.h"

#include <optional>
#include <string_view>

#include "queue/job.h"

namespace beepline::fuzz {

std::string CheckJobRoundTrip(const std::uint8_t* data, std::size_t size) {
  const std::optional<queue::Job> job =
      queue::ParseJob(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!job) return {};
  const queue::TimeMs expiry = queue::ExpiryTime(*job);
  if (expiry < job->created) return "the window closes before the job was created";
  const std::string written = queue::FormatJob(*job);
  const std::optional<queue::Job> back = queue::ParseJob(written);
  if (!back) return "the job's own file is no job:\n" + written;
  if (*back != *job) return "the job's own file reads as another job:\n" + written;
  // Equal jobs are not enough: the second writing must also match the first byte for byte.
  if (queue::FormatJob(*back) != written)
    return "written again, the job's file changes:\n" + written;
  return {};
}

}  // namespace beepline::fuzz
