// HttpGetBytes against peers that misbehave on purpose, all on loopback with
// the client's bounds shortened: drips, endless replies, redirect loops and
// redirects off the web, replies that are not HTTP, resets in the middle of a
// body, headers without a body. Each call ends within its bounds with the
// result the header documents: the body bytes that arrived, or nothing.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "hex.h"
#include "loopback.h"
#include "platform/net/http_client.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using test::RawServer;

std::string AsString(const ByteSet& bytes) { return {bytes.begin(), bytes.end()}; }

template <typename F>
std::chrono::milliseconds TimeOf(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// One field of /proc/self/status ("VmRSS", "VmHWM") in KiB; -1 when missing.
long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Starts a new peak: VmHWM falls back to the present RSS.
bool ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// Closes the connection with a reset (RST) rather than an orderly FIN.
void Reset(int connection) {
  const linger abort{1, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}  // RawServer closes the connection once the handler returns

// The index of the first byte of `got` that differs from the endless run of
// 'a' to 'z' that each block of 65536 bytes starts afresh; npos when none.
std::size_t FirstWrongByte(const ByteSet& got) {
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != 'a' + (i % 65536) % 26) return i;
  }
  return std::string::npos;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

class HttpHostilePeerTest : public ::testing::Test {
 protected:
  void TearDown() override { SetHttpLimitsForTesting(HttpLimits{}); }
};

// Every byte, status line and headers too, comes alone, each well within the
// stall bound: the stall bound counts from each byte, so the call goes on
// long past it, and the total bound ends it with the body bytes that came.
TEST_F(HttpHostilePeerTest, ADripWithinTheStallBoundRunsToTheTotalBound) {
  SetHttpLimitsForTesting({.connect = 5s, .stall = 300ms, .total = 2s});
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n";  // 40 bytes: 1.2 s
  const std::string body(100, 'x');
  RawServer server([&](RawServer& self, int connection, const std::string&) {
    for (const char c : head + body) {
      if (!RawServer::Send(connection, std::string(1, c))) return;
      self.Pause(30ms);
    }
  });
  ByteSet got;
  const auto elapsed = TimeOf([&] { got = HttpGetBytes(server.Url()); });
  EXPECT_GE(elapsed, 1900ms);
  EXPECT_LT(elapsed, 3500ms);
  EXPECT_GT(got.size(), 5u) << "the body bytes that came before the total bound";
  EXPECT_LT(got.size(), body.size());
  EXPECT_EQ(AsString(got), body.substr(0, got.size()));
}

// A drip whose gaps outlast the stall bound ends at the first long gap, with
// what came before it.
TEST_F(HttpHostilePeerTest, ADripSlowerThanTheStallBoundEndsAtTheFirstGap) {
  SetHttpLimitsForTesting({.connect = 5s, .stall = 300ms, .total = 20s});
  RawServer server([](RawServer& self, int connection, const std::string&) {
    if (!RawServer::Send(connection, "HTTP/1.0 200 OK\r\n\r\nab")) return;
    for (int i = 0; i < 40 && RawServer::Send(connection, "c"); ++i) self.Pause(700ms);
  });
  ByteSet got;
  const auto elapsed = TimeOf([&] { got = HttpGetBytes(server.Url()); });
  EXPECT_EQ(AsString(got), "abc") << "the bytes up to the first gap longer than the stall bound";
  EXPECT_GE(elapsed, 250ms);
  EXPECT_LT(elapsed, 1500ms) << "the stall bound and its second of slack, after the first gap";
}

// A server that never stops sending: the body is cut at its cap, the call ends
// at once, and the memory it took stays near the cap, not near what was sent.
TEST_F(HttpHostilePeerTest, AnEndlessReplyIsCutAtTheCapAndMemoryStaysFlat) {
  constexpr std::size_t kCap = 4 << 20;
  SetHttpLimitsForTesting({.connect = 5s, .stall = 2s, .total = 20s, .maxBodyBytes = kCap});
  std::string block;
  for (int i = 0; i < 65536; ++i) block += static_cast<char>('a' + i % 26);
  struct {
    const char* what;
    std::string head;
    std::string chunkHead;  // written before each block
  } cases[] = {
      {"no length, until the server closes", "HTTP/1.0 200 OK\r\n\r\n", ""},
      {"a length far beyond the cap", "HTTP/1.0 200 OK\r\nContent-Length: 9999999999\r\n\r\n", ""},
      {"chunks without end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "10000\r\n"},
  };
  for (const auto& c : cases) {
    std::atomic<std::size_t> sent{0};
    RawServer server([&](RawServer&, int connection, const std::string&) {
      if (!RawServer::Send(connection, c.head)) return;
      const std::string piece = c.chunkHead + block + (c.chunkHead.empty() ? "" : "\r\n");
      while (sent < (std::size_t{1} << 30) && RawServer::Send(connection, piece)) sent += block.size();
    });
    for (int round = 0; round < 3; ++round) {
      const long before = StatusKiB("VmRSS");
      ASSERT_TRUE(ResetPeakRss());
      ByteSet got;
      const auto elapsed = TimeOf([&] { got = HttpGetBytes(server.Url()); });
      const long growth = StatusKiB("VmHWM") - before;
      ASSERT_EQ(got.size(), kCap) << c.what;
      EXPECT_EQ(FirstWrongByte(got), std::string::npos) << c.what;
      EXPECT_LT(elapsed, 5s) << c.what;
      // The cap once, a buffer or two while it grows, libcurl's own buffers.
      // (ASan keeps freed blocks in quarantine; LeakSanitizer checks there.)
      if (!kAddressSanitizer) {
        EXPECT_LT(growth, 24 * 1024) << c.what << ": peak RSS grew by " << growth << " KiB";
      }
    }
    EXPECT_LT(sent, std::size_t{256} << 20) << c.what << ": the client stops reading at the cap";
  }
}

// Headers that never end hold nothing back either: libcurl refuses an
// over-long header block, and the call gives nothing.
TEST_F(HttpHostilePeerTest, EndlessHeadersGiveNothing) {
  SetHttpLimitsForTesting({.connect = 5s, .stall = 2s, .total = 20s});
  struct {
    const char* what;
    std::string head;
    std::string repeated;
  } cases[] = {
      {"one header line without end", "HTTP/1.0 200 OK\r\nX-Long: ", std::string(4096, 'h')},
      {"header lines without end", "HTTP/1.0 200 OK\r\n", "X-Again: " + std::string(100, 'h') + "\r\n"},
  };
  for (const auto& c : cases) {
    RawServer server([&](RawServer&, int connection, const std::string&) {
      if (!RawServer::Send(connection, c.head)) return;
      for (int i = 0; i < 100'000 && RawServer::Send(connection, c.repeated); ++i) {
      }
    });
    ByteSet got;
    const auto elapsed = TimeOf([&] { got = HttpGetBytes(server.Url()); });
    EXPECT_TRUE(got.empty()) << c.what;
    EXPECT_LT(elapsed, 5s) << c.what;
  }
}

// Redirects that go round: the eleventh is refused and nothing is kept, the
// bodies of the redirects included.
TEST_F(HttpHostilePeerTest, ARedirectLoopEndsAfterTenRedirectsWithNothing) {
  SetHttpLimitsForTesting({.connect = 5s, .stall = 2s, .total = 10s});
  const auto redirectTo = [](std::string location) {
    return [location](RawServer&, int connection, const std::string&) {
      RawServer::Send(connection,
                      "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 13\r\n\r\nredirect body");
    };
  };
  {
    RawServer self(redirectTo("/again"));
    ByteSet got;
    const auto elapsed = TimeOf([&] { got = HttpGetBytes(self.Url("/again")); });
    EXPECT_TRUE(got.empty()) << AsString(got);
    EXPECT_EQ(self.Connections(), 11) << "the request and ten redirects";
    EXPECT_LT(elapsed, 5s);
  }
  {
    // Two servers sending the client to each other.
    std::string toB;
    RawServer a([&toB](RawServer&, int connection, const std::string&) {
      RawServer::Send(connection, "HTTP/1.1 301 Moved\r\nLocation: " + toB + "\r\nContent-Length: 0\r\n\r\n");
    });
    RawServer b(redirectTo(a.Url("/a")));
    toB = b.Url("/b");
    EXPECT_TRUE(HttpGetBytes(a.Url("/a")).empty());
    EXPECT_EQ(a.Connections() + b.Connections(), 11);
  }
}

// A redirect off the web is refused whatever way the scheme is written: the
// file is not read, and the redirect's own body is not kept either.
TEST_F(HttpHostilePeerTest, ARedirectToAFileOrAnotherSchemeReadsNothing) {
  char path[] = "/tmp/quorvane-hostile-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string secret = "the file's contents";
  ASSERT_EQ(::write(fd, secret.data(), secret.size()), static_cast<ssize_t>(secret.size()));
  ::close(fd);
  const std::string file = path;
  const std::string locations[] = {
      "file://" + file,       "FILE://" + file,        "File://localhost" + file, "file:" + file,
      "file:///../.." + file, "data:text/plain,hello", "sftp://127.0.0.1/x",      "smb://127.0.0.1/x",
      "rtsp://127.0.0.1/x",   "mqtt://127.0.0.1/x",
  };
  for (const std::string& location : locations) {
    RawServer redirector([&location](RawServer&, int connection, const std::string&) {
      RawServer::Send(connection, "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\nredirect body");
    });
    const ByteSet got = HttpGetBytes(redirector.Url());
    EXPECT_TRUE(got.empty()) << location << " gave " << AsString(got);
  }
  std::remove(path);
}

// Replies that are not HTTP give nothing, whatever bytes follow.
TEST_F(HttpHostilePeerTest, AReplyThatIsNotHttpGivesNothing) {
  SetHttpLimitsForTesting({.connect = 5s, .stall = 1s, .total = 10s});
  using namespace std::string_literals;
  struct {
    const char* what;
    std::string reply;
  } cases[] = {
      {"a page without a status line", "<html><body>poem</body></html>\r\n"},
      {"another protocol's greeting", "SSH-2.0-OpenSSH_9.2\r\n"},
      {"a TLS alert", "\x15\x03\x01\x00\x02\x02\x46"s},
      {"binary noise with zero bytes", "\x00\xFF\x00\x01\r\n\r\nbody"s},
      {"a status line without a code", "HTTP/1.0\r\n\r\nbody"},
      {"a status code that is no number", "HTTP/1.0 abc OK\r\n\r\nbody"},
      {"an unknown HTTP version", "HTTP/7.3 200 OK\r\n\r\nbody"},
      {"a status line that never ends", "HTTP/1.0 200 " + std::string(200'000, 'K')},
  };
  for (const auto& c : cases) {
    RawServer server([&c](RawServer&, int connection, const std::string&) { RawServer::Send(connection, c.reply); });
    ByteSet got;
    const auto elapsed = TimeOf([&] { got = HttpGetBytes(server.Url()); });
    EXPECT_EQ(test::Hex(got), "") << c.what;
    EXPECT_LT(elapsed, 3s) << c.what;
  }
}

// A reset (RST) in the middle of the body: the bytes that came before it are
// the reply; a reset before the body leaves nothing.
TEST_F(HttpHostilePeerTest, AResetMidBodyKeepsWhatCameBeforeIt) {
  SetHttpLimitsForTesting({.connect = 5s, .stall = 2s, .total = 10s});
  struct {
    const char* what;
    std::string before;  // what the server sends before it resets the connection
    std::string body;
  } cases[] = {
      {"reset after part of the body", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n<input type=", "<input type="},
      {"reset after part of a chunked body",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n10\r\nwor", "hellowor"},
      {"reset after the headers", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n", ""},
      {"reset in the headers", "HTTP/1.0 200 OK\r\nContent-Le", ""},
      {"reset before any reply", "", ""},
  };
  for (const auto& c : cases) {
    RawServer server([&c](RawServer& self, int connection, const std::string&) {
      RawServer::Send(connection, c.before);
      self.Pause(200ms);  // let the client take what came before the reset
      Reset(connection);
    });
    ByteSet got;
    const auto elapsed = TimeOf([&] { got = HttpGetBytes(server.Url()); });
    EXPECT_EQ(AsString(got), c.body) << c.what;
    EXPECT_LT(elapsed, 2s) << c.what;
  }
}

// Headers that promise a body which never comes, the connection then closed:
// nothing, at once.
TEST_F(HttpHostilePeerTest, HeadersWithoutABodyGiveNothing) {
  SetHttpLimitsForTesting({.connect = 5s, .stall = 2s, .total = 10s});
  struct {
    const char* what;
    std::string reply;
  } cases[] = {
      {"a length, then close", "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n"},
      {"chunked, no chunk, then close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"},
      {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nbody\r\n"},
      {"two lengths that disagree", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\nContent-Length: 6\r\n\r\n"},
      {"a negative length", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n"},
      {"no blank line after the headers", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"},
  };
  for (const auto& c : cases) {
    RawServer server([&c](RawServer&, int connection, const std::string&) { RawServer::Send(connection, c.reply); });
    ByteSet got;
    const auto elapsed = TimeOf([&] { got = HttpGetBytes(server.Url()); });
    EXPECT_EQ(AsString(got), "") << c.what;
    EXPECT_LT(elapsed, 2s) << c.what;
  }
}

}  // namespace
}  // namespace quorvane
