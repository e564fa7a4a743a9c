/*
 * Serves acrostic poems over HTTP. AnswerPoemQuery checks and decodes the query and lets PoemLines
 * pick the heads and phrases, then builds the page with PoemPage and the visible lines; BadRequest
 * answers every rejected query. SamplePoemService wraps a cpp-httplib server. Its pre-routing hook
 * logs each routed request and records it under a mutex before the GET / route builds the reply
 * and pads it to the configured size. Bind must succeed before Serve or Start. Start runs Serve on
 * its own thread, and Stop, also run by the destructor, stops the server and joins that thread.
 */
#include "tools/sample_poem_service/poem_service.h"

#include <httplib.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/text/code_pages.h"

namespace quorvane::sample {
namespace {

// Seven characters each, every one a two-byte GBK character.
constexpr std::array<std::string_view, 12> kPhrases = {
    "春风拂柳绿千家", "明月照松映清泉", "青山不老水长流", "云开日出满庭芳", "鹏程万里志凌云", "桃李芬芳遍九州",
    "福满华堂岁月长", "德馨如兰气自清", "山高水远路无穷", "金秋丹桂溢书香", "瑞雪纷飞兆丰年", "锦绣前程万象新",
};
// Both the number of poem lines and the most heads PoemLines takes from mywords.
constexpr std::size_t kLines = 4;
// With 12 phrases and seed 0 the lines use phrases 0, 5, 10 and 3; i * 5 mod 12 repeats only after
// 12 steps, so no phrase appears twice for any seed.
constexpr std::size_t kLineStep = 5;  // prime to the number of phrases: four different phrases

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // Lead bytes 0xC0, 0xC1 and 0xF5..0xFF are rejected outright, as are continuation bytes
    // 0x80..0xBF in lead position; they can only start overlong, out-of-range or misplaced
    // sequences.
    if (b0 < 0x80) {
      c = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      extra = 1, c = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      extra = 2, c = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      extra = 3, c = b0 & 0x07, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    // Rejects a truncated sequence: for "\xE4\xB8" at the end, two bytes remain and extra is 2, so
    // the lead and both continuations cannot fit.
    if (text.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      // Worked example: C3 A9 starts with c = 0xC3 & 0x1F = 3, then (3 << 6) | (0xA9 & 0x3F) =
      // 0xC0 | 0x29 = 0xE9.
      c = (c << 6) | (b & 0x3F);
    }
    // The minimum catches overlong forms the lead-byte ranges let through, such as E0 80 80, which
    // decodes to 0, below 0x800.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out += c;
    i += 1 + extra;
  }
  return out;
}

// Inverse of DecodeUtf8 for one code point; it expects a valid scalar value, as DecodeUtf8 yields,
// and picks the byte count from the same thresholds.
std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Whether GBK writes `c` as one two-byte character (with the same conversion
// the program reads the page with), so that it survives as one poem character.
bool IsDoubleByteGbk(char32_t c) {
  // ASCII is never a head, so blanks, digits and Latin letters in mywords are passed over.
  if (c < 0x80) return false;
  char16_t units[2];
  int count = 1;
  // Supplementary code points become a UTF-16 pair first; U+20000 gives offset 0x10000, so units
  // D840 and DC00.
  if (c >= 0x10000) {
    units[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<char16_t>(c);
  }
  char bytes[8];
  bool usedDefault = false;
  const int written = WideCharToMultiByte(CP_GBK, 0, units, count, bytes, sizeof bytes, nullptr, &usedDefault);
  // Exactly two bytes, no default character substituted, and a lead byte of 0x81 or above; a
  // character GBK lacks fails on usedDefault.
  return written == 2 && !usedDefault && static_cast<unsigned char>(bytes[0]) >= 0x81;
}

// The poem's four lines, in UTF-8.
std::array<std::string, kLines> PoemLines(const std::u32string& words) {
  std::u32string heads;
  for (const char32_t c : words) {
    // Stops after four heads; characters beyond them are ignored, and with fewer heads the
    // remaining lines keep their phrase whole.
    if (heads.size() == kLines) break;
    if (IsDoubleByteGbk(c)) heads += c;
  }
  std::size_t seed = 0;
  // The seed is the sum of the heads' code points, so the same heads in any order pick the same
  // phrases.
  for (const char32_t c : heads) seed += c;
  std::array<std::string, kLines> lines;
  for (std::size_t i = 0; i < kLines; ++i) {
    const std::string_view phrase = kPhrases[(seed + i * kLineStep) % kPhrases.size()];
    if (i < heads.size()) {
      // Every phrase character is three UTF-8 bytes.
      lines[i] = EncodeUtf8(heads[i]) + std::string(phrase.substr(3));
    } else {
      lines[i] = std::string(phrase);
    }
  }
  return lines;
}

// The reason is put in unescaped; every caller here passes a fixed ASCII sentence.
PoemReply BadRequest(std::string_view why) {
  std::string body =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>400</title></head>\n"
      "<body><p>Bad request: ";
  body += why;
  body += "</p></body></html>\n";
  return {400, std::move(body)};
}

std::string Printable(std::string_view text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Escapes control bytes, DEL, every non-ASCII byte and the backslash itself, so a literal "\x"
    // in a request stays distinguishable; byte 0xE6 becomes \xE6 (0xE6 >> 4 = 14 gives E, 0xE6 &
    // 15 = 6).
    if (b < 0x20 || b >= 0x7F || b == '\\') {
      out += "\\x";
      out += digits[b >> 4];
      out += digits[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Grows `page` to at least `bytes` bytes with paragraphs of phrases right
// after <body>.
void Pad(std::string& page, std::size_t bytes) {
  // The marker "<body>\n" is 7 characters, hence the insert at at + 7; BadRequest's page lacks it
  // and would never be padded.
  const std::size_t at = page.find("<body>\n");
  if (at == std::string::npos || page.size() >= bytes) return;
  std::string block = "<div class=\"more\">\n";
  const std::string end = "</div>\n";
  // Adds whole paragraphs until page, block and closing tag together reach bytes, so the result
  // can exceed bytes by up to one paragraph; bytes 0 already returned above.
  for (std::size_t i = 0; page.size() + block.size() + end.size() < bytes; ++i) {
    block += "<p>";
    block += kPhrases[i % kPhrases.size()];
    block += "</p>\n";
  }
  page.insert(at + 7, block + end);
}

}  // namespace

std::string PoemPage(std::string_view content, std::string_view title) {
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>藏头诗</title></head>\n<body>\n"
      "<form action=\"/\" method=\"get\">\n"
      "<input type=\"hidden\" name=\"content\" value=\"";
  // content and title go between the quotes unescaped, so a quote in either would end the
  // attribute.
  page += content;
  page += "\"> <input type=\"hidden\" name=\"title\" value=\"";
  page += title;
  page += "\">\n</form>\n";
  return page;
}

PoemReply AnswerPoemQuery(const std::optional<std::string>& mywords, const std::optional<std::string>& type) {
  // The checks run in this order, so a request lacking both parameters reports mywords; "mywords="
  // with no value passes this check and fails the empty test below.
  if (!mywords) return BadRequest("the parameter mywords is missing.");
  if (!type || *type != "7") return BadRequest("the parameter type must be 7.");
  const std::optional<std::u32string> words = DecodeUtf8(*mywords);
  if (!words) return BadRequest("mywords is not valid UTF-8.");
  if (words->empty()) return BadRequest("mywords is empty.");

  const std::array<std::string, kLines> lines = PoemLines(*words);
  std::string content;
  std::string visible;
  for (std::size_t i = 0; i < kLines; ++i) {
    // Every line but the last ends with ",", the last with ".".
    const char* end = i + 1 < kLines ? "," : ".";
    content += lines[i] + end;
    visible += lines[i] + end + (i + 1 < kLines ? "<br>\n" : "\n");
  }
  std::string title;
  // Takes the first three UTF-8 bytes of each line, the whole first character whenever that
  // character is three bytes long, as every phrase character is.
  for (const auto& line : lines) title += line.substr(0, 3);
  std::string page = PoemPage(content, title);
  // The visible poem follows the form and closes the page; Pad later inserts its block before the
  // form.
  page += "<p>\n" + visible + "</p>\n</body></html>\n";
  return {200, std::move(page)};
}

// The handlers hold a raw pointer to this State, which stays at one address because state_ owns it
// for the service's whole life.
struct SamplePoemService::State {
  std::FILE* log = nullptr;
  httplib::Server server;
  // -1 until Bind succeeds; Serve and Start refuse to run while it is not positive.
  int port = -1;
  std::thread thread;
  std::atomic<bool> served{false};  // Serve() of Start's thread has returned
  // Guards only requests; pagePadding is read by handler threads without it.
  mutable std::mutex mutex;
  std::vector<SeenRequest> requests;
  std::size_t pagePadding = 0;
};

SamplePoemService::SamplePoemService(std::FILE* log) : state_(std::make_unique<State>()) {
  state_->log = log;
  State* state = state_.get();
  // Captures the State pointer rather than this, and builds the reply from the query parameters,
  // padding only successful pages.
  state->server.Get("/", [state](const httplib::Request& request, httplib::Response& response) {
    const auto param = [&request](const char* name) -> std::optional<std::string> {
      if (!request.has_param(name)) return std::nullopt;
      return request.get_param_value(name);
    };
    // A parameter absent from the query becomes std::nullopt, unlike one present with an empty
    // value.
    PoemReply reply = AnswerPoemQuery(param("mywords"), param("type"));
    if (reply.status == 200) Pad(reply.body, state->pagePadding);
    response.status = reply.status;
    response.set_content(std::move(reply.body), "text/html; charset=utf-8");
  });
  // Each request is recorded before it is answered, so whoever holds the
  // answer also finds the request in Requests().
  state->server.set_pre_routing_handler([state](const httplib::Request& request, httplib::Response&) {
    SeenRequest seen{request.method + " " + request.target + " " + request.version,
                     request.get_header_value("User-Agent")};
    if (state->log) {
      const std::string line = Printable(seen.requestLine) + "\n";
      std::fputs(line.c_str(), state->log);
      std::fflush(state->log);
    }
    const std::lock_guard lock(state->mutex);
    state->requests.push_back(std::move(seen));
    // Unhandled lets routing continue to the GET / handler after the request is recorded.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Without SO_REUSEPORT (cpp-httplib's default here), a port that another
  // socket listens on cannot be bound a second time.
  state->server.set_socket_options([](int socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

SamplePoemService::~SamplePoemService() { Stop(); }

void SamplePoemService::SetPagePadding(std::size_t bytes) { state_->pagePadding = bytes; }

int SamplePoemService::Bind(const std::string& host, int port) {
  // A bound service refuses a second Bind.
  if (state_->port >= 0) return -1;
  if (port == 0) {
    state_->port = state_->server.bind_to_any_port(host);
  } else if (state_->server.bind_to_port(host, port)) {
    state_->port = port;
  }
  // Any failure, including a non-positive result from bind_to_any_port, leaves port at -1, so a
  // later Bind may try again.
  if (state_->port <= 0) state_->port = -1;
  return state_->port;
}

bool SamplePoemService::Serve() { return state_->port > 0 && state_->server.listen_after_bind(); }

bool SamplePoemService::Start() {
  // Fails when unbound or when Start's thread still exists; after Stop has joined it, Start may
  // run again.
  if (state_->port <= 0 || state_->thread.joinable()) return false;
  state_->thread = std::thread([this] {
    Serve();
    // Set only after Serve returns, so the wait below also ends when listening fails at once.
    state_->served = true;
  });
  // The socket already listens; waiting for the loop to run makes a Stop()
  // right after this call take effect.
  while (!state_->server.is_running() && !state_->served) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // True once the loop runs; false when Serve has already returned.
  return !state_->served;
}

void SamplePoemService::Stop() {
  // Harmless when nothing runs; the join happens only for Start's thread, not for a caller blocked
  // in Serve.
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

int SamplePoemService::Port() const { return state_->port; }

std::vector<SeenRequest> SamplePoemService::Requests() const {
  const std::lock_guard lock(state_->mutex);
  // Returns a copy taken under the lock, so callers never share the vector with handler threads.
  return state_->requests;
}

}  // namespace quorvane::sample
