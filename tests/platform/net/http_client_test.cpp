/*
 * Runs HttpGetBytes against loopback servers: RawServer answers with fixed bytes and records
 * requests and connections, and HttplibServer serves routed handlers for the redirect tests.
 * Several tests shorten the client's bounds with SetHttpLimitsForTesting and time the call with
 * TimeOf. TearDown restores the default HttpLimits, so no test's bounds carry into the next.
 * Together they show two outcomes: the body that arrived is returned whatever the status, and
 * nothing is returned for refused schemes, failed connects or too many redirects.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hex.h"
#include "loopback.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::HttplibServer;
using test::RawServer;

// The iterator range carries the length, so NUL bytes survive into the string that EXPECT_EQ
// compares and prints.
std::string AsString(const ByteSet& bytes) { return {bytes.begin(), bytes.end()}; }

// A raw server that answers every request with `reply` and closes.
RawServer::Handler Answer(std::string reply) {
  // The reply is captured by value because the handler runs after Answer has returned; a reference
  // to the parameter would dangle.
  return [reply](RawServer&, int connection, const std::string&) { RawServer::Send(connection, reply); };
}

template <typename F>
std::chrono::milliseconds TimeOf(F&& f) {
  // steady_clock, so a wall-clock change during the call cannot skew the measured time.
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Puts the client's bounds back to their defaults after each test.
class HttpGetBytesTest : public ::testing::Test {
 protected:
  void TearDown() override { SetHttpLimitsForTesting(HttpLimits{}); }
};

TEST_F(HttpGetBytesTest, SendsAnHttp10GetWithTheUserAgentAndNoCache) {
  RawServer server(Answer("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\npoem"));
  // The query is already percent-encoded; the request line checked below shows it is sent as
  // given, not encoded a second time.
  const ByteSet body = HttpGetBytes(server.Url("/?mywords=%E7%8E%8B%E5%96%9C&type=7"));
  EXPECT_EQ(AsString(body), "poem");

  const auto requests = server.Requests();
  // ASSERT, not EXPECT, since requests[0] below would be out of range on an empty list.
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests[0];
  EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /?mywords=%E7%8E%8B%E5%96%9C&type=7 HTTP/1.0");
  EXPECT_NE(request.find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"), std::string::npos)
      << request;
  EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nPragma: no-cache\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nCache-Control: no-cache\r\n"), std::string::npos);
  // No conditional header, so a server has no reason to answer 304 with an empty body.
  EXPECT_EQ(request.find("If-Modified-Since"), std::string::npos);
}

TEST_F(HttpGetBytesTest, IgnoresTheProxyVariablesOfTheEnvironment) {
  RawServer proxy(Answer("HTTP/1.0 200 OK\r\n\r\nfrom the proxy"));
  RawServer server(Answer("HTTP/1.0 200 OK\r\n\r\nfrom the server"));
  // Every proxy variable names the proxy, and the exemptions are cleared: one
  // that covers 127.0.0.1 (as many machines set) would send even a client that
  // follows the variables straight to the server.
  const char* proxies[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  const char* exemptions[] = {"no_proxy", "NO_PROXY"};
  // Each variable's old value, or nullopt when it was unset, so the restore loop can tell setting
  // back from unsetting.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  const auto save = [&saved](const char* name) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  };
  for (const char* name : proxies) {
    save(name);
    setenv(name, proxy.Url("").c_str(), 1);
  }
  for (const char* name : exemptions) {
    save(name);
    unsetenv(name);
  }
  // The variables are restored right after the call, before any check, so later tests see the
  // environment as it was.
  const ByteSet body = HttpGetBytes(server.Url());
  for (const auto& [name, value] : saved) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  EXPECT_EQ(AsString(body), "from the server");
  // Zero connections shows the proxy was never contacted, not merely that its answer was ignored.
  EXPECT_EQ(proxy.Connections(), 0);
}

TEST_F(HttpGetBytesTest, ReturnsTheBodyThatArrivedWhateverTheStatus) {
  struct {
    const char* what;
    std::string reply;
    std::string body;
  } cases[] = {
      {"poem page", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello"},
      {"body until the server closes", "HTTP/1.0 200 OK\r\n\r\nno length given", "no length given"},
      {"not found", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>gone</p>", "<p>gone</p>"},
      {"server error", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops", "oops"},
      {"a NUL inside the body", std::string("HTTP/1.0 200 OK\r\n\r\na\0b\0", 23), std::string("a\0b\0", 4)},
      {"cut short of its length", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly this came", "only this came"},
      {"empty body", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"headers cut short", "HTTP/1.0 200 OK\r\nContent-Ty", ""},
      {"connection closed at once", "", ""},
  };
  for (const auto& c : cases) {
    RawServer server(Answer(c.reply));
    // Compared in hex, so a difference in NUL or other unprintable bytes shows plainly in the
    // failure message.
    EXPECT_EQ(test::Hex(HttpGetBytes(server.Url())), test::Hex(Bytes(c.body))) << c.what;
  }
}

TEST_F(HttpGetBytesTest, GivesNothingWhenNoServerListens) {
  const auto elapsed = TimeOf([] {
    EXPECT_TRUE(HttpGetBytes("http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/?mywords=a").empty());
  });
  // Loopback refuses a connect to an unused port at once; the 5 s bound only catches a client that
  // waits or retries.
  EXPECT_LT(elapsed, 5s);
}

TEST_F(HttpGetBytesTest, FollowsUpToTenRedirects) {
  HttplibServer server;
  // /hop/N answers with a redirect to /hop/N-1 (a relative one on odd N);
  // /hop/0 is the page.
  server.server.Get(R"(/hop/(\d+))", [&server](const httplib::Request& request, httplib::Response& response) {
    const int n = std::stoi(request.matches[1]);
    if (n == 0) {
      response.set_content("landed", "text/plain");
      return;
    }
    const std::string next = "/hop/" + std::to_string(n - 1);
    response.status = 302;
    // Odd N gives a relative Location and even N an absolute one, so one chain checks both forms:
    // /hop/3 goes to /hop/2 by path, then to /hop/1 by full URL.
    response.set_header("Location", n % 2 ? next : server.Url(next));
    response.set_content("redirect body " + std::to_string(n), "text/plain");
  });
  ASSERT_TRUE(server.Start());
  struct {
    int hops;
    const char* body;
  } cases[] = {{0, "landed"}, {1, "landed"}, {2, "landed"}, {10, "landed"}, {11, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(AsString(HttpGetBytes(server.Url("/hop/" + std::to_string(c.hops)))), c.body) << c.hops << " hops";
  }
}

TEST_F(HttpGetBytesTest, RefusesSchemesOtherThanHttpAndHttps) {
  // The refused targets point at a raw server: nothing may reach it.
  RawServer target(Answer("HTTP/1.0 200 OK\r\n\r\nshould never be read"));
  const std::string hostPort = "127.0.0.1:" + std::to_string(target.Port());
  const std::string refused[] = {
      "file:///etc/hostname",      "ftp://" + hostPort + "/", "gopher://" + hostPort + "/",
      "dict://" + hostPort + "/x", "telnet://" + hostPort,    "ldap://" + hostPort + "/",
  };

  HttplibServer redirector;
  redirector.server.Get("/away", [](const httplib::Request& request, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", request.get_param_value("to"));
    response.set_content("redirect body", "text/plain");
  });
  ASSERT_TRUE(redirector.Start());

  for (const std::string& url : refused) {
    EXPECT_TRUE(HttpGetBytes(url).empty()) << "asked for " << url;
    httplib::Params params{{"to", url}};
    // The refused URL goes into the query encoded, so its ':' and '/' reach get_param_value
    // intact.
    const std::string away = redirector.Url("/away?" + httplib::detail::params_to_query_str(params));
    EXPECT_TRUE(HttpGetBytes(away).empty()) << "redirected to " << url;
  }
  EXPECT_TRUE(HttpGetBytes(hostPort + "/?mywords=a").empty()) << "no scheme at all";
  EXPECT_EQ(target.Connections(), 0);
  // The scheme is matched without regard to case, as URLs have it.
  EXPECT_EQ(AsString(HttpGetBytes("HTTP://" + hostPort + "/")), "should never be read");
}

TEST_F(HttpGetBytesTest, EndsAStallWithinTheStallBound) {
  // The server holds the connection for 20 s and the connect and total bounds are far above 300
  // ms, so only the stall bound can end the call.
  SetHttpLimitsForTesting({.connect = 5s, .stall = 300ms, .total = 20s});
  struct {
    const char* what;
    std::string before;  // what the server sends before it stops sending
    std::string body;
  } cases[] = {
      {"silent after the request", "", ""},
      {"silent after the headers", "HTTP/1.0 200 OK\r\n\r\n", ""},
      {"silent after part of the body", "HTTP/1.0 200 OK\r\nContent-Length: 99\r\n\r\n<input", "<input"},
  };
  for (const auto& c : cases) {
    RawServer server([&c](RawServer& self, int connection, const std::string&) {
      RawServer::Send(connection, c.before);
      self.WaitForPeerToClose(connection, 20s);
    });
    ByteSet body;
    const auto elapsed = TimeOf([&] { body = HttpGetBytes(server.Url()); });
    EXPECT_EQ(AsString(body), c.body) << c.what;
    // The 250 ms floor leaves slack below the 300 ms bound for millisecond truncation; the 3 s
    // ceiling shows the call did not wait out the server.
    EXPECT_GE(elapsed, 250ms) << c.what;
    EXPECT_LT(elapsed, 3s) << c.what;
  }
}

TEST_F(HttpGetBytesTest, EndsATrickleWithinTheTotalBound) {
  // One byte every 50 ms never lets the 2 s stall bound fire, so only the 1.5 s total bound can
  // end the call.
  SetHttpLimitsForTesting({.connect = 5s, .stall = 2s, .total = 1500ms});
  RawServer server([](RawServer& self, int connection, const std::string&) {
    if (!RawServer::Send(connection, "HTTP/1.0 200 OK\r\n\r\n")) return;
    for (int i = 0; i < 200 && RawServer::Send(connection, "x"); ++i) self.Pause(50ms);
  });
  ByteSet body;
  const auto elapsed = TimeOf([&] { body = HttpGetBytes(server.Url()); });
  EXPECT_GE(elapsed, 1400ms);
  EXPECT_LT(elapsed, 4s);
  // At one byte per 50 ms, about 30 bytes arrive in 1.5 s. More than 5 and fewer than 200 shows
  // the body was cut in the middle.
  EXPECT_GT(body.size(), 5u);
  EXPECT_LT(body.size(), 200u);
  EXPECT_EQ(AsString(body), std::string(body.size(), 'x'));
}

TEST_F(HttpGetBytesTest, EndsAConnectionThatIsNeverAcceptedWithinTheConnectBound) {
  // A listener that never accepts, with its queue filled: the kernel drops
  // further connection requests, so connecting hangs.
  int port = 0;
  const int listener = test::ListenOnLoopback(0, port);
  ASSERT_GE(listener, 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, so each filler's connect returns at once instead of hanging the way the
    // client's should.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  SetHttpLimitsForTesting({.connect = 300ms, .stall = 20s, .total = 20s});
  ByteSet body;
  const auto elapsed = TimeOf([&] { body = HttpGetBytes("http://127.0.0.1:" + std::to_string(port) + "/"); });
  // Closed right after the call, whatever it returned, before the checks run.
  for (const int fd : fillers) ::close(fd);
  ::close(listener);
  EXPECT_TRUE(body.empty());
  EXPECT_GE(elapsed, 250ms);
  EXPECT_LT(elapsed, 3s);
}

TEST_F(HttpGetBytesTest, KeepsAtMostTheCapOfABody) {
  constexpr std::size_t kCap = 4096;
  SetHttpLimitsForTesting({.maxBodyBytes = kCap});
  std::string large;
  // A repeating a..z run, so a cut at the wrong offset shows as wrong content, not only a wrong
  // length.
  for (std::size_t i = 0; i < 100'000; ++i) large += static_cast<char>('a' + i % 26);
  struct {
    std::size_t sent;
    std::size_t kept;
  } cases[] = {{kCap - 1, kCap - 1}, {kCap, kCap}, {kCap + 1, kCap}, {large.size(), kCap}};
  for (const auto& c : cases) {
    const std::string body = large.substr(0, c.sent);
    // Content-Length matches the bytes sent, so only the cap can shorten what is kept.
    RawServer server(Answer("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(c.sent) + "\r\n\r\n" + body));
    EXPECT_EQ(AsString(HttpGetBytes(server.Url())), large.substr(0, c.kept)) << c.sent << " bytes sent";
  }
}

}  // namespace
}  // namespace quorvane
