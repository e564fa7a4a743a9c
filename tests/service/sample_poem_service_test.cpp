#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "hex.h"
#include "loopback.h"
#include "platform/net/http_client.h"
#include "platform/text/code_pages.h"
#include "tools/sample_poem_service/poem_service.h"

extern char** environ;

namespace quorvane::sample {
namespace {

using namespace std::chrono_literals;

const std::string kStartMarker = "<input type=\"hidden\" name=\"content\" value=\"";
const std::string kEndMarker = " <input type=\"hidden\" name=\"title\"";

std::u16string Utf16(std::string_view utf8) {
  std::u16string units(utf8.size() + 1, u'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), units.data(),
                                    static_cast<int>(units.size()));
  units.resize(static_cast<std::size_t>(n));
  return units;
}

std::string Gbk(const std::u16string& units) {
  std::string bytes(units.size() * 2 + 1, '\0');
  const int n = WideCharToMultiByte(CP_GBK, 0, units.data(), static_cast<int>(units.size()), bytes.data(),
                                    static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(static_cast<std::size_t>(n));
  return bytes;
}

std::string Gbk(std::string_view utf8) { return Gbk(Utf16(utf8)); }

// What the program makes of a page: the text between the first start marker
// and the next end marker, without the characters U+0020..U+007F, in GBK.
// "" when a marker is missing.
std::string PoemTextOf(const std::string& page) {
  const std::size_t start = page.find(kStartMarker);
  if (start == std::string::npos) return "";
  const std::size_t from = start + kStartMarker.size();
  const std::size_t end = page.find(kEndMarker, from);
  if (end == std::string::npos) return "";
  std::u16string kept;
  for (const char16_t unit : Utf16(page.substr(from, end - from))) {
    if (unit < 0x20 || unit > 0x7F) kept += unit;
  }
  return Gbk(kept);
}

// Checks that `poem` is 28 double-byte characters whose lines start with the
// GBK forms of `heads` (UTF-8), in order.
void ExpectPoemWithHeads(const std::string& poem, const std::string& heads, const std::string& what) {
  ASSERT_EQ(poem.size(), 56u) << what << ": " << test::Hex(poem);
  for (std::size_t i = 0; i < poem.size(); i += 2) {
    EXPECT_GE(static_cast<unsigned char>(poem[i]), 0x81) << what << " at byte " << i;
  }
  const std::string gbkHeads = Gbk(heads);
  ASSERT_EQ(gbkHeads.size() % 2, 0u) << what;
  for (std::size_t line = 0; line < gbkHeads.size() / 2; ++line) {
    EXPECT_EQ(test::Hex(poem.substr(line * 14, 2)), test::Hex(gbkHeads.substr(line * 2, 2)))
        << what << ": head of line " << line + 1;
  }
}

TEST(AnswerPoemQuery, HeadsTheLinesWithTheCharactersTheProgramKeeps) {
  struct {
    const char* what;
    std::string mywords;
    std::string heads;  // the expected first characters of the lines
  } cases[] = {
      {"name and auspicious character", "王喜", "王喜"},
      {"only the first four", "一二三四五六", "一二三四"},
      {"ASCII passed over", "Tom 喜", "喜"},
      {"blanks and control characters passed over", " 王\t\r\n喜\x7F", "王喜"},
      {"no character to use", "Tom-1.2", ""},
      {"a character GBK lacks", "😀王", "王"},
      {"a character GBK lacks (plane 2)", "𠀀王", "王"},
      {"the euro sign is one byte in GBK", "€王", "王"},
      {"a C1 control", "\xC2\x80王", "王"},
      {"Latin with a two-byte GBK form", "é王", "é王"},
      {"full-width punctuation", "！王", "！王"},
  };
  for (const auto& c : cases) {
    const PoemReply reply = AnswerPoemQuery(c.mywords, "7");
    EXPECT_EQ(reply.status, 200) << c.what;
    ExpectPoemWithHeads(PoemTextOf(reply.body), c.heads, c.what);
  }
}

TEST(AnswerPoemQuery, EveryPhraseFitsEveryLine) {
  // Twelve heads in a row give the phrase choice every remainder, so each
  // built-in phrase lands on each line at least once.
  for (char32_t head = U'\u4E00'; head < U'\u4E0C'; ++head) {
    const std::string mywords = {static_cast<char>(0xE4), static_cast<char>(0xB8),
                                 static_cast<char>(0x80 + (head - 0x4E00))};
    for (const std::string& words : {mywords, mywords + mywords + mywords + mywords}) {
      const PoemReply reply = AnswerPoemQuery(words, "7");
      EXPECT_EQ(reply.status, 200);
      ExpectPoemWithHeads(PoemTextOf(reply.body), words, test::Hex(words));
    }
  }
}

TEST(AnswerPoemQuery, RefusesBadQueriesWithAPageWithoutMarkers) {
  struct {
    const char* what;
    std::optional<std::string> mywords, type;
  } cases[] = {
      {"no mywords", std::nullopt, "7"},
      {"empty mywords", "", "7"},
      {"no type", "王", std::nullopt},
      {"type 8", "王", "8"},
      {"type 07", "王", "07"},
      {"type 7 with a blank", "王", "7 "},
      {"a stray byte", "\xFF", "7"},
      {"a character cut short", "\xE7\x8E", "7"},
      {"GBK instead of UTF-8", "\xCD\xF5", "7"},
      {"an overlong form", "\xC0\xAF", "7"},
      {"a surrogate", "\xED\xA0\x80", "7"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "7"},
  };
  for (const auto& c : cases) {
    const PoemReply reply = AnswerPoemQuery(c.mywords, c.type);
    EXPECT_EQ(reply.status, 400) << c.what;
    EXPECT_EQ(reply.body.find("name=\"content\""), std::string::npos) << c.what;
    EXPECT_EQ(reply.body.find("name=\"title\""), std::string::npos) << c.what;
  }
}

TEST(PoemPage, PutsTheContentBetweenTheMarkers) {
  const std::string page = PoemPage("a\tb", "t");
  EXPECT_NE(page.find(kStartMarker + "a\tb\"> <input type=\"hidden\" name=\"title\" value=\"t\">"), std::string::npos)
      << page;
}

// The service on a free port, logging into a temporary file.
class SamplePoemServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::tmpfile();
    ASSERT_NE(log_, nullptr);
    service_ = std::make_unique<SamplePoemService>(log_);
    ASSERT_GT(service_->Bind("127.0.0.1", 0), 0);
    ASSERT_TRUE(service_->Start());
  }
  void TearDown() override {
    service_.reset();
    if (log_) std::fclose(log_);
  }
  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(service_->Port()) + target;
  }
  std::string Log() const {
    std::string text;
    std::rewind(log_);
    for (int c; (c = std::fgetc(log_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

  std::FILE* log_ = nullptr;
  std::unique_ptr<SamplePoemService> service_;
};

TEST_F(SamplePoemServiceTest, ServesThePoemPageToTheProgramsClient) {
  const std::string target = "/?mywords=%E7%8E%8B%E5%96%9C&type=7";
  const ByteSet body = HttpGetBytes(Url(target));
  const std::string page(body.begin(), body.end());
  ExpectPoemWithHeads(PoemTextOf(page), "王喜", "page");

  const auto requests = service_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "GET " + target + " HTTP/1.0");
  EXPECT_EQ(requests[0].userAgent, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(Log(), "GET " + target + " HTTP/1.0\n");
}

TEST_F(SamplePoemServiceTest, AnswersStatusAndTypeOverHttp) {
  struct {
    const char* target;
    int status;
  } cases[] = {
      {"/?mywords=%E7%8E%8B%E5%96%9C&type=7", 200},
      {"/?type=7&mywords=abc%E5%96%9C", 200},
      {"/?type=7", 400},
      {"/?mywords=%E7%8E%8B", 400},
      {"/?mywords=%E7%8E%8B&type=6", 400},
      {"/?mywords=%FF&type=7", 400},
      {"/?mywords=%CD%F5&type=7", 400},
  };
  httplib::Client client("127.0.0.1", service_->Port());
  for (const auto& c : cases) {
    const auto response = client.Get(c.target);
    ASSERT_TRUE(response) << c.target;
    EXPECT_EQ(response->status, c.status) << c.target;
    EXPECT_EQ(response->get_header_value("Content-Type"), "text/html; charset=utf-8") << c.target;
    EXPECT_EQ(PoemTextOf(response->body).empty(), c.status != 200) << c.target;
  }
  EXPECT_EQ(service_->Requests().size(), std::size(cases));
}

// Padding grows poem pages to the size asked and leaves the poem, the markers
// and error pages as they were.
TEST(SamplePoemServicePadding, GrowsPoemPagesOnly) {
  constexpr std::size_t kPadded = 10 * 1024;
  SamplePoemService plain(nullptr);
  SamplePoemService padded(nullptr);
  padded.SetPagePadding(kPadded);
  for (SamplePoemService* service : {&plain, &padded}) {
    ASSERT_GT(service->Bind("127.0.0.1", 0), 0);
    ASSERT_TRUE(service->Start());
  }
  const auto get = [](const SamplePoemService& service, const char* target) {
    httplib::Client client("127.0.0.1", service.Port());
    const auto response = client.Get(target);
    return response ? response->body : std::string("(no reply)");
  };
  const char* poem = "/?mywords=%E7%8E%8B%E5%96%9C&type=7";
  const std::string small = get(plain, poem);
  const std::string big = get(padded, poem);
  EXPECT_LT(small.size(), kPadded);
  EXPECT_GE(big.size(), kPadded);
  EXPECT_LT(big.size(), kPadded + 64);
  EXPECT_EQ(PoemTextOf(big), PoemTextOf(small));
  EXPECT_FALSE(PoemTextOf(big).empty());
  EXPECT_LT(big.find("<body>"), big.find("<div class=\"more\">"));
  EXPECT_LT(big.find("</div>"), big.find(kStartMarker));

  const char* refused = "/?mywords=%E7%8E%8B&type=6";
  EXPECT_EQ(get(padded, refused), get(plain, refused));
}

TEST_F(SamplePoemServiceTest, SecondServiceCannotTakeTheSamePort) {
  SamplePoemService other(nullptr);
  EXPECT_EQ(other.Bind("127.0.0.1", service_->Port()), -1);
}

// The executable, as the run script starts it.
int RunService(std::vector<std::string> args, pid_t& pid) {
  args.insert(args.begin(), SAMPLE_POEM_SERVICE_PATH);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SamplePoemServiceProgram, ServesOnThePortGiven) {
  const int port = test::UnusedPort();
  pid_t pid = 0;
  ASSERT_EQ(RunService({"--port", std::to_string(port)}, pid), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?mywords=%E7%8E%8B&type=7";
  std::string page;
  for (int attempt = 0; attempt < 100 && page.empty(); ++attempt) {
    const ByteSet body = HttpGetBytes(url);
    page.assign(body.begin(), body.end());
    if (page.empty()) std::this_thread::sleep_for(50ms);
  }
  kill(pid, SIGTERM);
  WaitForExit(pid);
  ExpectPoemWithHeads(PoemTextOf(page), "王", "page");
}

TEST(SamplePoemServiceProgram, RefusesBadArgumentsWithStatus2) {
  const std::vector<std::string> cases[] = {
      {"--port"}, {"--port", "x"}, {"--port", "65536"}, {"--port=-1"}, {"--verbose"},
  };
  for (const auto& args : cases) {
    pid_t pid = 0;
    ASSERT_EQ(RunService(args, pid), 0);
    EXPECT_EQ(WaitForExit(pid), 2) << args.back();
  }
}

}  // namespace
}  // namespace quorvane::sample
