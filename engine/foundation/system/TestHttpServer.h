#pragma once
// Test helper: a small HTTP server on the loopback interface, and a port on
// which nothing listens.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A one-thread HTTP server on 127.0.0.1 that records each request and
// answers every one with the same status and body, or lets a responder
// write the answer (one connection at a time; a responder that waits polls
// the stop flag, which the destructor sets).
class LoopbackServer {
 public:
  using Responder = std::function<void(int socket, const std::string& request, const std::atomic<bool>& stop)>;

  LoopbackServer(int status, std::string body) : m_status(status), m_body(std::move(body)) { Start(); }
  explicit LoopbackServer(Responder responder) : m_responder(std::move(responder)) { Start(); }
  ~LoopbackServer() {
    m_stop = true;
    m_thread.join();
    close(m_listen);
  }
  int Port() const { return m_port; }
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }
  // Writes all of data; false when the peer went away.
  static bool WriteAll(int socket, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = send(socket, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  void Start() {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(m_listen, 4);
    socklen_t len = sizeof addr;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  void Serve() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(m_listen, nullptr, nullptr);
      if (c < 0) continue;
      std::string request = ReadRequest(c);
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
      }
      if (m_responder) {
        m_responder(c, request, m_stop);
        close(c);
        continue;
      }
      std::string response = "HTTP/1.1 " + std::to_string(m_status) + " X\r\nContent-Length: " +
                             std::to_string(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
      (void)!write(c, response.data(), response.size());
      close(c);
    }
  }
  // Headers, then as many body bytes as Content-Length says.
  static std::string ReadRequest(int c) {
    std::string data;
    char buf[4096];
    size_t need = std::string::npos;
    while (need == std::string::npos || data.size() < need) {
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
      size_t end = data.find("\r\n\r\n");
      if (end != std::string::npos && need == std::string::npos) {
        const std::string key = "Content-Length: ";
        size_t at = data.substr(0, end).find(key);
        size_t length = at == std::string::npos ? 0 : std::stoul(data.substr(at + key.size()));
        need = end + 4 + length;
      }
    }
    return data;
  }

  int m_status = 200;
  std::string m_body;
  Responder m_responder;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

// A port on which nothing listens.
inline int ClosedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  return ntohs(addr.sin_port);
}

}  // namespace testing_support
