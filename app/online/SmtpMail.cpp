// The mail client: addresses and attachments, the message text, the socket
// with its TLS upgrade, and the protocol.

#include "app/online/SmtpMail.h"

#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "foundation/text/Encodings.h"

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// A text that goes into a command or header line holds no line break.
bool IsOneLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

std::string Joined(const std::vector<CSMTPAddress>& list) {
  std::string out;
  for (const auto& a : list) out += (out.empty() ? "" : ",") + a.Render();
  return out;
}

std::string LocalHostName() {
  char name[100] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  return name;
}

}  // namespace

// ---- addresses, attachments, message ------------------------------------

std::string CSMTPAddress::Render() const {
  return m_strFriendlyName.empty() ? m_strAddress : m_strFriendlyName + " <" + m_strAddress + ">";
}

std::string EncodeBase64Lines(const std::string& bytes) {
  constexpr size_t kLineBytes = 57;  // 76 characters
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += kLineBytes) {
    out += Base64Encode(bytes.data() + at, std::min(kLineBytes, bytes.size() - at));
    out += "\r\n";
  }
  // Without a short last group the text ends with an empty line.
  if (bytes.size() % kLineBytes == 0) out += "\r\n";
  return out;
}

bool CSMTPAttachment::Attach(const std::string& path) {
  m_strEncoded.clear();
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size >= static_cast<uintmax_t>(kMaxFileBytes)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
  m_strEncoded = EncodeBase64Lines(bytes);
  m_strFileName = m_strTitle = std::filesystem::path(path).filename().string();
  return true;
}

std::string FormatZone(int minutesEastOfUtc) {
  const int magnitude = std::abs(minutesEastOfUtc);
  char text[8];
  std::snprintf(text, sizeof text, "%c%02d%02d", minutesEastOfUtc < 0 ? '-' : '+', (magnitude / 60) % 100,
                magnitude % 60);
  return text;
}

std::vector<CSMTPAddress>* CSMTPMessage::List(int kind) {
  return kind == kTo ? &m_To : kind == kCc ? &m_Cc : kind == kBcc ? &m_Bcc : nullptr;
}
const std::vector<CSMTPAddress>* CSMTPMessage::List(int kind) const {
  return const_cast<CSMTPMessage*>(this)->List(kind);
}

int CSMTPMessage::AddRecipient(const CSMTPAddress& address, int kind) {
  auto* list = List(kind);
  if (!list) return -1;
  list->push_back(address);
  return static_cast<int>(list->size()) - 1;
}

void CSMTPMessage::RemoveRecipient(int index, int kind) {
  auto* list = List(kind);
  if (list && index >= 0 && index < static_cast<int>(list->size())) list->erase(list->begin() + index);
}

CSMTPAddress CSMTPMessage::GetRecipient(int index, int kind) const {
  const auto* list = List(kind);
  if (!list || index < 0 || index >= static_cast<int>(list->size())) return {};
  return (*list)[static_cast<size_t>(index)];
}

int CSMTPMessage::RecipientCount(int kind) const {
  const auto* list = List(kind);
  return list ? static_cast<int>(list->size()) : 0;
}

bool CSMTPMessage::AddRecipientList(const std::string& text, int kind) {
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(',', start), text.find(';', start));
    const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t open = piece.find('<');
    const size_t close = piece.find('>');
    if (close != std::string::npos && (open == std::string::npos || close < open)) return false;
    CSMTPAddress address;
    if (open == std::string::npos) {
      address.m_strAddress = Trim(piece);
    } else {
      // Without a '>' the address runs to the piece's end.
      address.m_strFriendlyName = Trim(piece.substr(0, open));
      address.m_strAddress = Trim(piece.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    }
    if (!address.m_strAddress.empty() && AddRecipient(address, kind) < 0) return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

int CSMTPMessage::AddAttachment(const CSMTPAttachment* attachment) {
  m_Attachments.push_back(attachment);
  return static_cast<int>(m_Attachments.size()) - 1;
}

void CSMTPMessage::RemoveAttachment(int index) {
  if (index >= 0 && index < AttachmentCount()) m_Attachments.erase(m_Attachments.begin() + index);
}

const CSMTPAttachment* CSMTPMessage::GetAttachment(int index) const {
  return index >= 0 && index < AttachmentCount() ? m_Attachments[static_cast<size_t>(index)] : nullptr;
}

void CSMTPMessage::SetBody(const std::string& text) {
  m_strBody.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.' && (i == 0 || text[i - 1] == '\n')) m_strBody += '.';
    m_strBody += text[i];
  }
}

std::string CSMTPMessage::BuildHeader() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S ", &local);
  const std::string when = date + FormatZone(static_cast<int>(local.tm_gmtoff / 60));
  std::string header = "From: " + m_From.Render() + "\r\nTo: " + Joined(m_To) + "\r\n";
  if (!m_Cc.empty()) header += "Cc: " + Joined(m_Cc) + "\r\n";
  header += "Subject: " + m_strSubject + "\r\nDate: " + when + "\r\nX-Mailer: " + m_strMailer + "\r\n";
  if (!m_ReplyTo.m_strAddress.empty()) header += "Reply-To: " + m_ReplyTo.Render() + "\r\n";
  header += m_Attachments.empty() ? "MIME-Version: 1.0\r\nContent-type: text/plain; charset=US-ASCII\r\n"
                                  : "MIME-Version: 1.0\r\nContent-type: multipart/mixed; boundary=\"#BOUNDARY#\"\r\n";
  return header + "\r\n";
}

// ---- transport -------------------------------------------------------------

struct CSMTPTransport::Tls {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  ~Tls() {
    if (ssl) SSL_free(ssl);
    if (context) SSL_CTX_free(context);
  }
};

CSMTPTransport::CSMTPTransport() = default;
CSMTPTransport::~CSMTPTransport() { Close(); }

bool CSMTPTransport::Connect(const std::string& host, int port, int timeoutMs, std::string* error) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (host.empty() || getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    *error = "the mail host \"" + host + "\" cannot be resolved";
    return false;
  }
  for (addrinfo* a = found; a && m_Socket < 0; a = a->ai_next) {
    const int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) continue;
    bool ok = connect(s, a->ai_addr, a->ai_addrlen) == 0;
    if (!ok && errno == EINPROGRESS) {
      pollfd p{s, POLLOUT, 0};
      int soError = 0;
      socklen_t len = sizeof soError;
      ok = poll(&p, 1, timeoutMs) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0;
      if (!ok && soError) errno = soError;
    }
    if (ok) {
      m_Socket = s;
    } else {
      *error = "the mail host " + host + ":" + service + " cannot be reached: " + std::strerror(errno);
      close(s);
    }
  }
  freeaddrinfo(found);
  return m_Socket >= 0;
}

bool CSMTPTransport::StartTls(const std::string& host, const std::string& caFile, std::string* error) {
  auto tls = std::make_unique<Tls>();
  tls->context = SSL_CTX_new(TLS_client_method());
  bool ok = tls->context && SSL_CTX_set_default_verify_paths(tls->context) == 1 &&
            SSL_CTX_set_min_proto_version(tls->context, TLS1_2_VERSION) == 1;
  if (ok && !caFile.empty()) ok = SSL_CTX_load_verify_locations(tls->context, caFile.c_str(), nullptr) == 1;
  if (ok) {
    SSL_CTX_set_verify(tls->context, SSL_VERIFY_PEER, nullptr);
    tls->ssl = SSL_new(tls->context);
    ok = tls->ssl && SSL_set_fd(tls->ssl, m_Socket) == 1 && SSL_set1_host(tls->ssl, host.c_str()) == 1 &&
         SSL_set_tlsext_host_name(tls->ssl, host.c_str()) == 1;
  }
  // The socket does not block: the handshake waits for it as needed.
  int rc = 0;
  while (ok && (rc = SSL_connect(tls->ssl)) != 1) {
    const int want = SSL_get_error(tls->ssl, rc);
    if (want != SSL_ERROR_WANT_READ && want != SSL_ERROR_WANT_WRITE) {
      ok = false;
      break;
    }
    pollfd p{m_Socket, static_cast<short>(want == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    if (poll(&p, 1, 5000) != 1) ok = false;
  }
  if (!ok) {
    const long verify = tls->ssl ? SSL_get_verify_result(tls->ssl) : X509_V_OK;
    char reason[256] = "the TLS handshake failed";
    if (verify != X509_V_OK) std::snprintf(reason, sizeof reason, "the mail server's certificate is refused: %s",
                                           X509_verify_cert_error_string(verify));
    *error = reason;
    ERR_clear_error();
    return false;
  }
  m_Tls = std::move(tls);
  return true;
}

bool CSMTPTransport::IsTls() const { return m_Tls != nullptr; }

bool CSMTPTransport::Send(const std::string& data) {
  size_t done = 0;
  while (done < data.size() && m_Socket >= 0) {
    pollfd p{m_Socket, POLLOUT, 0};
    if (poll(&p, 1, 10000) != 1) return false;
    ssize_t n;
    if (m_Tls) {
      n = SSL_write(m_Tls->ssl, data.data() + done, static_cast<int>(std::min<size_t>(data.size() - done, 1 << 20)));
      if (n <= 0) {
        const int want = SSL_get_error(m_Tls->ssl, static_cast<int>(n));
        if (want == SSL_ERROR_WANT_READ || want == SSL_ERROR_WANT_WRITE) continue;
        return false;
      }
    } else {
      n = send(m_Socket, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
    }
    done += static_cast<size_t>(n);
  }
  return done == data.size();
}

int CSMTPTransport::Receive(char* buffer, int size, int timeoutMs) {
  if (m_Socket < 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (!(m_Tls && SSL_pending(m_Tls->ssl) > 0)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{m_Socket, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
      if (ready == 0) return 0;
      if (ready < 0 && errno != EINTR) return -1;
      if (ready < 0) continue;
    }
    if (m_Tls) {
      const int n = SSL_read(m_Tls->ssl, buffer, size);
      if (n > 0) return n;
      const int want = SSL_get_error(m_Tls->ssl, n);
      if (want != SSL_ERROR_WANT_READ && want != SSL_ERROR_WANT_WRITE) return -1;
    } else {
      const ssize_t n = recv(m_Socket, buffer, static_cast<size_t>(size), 0);
      if (n > 0) return static_cast<int>(n);
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) return -1;
    }
    if (std::chrono::steady_clock::now() >= end) return 0;
  }
}

void CSMTPTransport::Close() {
  if (m_Tls && m_Tls->ssl) SSL_shutdown(m_Tls->ssl);
  m_Tls.reset();
  if (m_Socket >= 0) close(m_Socket);
  m_Socket = -1;
}

// ---- protocol ----------------------------------------------------------------

CSMTPConnection::~CSMTPConnection() {
  if (m_bConnected) Disconnect();
  m_Transport.Close();
}

bool CSMTPConnection::Fail(const std::string& why) {
  m_strLastReply = why;
  return false;
}

// A reply ends with its last line: the code followed by a blank (or the
// code alone); the lines before carry a '-' after the code. Silence of
// more than the time-out ends the wait.
bool CSMTPConnection::ReadReply(int expected) {
  m_strReply.clear();
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    size_t eol;
    while ((eol = m_strPending.find("\r\n")) != std::string::npos) {
      const std::string line = m_strPending.substr(0, eol);
      m_strPending.erase(0, eol + 2);
      m_strReply += line + "\r\n";
      const bool last = line.size() < 4 || line[3] != '-';
      if (!last) continue;
      m_nLastReplyCode = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) ? std::atoi(line.substr(0, 3).c_str()) : -1;
      if (m_nLastReplyCode == expected) return true;
      return Fail(m_strReply);
    }
    if (m_strPending.size() > 65536) return Fail("the mail server's reply is too long");
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (waited.count() >= m_nTimeout) return Fail("no reply from the mail server within the time-out: " + m_strReply + m_strPending);
    char buffer[4096];
    const int n = m_Transport.Receive(buffer, sizeof buffer, m_nTimeout - static_cast<int>(waited.count()));
    if (n < 0) return Fail("the mail server closed the connection: " + m_strReply + m_strPending);
    if (n > 0) {
      m_strPending.append(buffer, static_cast<size_t>(n));
      start = std::chrono::steady_clock::now();
    }
  }
}

bool CSMTPConnection::Command(const std::string& line, int expected) {
  if (!m_Transport.Send(line + "\r\n")) return Fail("the mail server cannot be written to");
  return ReadReply(expected);
}

// EHLO, else HELO; the reply's lines say whether STARTTLS and AUTH PLAIN
// are offered.
bool CSMTPConnection::Greet(const std::string& name) {
  if (Command("EHLO " + name, 250)) return true;
  if (!m_Transport.IsOpen()) return false;
  return Command("HELO " + name, 250);
}

namespace {
// Whether a line of an EHLO reply starts with the keyword (and, when
// given, names the word after it).
bool Offers(const std::string& reply, const std::string& keyword, const std::string& word = "") {
  std::string upper = reply;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t start = 0;
  while (start < upper.size()) {
    size_t end = upper.find("\r\n", start);
    if (end == std::string::npos) end = upper.size();
    const std::string line = upper.substr(start, end - start);
    if (line.size() > 4 && line.compare(4, keyword.size(), keyword) == 0 &&
        (line.size() == 4 + keyword.size() || line[4 + keyword.size()] == ' ' || line[4 + keyword.size()] == '=') &&
        (word.empty() || (" " + line.substr(4) + " ").find(" " + word + " ") != std::string::npos))
      return true;
    start = end + 2;
  }
  return false;
}
}  // namespace

bool CSMTPConnection::Authenticate(const MailServerSettings& server) {
  if (server.user.empty()) return true;
  if (!m_Transport.IsTls()) return Fail("the mail server offers no TLS: the password is not sent in the clear");
  if (!Offers(m_strReply, "AUTH", "PLAIN"))
    return Fail("the mail server offers no AUTH PLAIN");
  const std::string token = std::string(1, '\0') + server.user + std::string(1, '\0') + server.password;
  return Command("AUTH PLAIN " + Base64Encode(token.data(), token.size()), 235);
}

bool CSMTPConnection::Connect(const MailServerSettings& server) {
  m_strPending.clear();
  std::string error;
  if (!IsOneLine(server.host) || !m_Transport.Connect(server.host, server.port, m_nTimeout, &error)) return Fail(error);
  m_bConnected = true;
  const std::string name = LocalHostName();
  if (!ReadReply(220) || !Greet(name)) {
    const std::string why = m_strLastReply;
    Disconnect();
    return Fail(why);
  }
  if (Offers(m_strReply, "STARTTLS")) {
    bool upgraded = Command("STARTTLS", 220) && m_strPending.empty();
    if (upgraded && !m_Transport.StartTls(server.host, server.caFile, &error)) {
      m_strLastReply = error;
      upgraded = false;
    }
    // After a failed upgrade nothing more goes over the connection.
    if (!upgraded || !Greet(name)) {
      const std::string why = m_strLastReply;
      m_bConnected = false;
      m_Transport.Close();
      return Fail(why);
    }
  }
  if (!Authenticate(server)) {
    const std::string why = m_strLastReply;
    Disconnect();
    return Fail(why);
  }
  return true;
}

bool CSMTPConnection::Disconnect() {
  bool answered = false;
  if (m_bConnected) {
    answered = Command("QUIT", 221);
    m_bConnected = false;
  }
  m_Transport.Close();
  return answered;
}

bool CSMTPConnection::Send(const CSMTPMessage& message) {
  if (!m_bConnected) return Fail("not connected to a mail server");
  // Addresses go into command lines: a line break would start a command.
  if (!IsOneLine(message.m_From.Render()) || !IsOneLine(message.m_strSubject)) return Fail("a header holds a line break");
  if (!Command("MAIL FROM:<" + message.m_From.m_strAddress + ">", 250)) return false;
  for (int kind : {CSMTPMessage::kTo, CSMTPMessage::kCc, CSMTPMessage::kBcc}) {
    for (int i = 0; i < message.RecipientCount(kind); ++i) {
      const std::string address = message.GetRecipient(i, kind).m_strAddress;
      if (!IsOneLine(address)) return Fail("a recipient holds a line break");
      if (!Command("RCPT TO:<" + address + ">", 250)) return false;
    }
  }
  if (!Command("DATA", 354)) return false;
  std::string data = message.BuildHeader();
  const bool parts = message.AttachmentCount() > 0;
  if (parts)
    data += "\r\n--#BOUNDARY#\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: "
            "quoted-printable\r\n\r\n";
  data += message.GetBody();
  for (int i = 0; i < message.AttachmentCount(); ++i) {
    const CSMTPAttachment* a = message.GetAttachment(i);
    data += "\r\n\r\n--#BOUNDARY#\r\nContent-Type: application/octet-stream; name=" + a->GetFileName() +
            "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=" + a->GetTitle() +
            "\r\n\r\n" + a->GetEncodedData();
  }
  if (parts) data += "\r\n--#BOUNDARY#--";
  data += "\r\n.\r\n";
  if (!m_Transport.Send(data)) return Fail("the mail server cannot be written to");
  return ReadReply(250);
}
