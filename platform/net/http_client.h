// The HTTP client: one GET of a URL, handing back the reply body.
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/text/text_types.h"

namespace quorvane {

// The body of the reply to one GET of `url`, whatever its status.
//
// The request goes out as HTTP/1.0 with the user agent
// "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)", straight to the
// server (the proxy variables of the environment are ignored), asking any
// cache on the way for a fresh reply; the client itself keeps no cache,
// cookies or connections between calls. Redirects are followed, at most 10,
// and only to http:// or https:// URLs; `url` too must be http:// or https://.
//
// Empty when nothing arrived: no connection, a refused scheme or redirect, a
// failure before the first byte of the body. A reply cut short - the
// connection lost, a bound below passed, the body over its cap - gives the
// bytes that did arrive (at most the cap). Never throws; any thread may call.
ByteSet HttpGetBytes(const GbkText& url);

// The client's own bounds on one call of HttpGetBytes.
struct HttpLimits {
  // Time to set up one connection (name look-up, TCP, TLS), milliseconds.
  std::chrono::milliseconds connect{30'000};
  // Longest time without a byte from the server, counted from the start of the
  // call and from each byte received, milliseconds. Checked about once a
  // second while the line is idle, so it may be overrun by up to a second.
  std::chrono::milliseconds stall{60'000};
  // The whole call, redirects included, milliseconds.
  std::chrono::milliseconds total{120'000};
  // Bytes of body kept; what comes beyond counts as a reply cut short.
  std::size_t maxBodyBytes = std::size_t{64} << 20;
};

// Test seam: the bounds that every later HttpGetBytes of the process uses.
// SetHttpLimitsForTesting(HttpLimits{}) restores the defaults above.
void SetHttpLimitsForTesting(const HttpLimits& limits);
HttpLimits CurrentHttpLimits();

}  // namespace quorvane
