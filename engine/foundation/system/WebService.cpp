#include "foundation/system/WebService.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// A reply beyond this is refused rather than held in memory.
constexpr size_t kMaxReplyBytes = 16u << 20;
constexpr long kConnectTimeoutSecs = 10;
constexpr long kTransferTimeoutSecs = 60;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsValidHost(const std::string& host) {
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
  });
}

// A method is a token of upper-case letters; it goes into the request line.
bool IsValidVerb(const std::string& verb) {
  return !verb.empty() && std::all_of(verb.begin(), verb.end(), [](unsigned char c) { return c >= 'A' && c <= 'Z'; });
}

// An absolute path (with an optional query) without spaces or control bytes.
bool IsValidPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  return std::all_of(path.begin(), path.end(), [](unsigned char c) { return c > 0x20 && c != 0x7F; });
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The URL from its parts, each checked by libcurl's URL parser.
std::unique_ptr<CURLU, CurlDeleter> BuildUrl(const std::string& host, int port, const std::string& path) {
  std::unique_ptr<CURLU, CurlDeleter> url(curl_url());
  if (!url) return nullptr;
  const size_t q = path.find('?');
  const std::string portText = std::to_string(port);
  bool ok = curl_url_set(url.get(), CURLUPART_SCHEME, "http", 0) == CURLUE_OK &&
            curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK &&
            curl_url_set(url.get(), CURLUPART_PORT, portText.c_str(), 0) == CURLUE_OK &&
            curl_url_set(url.get(), CURLUPART_PATH, path.substr(0, q).c_str(), 0) == CURLUE_OK;
  if (ok && q != std::string::npos)
    ok = curl_url_set(url.get(), CURLUPART_QUERY, path.substr(q + 1).c_str(), 0) == CURLUE_OK;
  if (!ok) return nullptr;
  return url;
}

size_t AppendReply(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<std::string*>(user);
  const size_t n = size * count;
  if (reply->size() + n > kMaxReplyBytes) return 0;  // ends the transfer with an error
  reply->append(data, n);
  return n;
}

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::optional<int> ParseInt(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
  return value;
}

// Asks one gallery script; the trimmed reply, or none on failure.
std::optional<std::string> AskGallery(const WebServiceConfig& service, const std::string& script,
                                      const std::string& query) {
  if (service.host.empty()) {
    printf("The web service host is not configured\n");
    return std::nullopt;
  }
  std::string reply;
  if (RemoteCall("", reply, service.host, service.port, service.apiPath + script + "?" + query, "GET") != 0)
    return std::nullopt;
  return Trimmed(reply);
}

std::string EscapeQueryValue(const std::string& value) {
  char* escaped = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
  if (!escaped) return {};
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

std::mutex g_sourceMutex;
AdapterAddressSource g_adapterSource;

std::optional<AdapterAddress> SystemAdapterAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<AdapterAddress> found;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    if (ll->sll_halen != 6) continue;
    AdapterAddress mac;
    std::copy(ll->sll_addr, ll->sll_addr + 6, mac.begin());
    if (std::any_of(mac.begin(), mac.end(), [](uint8_t b) { return b != 0; })) found = mac;
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

HRESULT RemoteCall(const std::string& body, std::string& reply, const std::string& host, int port,
                   const std::string& path, const std::string& verb) {
  reply.clear();
  if (!IsValidHost(host) || port < 1 || port > 65535 || !IsValidPath(path) || !IsValidVerb(verb)) {
    printf("RemoteCall: refused request %s %s:%d%s\n", verb.c_str(), host.c_str(), port, path.c_str());
    return E_FAIL;
  }
  InitCurlOnce();
  auto url = BuildUrl(host, port, path);
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!url || !curl) return E_FAIL;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_CURLU, url.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSecs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kTransferTimeoutSecs);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendReply);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  if (verb == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
    if (verb != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }
  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK || status >= 400 || status == 0) {
    printf("RemoteCall: %s %s:%d%s failed: %s (status %ld)\n", verb.c_str(), host.c_str(), port, path.c_str(),
           curl_easy_strerror(rc), status);
    reply.clear();
    return E_FAIL;
  }
  return 0;
}

void SetAdapterAddressSource(AdapterAddressSource source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_adapterSource = std::move(source);
}

std::optional<AdapterAddress> ReadFirstAdapterAddress() {
  AdapterAddressSource source;
  {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    source = g_adapterSource;
  }
  return source ? source() : SystemAdapterAddress();
}

std::string GetLoginCode(const std::string& text) {
  const AdapterAddress mac = ReadFirstAdapterAddress().value_or(AdapterAddress{});
  char hex[13];
  snprintf(hex, sizeof hex, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return hex + text;
}

int GetUserLogin(const WebServiceConfig& service, const std::string& text) {
  auto reply = AskGallery(service, "getUserLogin.php", "code=" + EscapeQueryValue(GetLoginCode(text)));
  if (!reply || *reply == "00") return -1;
  return ParseInt(*reply).value_or(-1);
}

int GetUserSpaces(const WebServiceConfig& service, int userId) {
  auto reply = AskGallery(service, "getUserSpaces.php", "code=" + std::to_string(userId));
  if (!reply) return -1;
  if (*reply == "00") return 0;
  return ParseInt(*reply).value_or(-1);
}

std::string GetUserDir(const WebServiceConfig& service, int userId) {
  auto reply = AskGallery(service, "getUserDir.php", "code=" + std::to_string(userId));
  if (!reply || *reply == "00") return {};
  return *reply;
}

std::string GenCubeRequest(const WebServiceConfig& service, int userId, const std::string& description,
                           const std::string& url, unsigned hotnum, unsigned imgSize) {
  return service.apiPath + "swf_add_process.php?user_id=" + std::to_string(userId) +
         "&description=" + description + "&url=" + url + "&hotnum=" + std::to_string(hotnum) +
         "&imgSize=" + std::to_string(imgSize);
}
