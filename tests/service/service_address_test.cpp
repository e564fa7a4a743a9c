#include "poem_window/service_address.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quorvane {
namespace {

TEST(ParseServiceAddress, AcceptsSchemeHostAndPort) {
  struct {
    std::string value;
    std::string address;
  } cases[] = {
      {"http://127.0.0.1:8765", "http://127.0.0.1:8765"},
      {"http://127.0.0.1:8765/", "http://127.0.0.1:8765"},
      {"https://poems.example.com", "https://poems.example.com"},
      {"https://poems.example.com/", "https://poems.example.com"},
      {"HTTP://Poems.Example.COM:80", "http://Poems.Example.COM:80"},
      {"http://localhost:00080", "http://localhost:80"},
      {"http://a:1", "http://a:1"},
      {"http://a:65535", "http://a:65535"},
      {"http://poem_service-2.internal", "http://poem_service-2.internal"},
      {"http://[::1]:8765", "http://[::1]:8765"},
      {"http://[::1]/", "http://[::1]"},
      {"http://[2001:db8::7]", "http://[2001:db8::7]"},
      {"http://[::ffff:127.0.0.1]:80", "http://[::ffff:127.0.0.1]:80"},
      {"http://" + std::string(63, 'a') + ".cn", "http://" + std::string(63, 'a') + ".cn"},
  };
  for (const auto& c : cases) {
    const ServiceAddress result = ParseServiceAddress(c.value);
    EXPECT_EQ(result.address, c.address) << c.value;
    EXPECT_EQ(result.error, "") << c.value;
  }
}

TEST(ParseServiceAddress, RefusesEverythingElseWithAReason) {
  const std::string refused[] = {
      "",
      "127.0.0.1:8765",   // no scheme
      "ftp://127.0.0.1",  // another scheme
      "file:///etc/passwd",
      "http:/127.0.0.1",
      "httpx://127.0.0.1",
      "http://",  // no host
      "http:///",
      "http://:8765",
      "http://127.0.0.1:8765/poem",  // a path
      "http://127.0.0.1//",
      "http://127.0.0.1/?mywords=a",  // a query
      "http://127.0.0.1?x",
      "http://127.0.0.1#top",   // a fragment
      "http://user@127.0.0.1",  // userinfo
      "http://user:secret@127.0.0.1:8765",
      " http://127.0.0.1",  // blanks and control characters
      "http://127.0.0.1 ",
      "http://127.0.0.1:87 65",
      "http://127.0.0.1\t",
      "http://127.0.0.1\r\nX-Injected: 1",
      std::string("http://127.0.0.1\0:1", 20),
      "http://\x7F"
      "a",
      "http://诗.example",  // non-ASCII host
      "http://127.0.0.1:",  // bad ports
      "http://127.0.0.1:0",
      "http://127.0.0.1:65536",
      "http://127.0.0.1:123456",
      "http://127.0.0.1:-1",
      "http://127.0.0.1:+80",
      "http://127.0.0.1:8o",
      "http://127.0.0.1:80:81",
      "http://::1",  // IPv6 without brackets
      "http://::1:8765",
      "http://[::1",
      "http://[::1]x",
      "http://[::1]:",
      "http://[fe80::1%25eth0]",  // a zone
      "http://[127.0.0.1]",
      "http://[]",
      "http://256.0.0.1",  // a host of digits must be IPv4
      "http://1.2.3",
      "http://.example.com",  // bad names
      "http://example..com",
      "http://example.com.",
      "http://-example.com",
      "http://example-.com",
      "http://exa$mple.com",
      "http://" + std::string(64, 'a') + ".cn",
      "http://" + std::string(254, 'a'),
  };
  for (const auto& value : refused) {
    const ServiceAddress result = ParseServiceAddress(value);
    EXPECT_EQ(result.address, "") << value;
    EXPECT_NE(result.error, "") << value;
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << value;
  }
}

// Sets or clears QUORVANE_POEM_SERVICE for one test and restores it after.
class PoemServiceAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv(kServiceAddressVariable)) saved_ = old;
  }
  void TearDown() override {
    if (saved_) {
      setenv(kServiceAddressVariable, saved_->c_str(), 1);
    } else {
      unsetenv(kServiceAddressVariable);
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(PoemServiceAddressTest, TakesTheBuildDefaultUnlessTheVariableIsSet) {
  unsetenv(kServiceAddressVariable);
  EXPECT_EQ(PoemServiceAddress().address, ParseServiceAddress(QUORVANE_POEM_SERVICE_DEFAULT).address);
  EXPECT_NE(PoemServiceAddress().address, "");

  setenv(kServiceAddressVariable, "", 1);
  EXPECT_EQ(PoemServiceAddress().address, ParseServiceAddress(QUORVANE_POEM_SERVICE_DEFAULT).address);

  setenv(kServiceAddressVariable, "HTTPS://poems.example.org:8443/", 1);
  const ServiceAddress result = PoemServiceAddress();
  EXPECT_EQ(result.address, "https://poems.example.org:8443");
  EXPECT_EQ(result.error, "");
}

TEST_F(PoemServiceAddressTest, NamesTheVariableAndQuotesABadValueSafely) {
  setenv(kServiceAddressVariable, "http://127.0.0.1:8765/x\x1b[2J\"", 1);
  const ServiceAddress result = PoemServiceAddress();
  EXPECT_EQ(result.address, "");
  EXPECT_NE(result.error.find("QUORVANE_POEM_SERVICE"), std::string::npos) << result.error;
  EXPECT_NE(result.error.find("\"http://127.0.0.1:8765/x\\x1B[2J\\x22\""), std::string::npos) << result.error;
  for (const char c : result.error) {
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << static_cast<int>(static_cast<unsigned char>(c));
  }
}

}  // namespace
}  // namespace quorvane
