// A webhook body maps to one page that its pager takes, or to a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace beepline::fuzz {

// The first byte chooses the route (even: Alertmanager's, odd: Grafana's),
// the rest is the body. A body that is no notification gives a reason and
// nothing else; a notification gives a page text of at most the rendered
// bound, UTF-8, the same intake key for its alerts in any order, and, once
// fitted, a message that both carriers' pagers take. Returns an empty string
// when all of that holds, else a description of the break.
std::string CheckWebhookMapping(const std::uint8_t* data, std::size_t size);

}  // namespace beepline::fuzz
