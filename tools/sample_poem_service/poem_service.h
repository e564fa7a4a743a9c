// A small acrostic-poem service for trying the program and for its tests:
// GET /?mywords=...&type=7 answers with a UTF-8 page that holds a poem of four
// seven-character lines, headed by the characters of mywords.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::sample {

// The answer to one request: the HTTP status and the UTF-8 HTML body.
struct PoemReply {
  int status = 0;
  std::string body;
};

// The answer for the decoded query parameters (std::nullopt when absent).
//
// 200 and a poem page when `type` is "7" and `mywords` is non-empty UTF-8;
// otherwise 400 and a short page without the content and title inputs.
//
// The poem: four lines of seven characters, each line taken from a built-in
// list of phrases, its first character replaced by the next head. The heads
// are the first four characters of mywords that GBK writes as one two-byte
// character; the others (ASCII, including blanks and control characters, and
// the characters GBK lacks) are passed over, so that a client which converts
// the page to GBK and drops U+0020..U+007F still finds exactly 28 characters,
// heads in place. Lines without a head keep the phrase whole. The lines are
// joined by "," and the last ends with ".", all ASCII, so nothing but the 28
// characters survives that stripping. The phrases depend only on the heads.
PoemReply AnswerPoemQuery(const std::optional<std::string>& mywords, const std::optional<std::string>& type);

// A page in the service's format: `content` as the value of the hidden input
// named content, one blank, then the hidden input named title with `title` as
// its value. Both are put in as they stand (no escaping).
std::string PoemPage(std::string_view content, std::string_view title);

// One request the service answered.
struct SeenRequest {
  std::string requestLine;  // "GET /?mywords=...&type=7 HTTP/1.0", the target as sent
  std::string userAgent;    // "" when the request had none
};

// The service on cpp-httplib, answering GET / with AnswerPoemQuery.
class SamplePoemService {
 public:
  // Each request line goes to `log`, one per line, control and non-ASCII bytes
  // written as \xNN; nullptr logs nothing.
  explicit SamplePoemService(std::FILE* log = stderr);
  ~SamplePoemService();  // stops and waits for Start's thread
  SamplePoemService(const SamplePoemService&) = delete;
  SamplePoemService& operator=(const SamplePoemService&) = delete;

  // Pads every poem page (status 200) to at least `bytes` bytes with a block
  // of phrases between <body> and the form, as a real service's pages carry
  // their site around the poem; the poem and both markers are unchanged. 0,
  // the default, pads nothing. Call before Start or Serve.
  void SetPagePadding(std::size_t bytes);

  // Binds and listens on `host`:`port`; port 0 takes a free one. Returns the
  // port, or -1 when the address cannot be bound. Call once.
  int Bind(const std::string& host = "127.0.0.1", int port = 8765);
  // Serves on the calling thread until Stop(). False when not bound.
  bool Serve();
  // Serves on a thread of its own; returns once the service accepts requests.
  bool Start();
  // Stops serving (from any thread); Start's thread is joined.
  void Stop();

  int Port() const;
  std::vector<SeenRequest> Requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvane::sample
