// The base address of the acrostic-poem service that the program asks.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// The environment variable that overrides the build's default address.
inline constexpr const char* kServiceAddressVariable = "QUORVANE_POEM_SERVICE";
// The exit status of a start with an address that cannot be used.
inline constexpr int kBadServiceAddressExitStatus = 2;

// Either a usable address or the reason why there is none.
struct ServiceAddress {
  // "http://HOST" or "https://HOST", with ":PORT" when one was given; no
  // trailing slash, so the request path can follow. "" when `error` is set.
  std::string address;
  // One line for standard error, without a line break; "" when valid.
  std::string error;
};

// Checks one value. Accepted: "http://" or "https://" (the scheme in any case,
// written back in lower case), then a host, then optionally ":" and a port
// from 1 to 65535 (written back without leading zeros), then optionally one
// "/", which is dropped. The host is a name of ASCII letters, digits, "-" and
// "_" in dot-separated labels of 1 to 63 characters, none starting or ending
// with "-" (253 characters at most); or a dotted IPv4 address (a host of only
// digits and dots must be one); or an IPv6 address in brackets, without a zone.
// Refused, with a reason: any other scheme or none, userinfo ("user@"), a path,
// a query or a fragment, blanks, control and non-ASCII characters, an empty
// host or port, a bad port, an IPv6 address without brackets.
ServiceAddress ParseServiceAddress(std::string_view value);

// The address the program uses: QUORVANE_POEM_SERVICE when it is set and not
// empty, else the build setting QUORVANE_POEM_SERVICE_DEFAULT. On error the
// message names the variable or the setting and quotes the value, its control
// and non-ASCII bytes written as \xNN; the program then writes it to standard
// error and ends with kBadServiceAddressExitStatus.
ServiceAddress PoemServiceAddress();

}  // namespace quorvane
