#include "platform/net/http_client.h"

// Only the declarations are used: the calls go through CurlCalls below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr long kMaxRedirects = 10;

// The parts of libcurl that the client calls.
struct CurlCalls {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

// libcurl is loaded, and its global set-up run, on the first request rather
// than at start. Linked in, it would bring some twenty libraries with it (TLS,
// Kerberos, LDAP, SSH, IDN, ...), all loaded and relocated before the window's
// first frame: about 15 ms and 5 MiB on a start that may never ask the
// service. Null when the library cannot be loaded or set up; once loaded it
// stays until the process ends.
const CurlCalls* Curl() {
  static const CurlCalls* const curl = []() -> const CurlCalls* {
    void* library = dlopen(QUORVANE_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static CurlCalls calls;
    bool found = true;
    const auto bind = [library, &found](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
      found = found && call != nullptr;
    };
    bind(calls.globalInit, "curl_global_init");
    bind(calls.easyInit, "curl_easy_init");
    bind(calls.easySetopt, "curl_easy_setopt");
    bind(calls.easyPerform, "curl_easy_perform");
    bind(calls.easyCleanup, "curl_easy_cleanup");
    bind(calls.slistAppend, "curl_slist_append");
    bind(calls.slistFreeAll, "curl_slist_free_all");
    if (!found || calls.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &calls;
  }();
  return curl;
}

// Only made once Curl() has given the library.
struct EasyCleanup {
  void operator()(CURL* handle) const { Curl()->easyCleanup(handle); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { Curl()->slistFreeAll(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

std::mutex limitsMutex;
HttpLimits limits;

using Clock = std::chrono::steady_clock;

// What the callbacks of one request share.
struct Transfer {
  ByteSet body;
  std::size_t maxBodyBytes = 0;
  Clock::duration stall{};
  Clock::time_point lastByte;
  // The open connections, each with the bytes it had received when last
  // looked at.
  std::vector<std::pair<curl_socket_t, std::uint64_t>> connections;
};

// Whether the line was silent for longer than the stall bound before now.
// Bytes count as they reach a connection, not as libcurl hands them on (it
// passes header lines whole, so a header dripped byte by byte would look
// silent); and the silence is judged before the bytes that end it are noted,
// so a byte that comes after the bound does not save the call.
bool Stalled(Transfer& transfer) {
  const Clock::time_point now = Clock::now();
  const bool stalled = now - transfer.lastByte > transfer.stall;
  for (auto& [socket, received] : transfer.connections) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_bytes_received != received) {
      received = info.tcpi_bytes_received;
      transfer.lastByte = now;
    }
  }
  return stalled;
}

int NoteConnection(void* context, curl_socket_t socket, curlsocktype) {
  static_cast<Transfer*>(context)->connections.emplace_back(socket, 0);
  return CURL_SOCKOPT_OK;
}

int CloseConnection(void* context, curl_socket_t socket) {
  std::erase_if(static_cast<Transfer*>(context)->connections,
                [socket](const auto& connection) { return connection.first == socket; });
  return ::close(socket);
}

std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  if (Stalled(*transfer)) return 0;  // came after the bound: the transfer ends without it
  const std::size_t length = size * count;
  transfer->lastByte = Clock::now();
  const std::size_t room = transfer->maxBodyBytes - transfer->body.size();
  const std::size_t kept = std::min(length, room);
  transfer->body.insert(transfer->body.end(), data, data + kept);
  // Answering fewer bytes than offered ends the transfer: the rest is dropped.
  return kept;
}

std::size_t SeeHeader(char*, std::size_t size, std::size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  if (Stalled(*transfer)) return 0;
  transfer->lastByte = Clock::now();
  return size * count;
}

int WatchStall(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return Stalled(*static_cast<Transfer*>(context)) ? 1 : 0;
}

bool HasWebScheme(std::string_view url) {
  const auto startsWith = [url](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

// A bound in milliseconds as libcurl takes it; 0 would mean "no bound".
long Milliseconds(std::chrono::milliseconds value) {
  return static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(value.count(), 1, 0x7FFFFFFF));
}

}  // namespace

void SetHttpLimitsForTesting(const HttpLimits& newLimits) {
  const std::lock_guard lock(limitsMutex);
  limits = newLimits;
}

HttpLimits CurrentHttpLimits() {
  const std::lock_guard lock(limitsMutex);
  return limits;
}

ByteSet HttpGetBytes(const GbkText& url) {
  // A text ends at its first zero byte; so does the URL handed to libcurl.
  const std::string_view address(url.c_str());
  if (!HasWebScheme(address)) return {};
  const CurlCalls* const curl = Curl();
  if (curl == nullptr) return {};
  const HttpLimits bounds = CurrentHttpLimits();

  // Made before the handle, so that it outlives the handle's clean-up, which
  // may close connections through CloseConnection.
  Transfer transfer;
  transfer.maxBodyBytes = bounds.maxBodyBytes;
  transfer.stall = bounds.stall;
  transfer.lastByte = Clock::now();

  EasyHandle easy(curl->easyInit());
  if (!easy) return {};
  curl_slist* headers = curl->slistAppend(nullptr, "Pragma: no-cache");
  if (headers) headers = curl->slistAppend(headers, "Cache-Control: no-cache");
  const HeaderList headerList(headers);
  if (!headerList) return {};

  CURL* h = easy.get();
  bool ok = curl->easySetopt(h, CURLOPT_URL, std::string(address).c_str()) == CURLE_OK;
  const auto set = [&ok, h, curl](CURLoption option, auto value) {
    if (ok) ok = curl->easySetopt(h, option, value) == CURLE_OK;
  };
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  set(CURLOPT_USERAGENT, kUserAgent);
  set(CURLOPT_HTTPHEADER, headerList.get());
  set(CURLOPT_PROXY, "");  // "" also overrides the proxy variables of the environment
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(bounds.connect));
  set(CURLOPT_TIMEOUT_MS, Milliseconds(bounds.total));
  set(CURLOPT_WRITEFUNCTION, KeepBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  set(CURLOPT_HEADERFUNCTION, SeeHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  set(CURLOPT_XFERINFOFUNCTION, WatchStall);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_SOCKOPTFUNCTION, NoteConnection);
  set(CURLOPT_SOCKOPTDATA, static_cast<void*>(&transfer));
  set(CURLOPT_CLOSESOCKETFUNCTION, CloseConnection);
  set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(&transfer));
  if (!ok) return {};

  // Whatever ended the transfer, the bytes kept so far are the reply.
  curl->easyPerform(h);
  return std::move(transfer.body);
}

}  // namespace quorvane
