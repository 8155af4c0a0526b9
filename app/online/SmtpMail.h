#pragma once
// A small mail client that sends the crash report: SMTP over one TCP
// connection, upgraded with STARTTLS whenever the server offers it (the
// server's certificate and name are verified; a failed upgrade ends the
// exchange rather than going on in the clear), AUTH PLAIN only inside TLS,
// and a MIME message whose attachments are Base64-encoded.
//
// Every call is synchronous on the calling thread; a reply is waited for at
// most the time-out (2 s of silence by default).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSMTPAddress {
 public:
  CSMTPAddress() = default;
  explicit CSMTPAddress(std::string address) : m_strAddress(std::move(address)) {}
  CSMTPAddress(std::string friendlyName, std::string address)
      : m_strFriendlyName(std::move(friendlyName)), m_strAddress(std::move(address)) {}
  // The bare address without a friendly name, else "name <address>".
  std::string Render() const;

  std::string m_strFriendlyName;
  std::string m_strAddress;
};

// One attached file, read and encoded whole when it is attached.
class CSMTPAttachment {
 public:
  bool Attach(const std::string& path);
  const std::string& GetFileName() const { return m_strFileName; }
  const std::string& GetTitle() const { return m_strTitle; }
  const std::string& GetEncodedData() const { return m_strEncoded; }
  int GetEncodedSize() const { return static_cast<int>(m_strEncoded.size()); }

  // Files at or beyond this size are refused.
  static constexpr int64_t kMaxFileBytes = int64_t{64} << 20;

 private:
  std::string m_strFileName;
  std::string m_strTitle;
  std::string m_strEncoded;
};

// Base64 in lines of 76 characters, each line (the last one too) ended by
// "\r\n"; when the last line is full (or there are no bytes) an empty
// line follows.
std::string EncodeBase64Lines(const std::string& bytes);

// The offset of local time from UTC written as +hhmm or -hhmm.
std::string FormatZone(int minutesEastOfUtc);

class CSMTPMessage {
 public:
  // Recipient kinds.
  static constexpr int kTo = 0, kCc = 1, kBcc = 2;

  int AddRecipient(const CSMTPAddress& address, int kind = kTo);
  void RemoveRecipient(int index, int kind = kTo);
  CSMTPAddress GetRecipient(int index, int kind = kTo) const;
  int RecipientCount(int kind = kTo) const;
  // Splits at ',' and ';'; "name <address>" or a bare address per piece.
  // False (nothing added after the bad piece) for a '>' before the '<'.
  bool AddRecipientList(const std::string& list, int kind = kTo);

  int AddAttachment(const CSMTPAttachment* attachment);  // not owned
  void RemoveAttachment(int index);
  const CSMTPAttachment* GetAttachment(int index) const;
  int AttachmentCount() const { return static_cast<int>(m_Attachments.size()); }

  // Stores the text with every line's leading dot doubled (the first
  // line's too), as the DATA phase needs.
  void SetBody(const std::string& text);
  const std::string& GetBody() const { return m_strBody; }

  // The header lines and the blank line that ends them.
  std::string BuildHeader() const;

  CSMTPAddress m_From;
  std::string m_strSubject;
  std::string m_strMailer = "CSMTPConnection v1.3";
  CSMTPAddress m_ReplyTo;

 private:
  std::vector<CSMTPAddress>* List(int kind);
  const std::vector<CSMTPAddress>* List(int kind) const;

  std::string m_strBody;
  std::vector<CSMTPAddress> m_To, m_Cc, m_Bcc;
  std::vector<const CSMTPAttachment*> m_Attachments;
};

// The socket, plain or inside TLS once upgraded.
class CSMTPTransport {
 public:
  CSMTPTransport();
  ~CSMTPTransport();
  CSMTPTransport(const CSMTPTransport&) = delete;
  CSMTPTransport& operator=(const CSMTPTransport&) = delete;

  // Resolves host (IPv4 or IPv6) and connects within timeoutMs.
  bool Connect(const std::string& host, int port, int timeoutMs, std::string* error);
  // TLS on the open connection: the peer's certificate must chain to a
  // trusted authority (the system's, or caFile when given) and name host.
  bool StartTls(const std::string& host, const std::string& caFile, std::string* error);
  bool IsTls() const;
  bool Send(const std::string& data);
  // Waits up to timeoutMs for data; the count received, 0 on a time-out,
  // -1 when the connection ended or failed.
  int Receive(char* buffer, int size, int timeoutMs);
  void Close();
  bool IsOpen() const { return m_Socket >= 0; }

 private:
  struct Tls;
  int m_Socket = -1;
  std::unique_ptr<Tls> m_Tls;
};

// What the connection reads from the settings (never written in code).
struct MailServerSettings {
  std::string host;
  int port = 25;
  std::string user;      // empty: no authentication
  std::string password;  // sent only inside TLS
  std::string caFile;    // extra trusted authorities (PEM); empty: the system's
};

class CSMTPConnection {
 public:
  CSMTPConnection() = default;
  ~CSMTPConnection();
  CSMTPConnection(const CSMTPConnection&) = delete;
  CSMTPConnection& operator=(const CSMTPConnection&) = delete;

  // Connects, greets (EHLO, else HELO), upgrades with STARTTLS when the
  // server offers it, and authenticates when a user is set.
  bool Connect(const MailServerSettings& server);
  // QUIT; true when it was answered with 221.
  bool Disconnect();
  bool Send(const CSMTPMessage& message);
  bool IsConnected() const { return m_bConnected; }
  bool IsTls() const { return m_Transport.IsTls(); }
  // The server's text of the last failed reply, or why the exchange failed.
  std::string LastReplyText() const { return m_strLastReply; }
  int GetLastReplyCode() const { return m_nLastReplyCode; }
  void SetTimeout(int ms) { m_nTimeout = ms; }

 private:
  bool Command(const std::string& line, int expected);
  // Reads one whole reply (all its lines); true when its code is expected.
  bool ReadReply(int expected);
  bool Greet(const std::string& host);
  bool Authenticate(const MailServerSettings& server);
  bool Fail(const std::string& why);

  CSMTPTransport m_Transport;
  bool m_bConnected = false;
  std::string m_strLastReply;  // the last failed reply or reason
  std::string m_strReply;      // the last whole reply
  std::string m_strPending;    // bytes received after the last reply
  int m_nTimeout = 2000;
  int m_nLastReplyCode = 0;
};
