#pragma once
// The HTTP client of the web service: one request at a time per call, any
// thread. The service's host, port and API folder are configuration (the
// engine root reads them from the settings); nothing here names a server.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/WinTypes.h"

// Performs one HTTP request to http://host:port/path and stores the response
// body in reply. path may carry a query after '?'. verb is an HTTP method
// ("GET", "POST", ...); the body is sent with every verb but GET. Returns 0
// when the server answered with a status below 400; E_FAIL on a bad host,
// path or verb, a network failure, an error status or an oversized reply
// (reply is then empty).
HRESULT RemoteCall(const std::string& body, std::string& reply, const std::string& host, int port,
                   const std::string& path, const std::string& verb);

struct WebServiceConfig {
  std::string host;                                // empty: the service is not configured
  int port = 80;
  std::string apiPath = "/ForTirvaPhpProject/api/";  // folder of the gallery scripts
};

// The hardware address of the first network adapter that is not a loopback
// and has a non-zero address; none when there is no such adapter.
using AdapterAddress = std::array<uint8_t, 6>;
using AdapterAddressSource = std::function<std::optional<AdapterAddress>()>;
// Replaces the source (tests); an empty function restores the system's.
void SetAdapterAddressSource(AdapterAddressSource source);
std::optional<AdapterAddress> ReadFirstAdapterAddress();

// The adapter address as 12 upper-case hex digits (zeros without an
// adapter), followed by text.
std::string GetLoginCode(const std::string& text);

// The user id for the login code of text; -1 on failure or the reply "00".
int GetUserLogin(const WebServiceConfig& service, const std::string& text);
// Free gallery space in kilobytes; 0 for the reply "00", -1 on failure.
int GetUserSpaces(const WebServiceConfig& service, int userId);
// The user's folder name; empty on failure or the reply "00".
std::string GetUserDir(const WebServiceConfig& service, int userId);

// The request path of a new tour; the strings are inserted as given (the
// caller encodes the description).
std::string GenCubeRequest(const WebServiceConfig& service, int userId, const std::string& description,
                           const std::string& url, unsigned hotnum, unsigned imgSize);
