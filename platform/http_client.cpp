#include "platform/http_client.h"

#include <curl/curl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <string_view>
#include <vector>

namespace quorvane {
namespace {

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr long kMaxRedirects = 10;

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

std::mutex limitsMutex;
HttpLimits limits;

// libcurl's global set-up, done once, on the first request rather than at
// start, so a start-up that never asks the service does not pay for it.
bool CurlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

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
  if (!HasWebScheme(address) || !CurlReady()) return {};
  const HttpLimits bounds = CurrentHttpLimits();

  // Made before the handle, so that it outlives the handle's clean-up, which
  // may close connections through CloseConnection.
  Transfer transfer;
  transfer.maxBodyBytes = bounds.maxBodyBytes;
  transfer.stall = bounds.stall;
  transfer.lastByte = Clock::now();

  EasyHandle easy(curl_easy_init());
  if (!easy) return {};
  curl_slist* headers = curl_slist_append(nullptr, "Pragma: no-cache");
  if (headers) headers = curl_slist_append(headers, "Cache-Control: no-cache");
  const HeaderList headerList(headers);
  if (!headerList) return {};

  CURL* h = easy.get();
  bool ok = curl_easy_setopt(h, CURLOPT_URL, std::string(address).c_str()) == CURLE_OK;
  const auto set = [&ok, h](CURLoption option, auto value) {
    if (ok) ok = curl_easy_setopt(h, option, value) == CURLE_OK;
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
  curl_easy_perform(h);
  return std::move(transfer.body);
}

}  // namespace quorvane
