#pragma once
// Test helper: a model library on the loopback interface. It answers the
// type query (a POST to a "/member/" page) with the type named in the page's
// address ("type=X"; without one "model.kmz"), and a download (a GET) with the
// model's bytes, slowly in pieces; pages whose address names a misbehaviour
// ("stall", "endless", "bounce", "missing") get it instead. Its front page
// ("/") is an HTML page titled kFrontPageTitle whose one link, a model page
// ("house.htm"), covers the whole window in kFrontPageColour.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundation/system/TestHttpServer.h"

namespace testing_support {

class TestModelLibrary {
 public:
  static constexpr const char* kFrontPageTitle = "Model Library";
  static constexpr uint32_t kFrontPageColour = 0x2050c0;

  explicit TestModelLibrary(std::string model, size_t piece = 16384)
      : m_Model(std::move(model)), m_Piece(piece),
        m_Server([this](int s, const std::string& request, const std::atomic<bool>& stop) { Answer(s, request, stop); }) {}
  int Port() const { return m_Server.Port(); }
  std::vector<std::string> Requests() const { return m_Server.Requests(); }
  size_t CountRequests(const std::string& firstLinePart) const {
    size_t n = 0;
    for (const auto& r : Requests()) n += r.substr(0, r.find("\r\n")).find(firstLinePart) != std::string::npos;
    return n;
  }
  // Pages "/link/<n>" (titled "Link <n>") show one whole-window link to
  // links[n]; "/to-file" answers with a redirect to a local file. Set before
  // the first request.
  void SetLinks(std::vector<std::string> links) { m_Links = std::move(links); }
  std::string LinkPageUrl(size_t n) const { return "http://127.0.0.1:" + std::to_string(Port()) + "/link/" + std::to_string(n); }
  // A member page; type, when given, is what the type query answers.
  std::string PageUrl(const std::string& name, const std::string& type = "") const {
    return "http://127.0.0.1:" + std::to_string(Port()) + "/member/" + name + "?member=do" +
           (type.empty() ? "" : "&type=" + type) + ";jsessionid=7";
  }

 private:
  static std::string Header(int status, const std::string& extra) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + extra + "Connection: close\r\n\r\n";
  }
  void Answer(int s, const std::string& request, const std::atomic<bool>& stop) {
    const std::string line = request.substr(0, request.find("\r\n"));
    if (line.rfind("GET / ", 0) == 0) {
      const std::string page = std::string("<html><head><title>") + kFrontPageTitle +
                               "</title></head><body style=\"margin:0\"><a id=\"house\" "
                               "href=\"/member/house.htm?member=do;jsessionid=7\" style=\"display:block;"
                               "position:fixed;left:0;top:0;right:0;bottom:0;background:#2050c0;color:#ffffff;font-size:32px\">"
                               "House</a></body></html>";
      LoopbackServer::WriteAll(s, Header(200, "Content-Type: text/html\r\nContent-Length: " +
                                                  std::to_string(page.size()) + "\r\n") + page);
      return;
    }
    if (line.rfind("GET /link/", 0) == 0) {
      const size_t n = std::strtoul(line.c_str() + 10, nullptr, 10);
      std::string href;
      for (char c : n < m_Links.size() ? m_Links[n] : std::string()) {
        href += c == '&' ? std::string("&amp;") : c == '"' ? std::string("&quot;") : c == '<' ? std::string("&lt;") : std::string(1, c);
      }
      const std::string page = "<html><head><title>Link " + std::to_string(n) +
                               "</title></head><body style=\"margin:0\"><a href=\"" + href +
                               "\" style=\"display:block;position:fixed;left:0;top:0;right:0;bottom:0;"
                               "background:#2050c0\">link</a></body></html>";
      LoopbackServer::WriteAll(s, Header(200, "Content-Type: text/html\r\nContent-Length: " +
                                                  std::to_string(page.size()) + "\r\n") + page);
      return;
    }
    if (line.rfind("GET /to-file ", 0) == 0) {
      LoopbackServer::WriteAll(s, Header(302, "Location: file:///etc/hostname\r\nContent-Length: 0\r\n"));
      return;
    }
    if (line.rfind("POST ", 0) == 0) {
      const size_t at = line.find("type=");
      const std::string reply = at == std::string::npos ? "model.kmz" : line.substr(at + 5, line.find_first_of("&; ", at) - at - 5);
      LoopbackServer::WriteAll(s, Header(200, "Content-Length: " + std::to_string(reply.size()) + "\r\n") + reply);
      return;
    }
    if (line.find("missing") != std::string::npos) {
      LoopbackServer::WriteAll(s, Header(404, "Content-Length: 0\r\n"));
    } else if (line.find("bounce") != std::string::npos) {
      LoopbackServer::WriteAll(s, Header(302, "Location: /member/bounce?member=do&n=" + std::to_string(++m_Bounces) +
                                                  "\r\nContent-Length: 0\r\n"));
    } else if (line.find("stall") != std::string::npos) {
      LoopbackServer::WriteAll(s, Header(200, "Content-Length: " + std::to_string(m_Model.size()) + "\r\n") +
                                      m_Model.substr(0, 100));
      WaitForClose(s, stop);
    } else if (line.find("endless") != std::string::npos) {
      // No announced size, and more bytes than any limit.
      if (!LoopbackServer::WriteAll(s, Header(200, ""))) return;
      const std::string block(65536, 'x');
      while (!stop && LoopbackServer::WriteAll(s, block)) {
      }
    } else {
      if (!LoopbackServer::WriteAll(s, Header(200, "Content-Length: " + std::to_string(m_Model.size()) + "\r\n"))) return;
      for (size_t at = 0; at < m_Model.size() && !stop; at += m_Piece) {
        if (!LoopbackServer::WriteAll(s, m_Model.substr(at, m_Piece))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  // Keeps the connection open until the client goes or the server stops.
  static void WaitForClose(int s, const std::atomic<bool>& stop) {
    char buf[256];
    while (!stop) {
      pollfd p{s, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && read(s, buf, sizeof buf) <= 0) return;
    }
  }

  std::string m_Model;
  size_t m_Piece;
  int m_Bounces = 0;
  std::vector<std::string> m_Links;
  LoopbackServer m_Server;  // last: its thread uses the members above
};

}  // namespace testing_support
