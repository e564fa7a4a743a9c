/*
 * Validates the poem service base address, taken from an environment variable or the build
 * default, and rebuilds it in a normalised form. ParseServiceAddress first refuses blanks and
 * non-ASCII bytes, matches the scheme in any case and drops one trailing slash. It then refuses
 * userinfo, a path, a query or a fragment, and splits host from port. A bracketed host goes to
 * inet_pton as IPv6, any other host to CheckHostName, and the port to CheckPort.
 * PoemServiceAddress picks the source and, on a refusal, prefixes the reason with the source's
 * name and the value as Quote writes it.
 */
#include "poem_window/service_address.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <string>

#ifndef QUORVANE_POEM_SERVICE_DEFAULT
#error "QUORVANE_POEM_SERVICE_DEFAULT must name the default service address"
#endif

namespace quorvane {
namespace {

// These are the DNS limits for a whole name and for one label.
constexpr std::size_t kMaxHostLength = 253;
constexpr std::size_t kMaxLabelLength = 63;
// Caps the echoed value so that a very long environment value still gives a short one-line
// message.
constexpr std::size_t kMaxQuotedLength = 200;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A refusal always carries an empty address, as the header promises.
ServiceAddress Refuse(std::string reason) { return {"", std::move(reason)}; }

// "" when `host` is a usable name or IPv4 address, else the reason.
std::string CheckHostName(std::string_view host) {
  if (host.empty()) return "the host is missing";
  if (host.size() > kMaxHostLength) return "the host name is longer than 253 characters";
  bool onlyDigitsAndDots = true;
  for (const char c : host) {
    if (!IsDigit(c) && c != '.') onlyDigitsAndDots = false;
    if (!IsLetter(c) && !IsDigit(c) && c != '-' && c != '_' && c != '.') {
      return std::string("the host holds the character '") + c + "'";
    }
  }
  if (onlyDigitsAndDots) {
    in_addr ipv4{};
    const std::string text(host);
    if (inet_pton(AF_INET, text.c_str(), &ipv4) != 1) return "the host is not a valid IPv4 address";
    return "";
  }
  std::size_t start = 0;
  // The <= lets a trailing dot produce a last empty label: "a.b." yields "a", "b", then "" at
  // start 4, which is refused; "a.b" ends when start reaches 4 > 3.
  while (start <= host.size()) {
    std::size_t end = host.find('.', start);
    if (end == std::string_view::npos) end = host.size();
    const std::string_view label = host.substr(start, end - start);
    if (label.empty()) return "the host has an empty label (a leading, trailing or doubled dot)";
    if (label.size() > kMaxLabelLength) return "a label of the host is longer than 63 characters";
    if (label.front() == '-' || label.back() == '-') return "a label of the host starts or ends with '-'";
    start = end + 1;
  }
  return "";
}

// "" when `port` is 1 to 65535 in decimal digits, else the reason; `number`
// receives the value.
std::string CheckPort(std::string_view port, long& number) {
  if (port.empty()) return "the port after ':' is missing";
  // More than five characters cannot be 1 to 65535 and could overflow the sum. Leading zeros still
  // count toward the five, so "08080" passes and becomes 8080, while "008080" is refused.
  if (port.size() > 5) return "the port is not a number from 1 to 65535";
  number = 0;
  for (const char c : port) {
    if (!IsDigit(c)) return "the port is not a number from 1 to 65535";
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 65535) return "the port is not a number from 1 to 65535";
  return "";
}

// The value in double quotes, with control and non-ASCII bytes, backslashes
// and double quotes escaped, cut after kMaxQuotedLength bytes.
std::string Quote(std::string_view value) {
  // Each escaped byte becomes \x and two upper-case hex digits, for example a line feed becomes
  // \x0A and a double quote \x22.
  static const char* digits = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::size_t i = 0; i < value.size() && i < kMaxQuotedLength; ++i) {
    const auto b = static_cast<unsigned char>(value[i]);
    if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') {
      out += "\\x";
      out += digits[b >> 4];
      out += digits[b & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
  if (value.size() > kMaxQuotedLength) out += "...";
  out += '"';
  return out;
}

}  // namespace

ServiceAddress ParseServiceAddress(std::string_view value) {
  // After this loop, the later checks see only printable ASCII without blanks.
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F) return Refuse("it holds a blank, a control character or a non-ASCII character");
  }
  std::string scheme;
  for (const char* candidate : {"http", "https"}) {
    const std::string_view name(candidate);
    if (value.size() < name.size() + 3 || value.substr(name.size(), 3) != "://") continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = value[i];
      same = same && (c == name[i] || c == name[i] - 'a' + 'A');
    }
    if (same) scheme = candidate;
  }
  if (scheme.empty()) return Refuse("it does not start with http:// or https://");

  std::string_view rest = value.substr(scheme.size() + 3);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find('@') != std::string_view::npos) return Refuse("it holds user information (\"...@\")");
  if (rest.find('/') != std::string_view::npos) return Refuse("it holds a path");
  if (rest.find('?') != std::string_view::npos) return Refuse("it holds a query");
  if (rest.find('#') != std::string_view::npos) return Refuse("it holds a fragment");

  std::string_view host;
  std::string_view port;
  bool hasPort = false;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return Refuse("the IPv6 address has no closing ']'");
    host = rest.substr(0, close + 1);
    // For "[::1]:8080", close is 4, inside is "::1", host keeps the brackets as "[::1]", and after
    // is ":8080".
    const std::string inside(rest.substr(1, close - 1));
    in6_addr ipv6{};
    if (inet_pton(AF_INET6, inside.c_str(), &ipv6) != 1) {
      return Refuse("the host is not a valid IPv6 address (zones are not accepted)");
    }
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Refuse("something other than ':' and a port follows the IPv6 address");
      hasPort = true;
      port = after.substr(1);
    }
  } else {
    // With no colon, colon is npos and the whole rest becomes the host; an empty rest reaches
    // CheckHostName and is refused as missing.
    const std::size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      if (rest.find(':', colon + 1) != std::string_view::npos) {
        return Refuse("it holds more than one ':' (an IPv6 address must stand in brackets)");
      }
      hasPort = true;
      port = rest.substr(colon + 1);
    }
    if (std::string reason = CheckHostName(host); !reason.empty()) return Refuse(std::move(reason));
  }

  std::string address = scheme + "://" + std::string(host);
  if (hasPort) {
    long number = 0;
    if (std::string reason = CheckPort(port, number); !reason.empty()) return Refuse(std::move(reason));
    address += ":" + std::to_string(number);
  }
  return {std::move(address), ""};
}

ServiceAddress PoemServiceAddress() {
  const char* fromEnvironment = std::getenv(kServiceAddressVariable);
  // A variable that is set but empty counts as unset, so the build default applies.
  const bool overridden = fromEnvironment != nullptr && *fromEnvironment != '\0';
  const std::string_view value = overridden ? fromEnvironment : QUORVANE_POEM_SERVICE_DEFAULT;
  ServiceAddress result = ParseServiceAddress(value);
  if (!result.error.empty()) {
    // The message names where the value came from, so a user knows whether to change the
    // environment or the build.
    const std::string source = overridden ? std::string("the environment variable ") + kServiceAddressVariable
                                          : std::string("the build setting QUORVANE_POEM_SERVICE_DEFAULT");
    result.error = source + " holds " + Quote(value) + ", which is not a poem service address: " + result.error +
                   ". Give http://HOST[:PORT] or https://HOST[:PORT], for example http://127.0.0.1:8765.";
  }
  return result;
}

}  // namespace quorvane
