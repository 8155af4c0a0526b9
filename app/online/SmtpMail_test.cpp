// The mail client: the message text it builds, and its exchange with a real
// local mail server (aiosmtpd) that parses what arrives with Python's email
// module: plain, upgraded by STARTTLS, with a password only inside TLS; and
// with a peer that greets wrongly or not at all.

#include "app/online/SmtpMail.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "app/online/TestMailServer.h"
#include "testing/TestSupport.h"

namespace {

// A mail host's settings; no user means no authentication.
MailServerSettings MailHost(std::string host, int port, std::string user = "", std::string password = "",
                            std::string caFile = "") {
  MailServerSettings settings;
  settings.host = std::move(host);
  settings.port = port;
  settings.user = std::move(user);
  settings.password = std::move(password);
  settings.caFile = std::move(caFile);
  return settings;
}

using testing_support::TestMailServer;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(SmtpTextTest, AddressesZonesAndEncodedLines) {
  EXPECT_EQ(CSMTPAddress("Users", "crash@example.org").Render(), "Users <crash@example.org>");
  EXPECT_EQ(CSMTPAddress("", "crash@example.org").Render(), "crash@example.org");
  const struct {
    int minutes;
    const char* zone;
  } zones[] = {{330, "+0530"}, {-210, "-0330"}, {0, "+0000"}, {480, "+0800"}, {-600, "-1000"}};
  for (const auto& z : zones) EXPECT_EQ(FormatZone(z.minutes), z.zone) << z.minutes;
  const std::string line57(57, 'a');
  const std::string encoded57 = EncodeBase64Lines(line57);
  EXPECT_EQ(encoded57.size(), 80u);
  EXPECT_EQ(encoded57.substr(76), "\r\n\r\n");
  EXPECT_EQ(EncodeBase64Lines("x"), "eA==\r\n");
  const std::string encoded58 = EncodeBase64Lines(line57 + "b");
  EXPECT_EQ(encoded58.substr(76, 2), "\r\n");
  EXPECT_EQ(encoded58.substr(78), "Yg==\r\n");
}

TEST(SmtpTextTest, BodyDotsRecipientListsAndHeaders) {
  CSMTPMessage m;
  m.SetBody(".first\n.second\nthird.\n..");
  EXPECT_EQ(m.GetBody(), "..first\n..second\nthird.\n...") << "a dot that starts a line is doubled, the first too";

  const struct {
    const char* list;
    bool ok;
    std::vector<std::string> rendered;
  } lists[] = {
      {"a@x.org, Bee <b@x.org>; c@x.org", true, {"a@x.org", "Bee <b@x.org>", "c@x.org"}},
      {" , ;Dee <d@x.org>", true, {"Dee <d@x.org>"}},   // empty pieces are skipped
      {"Eve <e@x.org", true, {"Eve <e@x.org>"}},        // no '>': the address runs to the end
      {"Fay >f@x.org<", false, {}},
  };
  for (const auto& c : lists) {
    CSMTPMessage list;
    EXPECT_EQ(list.AddRecipientList(c.list), c.ok) << c.list;
    std::vector<std::string> rendered;
    for (int i = 0; i < list.RecipientCount(); ++i) rendered.push_back(list.GetRecipient(i).Render());
    EXPECT_EQ(rendered, c.rendered) << c.list;
  }
  EXPECT_EQ(m.AddRecipient(CSMTPAddress("x@y"), 3), -1);
  EXPECT_EQ(m.RecipientCount(3), 0);

  m.m_From = CSMTPAddress("Users", "from@x.org");
  m.m_strSubject = "S";
  m.AddRecipient(CSMTPAddress("To", "to@x.org"));
  m.AddRecipient(CSMTPAddress("hidden@x.org"), CSMTPMessage::kBcc);
  std::string header = m.BuildHeader();
  EXPECT_EQ(header.find("From: Users <from@x.org>\r\nTo: To <to@x.org>\r\nSubject: S\r\nDate: "), 0u) << header;
  EXPECT_NE(header.find("\r\nX-Mailer: CSMTPConnection v1.3\r\nMIME-Version: 1.0\r\nContent-type: text/plain; "
                        "charset=US-ASCII\r\n\r\n"),
            std::string::npos)
      << header;
  EXPECT_EQ(header.find("hidden"), std::string::npos);
  EXPECT_EQ(header.find("Cc:"), std::string::npos);
  m.AddRecipient(CSMTPAddress("cc1@x.org"), CSMTPMessage::kCc);
  m.AddRecipient(CSMTPAddress("cc2@x.org"), CSMTPMessage::kCc);
  CSMTPAttachment a;
  m.AddAttachment(&a);
  header = m.BuildHeader();
  EXPECT_NE(header.find("\r\nCc: cc1@x.org,cc2@x.org\r\nSubject: S\r\n"), std::string::npos) << header;
  EXPECT_NE(header.find("Content-type: multipart/mixed; boundary=\"#BOUNDARY#\"\r\n\r\n"), std::string::npos);
}

class SmtpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testing_support::MakeTempSubdir("mail");
    dump = std::string("report line 1\n") + std::string(1, '\0') + "\xff\x01 binary" + std::string(300, 'z');
    dumpPath = WriteFile(folder + "BugReport.dmp", dump);
  }
  // The crash report's message.
  bool SendReport(const MailServerSettings& server, CSMTPConnection& c) {
    if (!c.Connect(server)) return false;
    CSMTPMessage m;
    m.m_From = CSMTPAddress("Users", "users@example.org");
    m.AddRecipient(CSMTPAddress("BugReport", "reports@example.org"));
    m.m_strSubject = "Bug Report From User Known .";
    if (!attachment.Attach(dumpPath)) return false;
    m.AddAttachment(&attachment);
    const bool sent = c.Send(m);
    return c.Disconnect() && sent;
  }
  // A certificate for "localhost" signed by itself.
  void MakeCertificate() {
    cert = folder + "cert.pem";
    key = folder + "key.pem";
    ASSERT_EQ(testing_support::RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                           "-out", cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
                                           "subjectAltName=DNS:localhost"}),
              0);
  }
  std::string folder, dump, dumpPath, cert, key;
  CSMTPAttachment attachment;
};

TEST_F(SmtpServerTest, TheReportIsMailedAndTheServerParsesItsAttachment) {
  TestMailServer server(folder + "", {});
  ASSERT_GT(server.Port(), 0);
  CSMTPConnection c;
  const MailServerSettings settings = MailHost("127.0.0.1", server.Port());
  ASSERT_TRUE(SendReport(settings, c)) << c.LastReplyText();
  const std::string json = server.Message(1);
  EXPECT_NE(json.find("\"mail_from\": \"users@example.org\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"rcpt_tos\": [\"reports@example.org\"]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"from\": \"Users <users@example.org>\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"to\": \"BugReport <reports@example.org>\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"subject\": \"Bug Report From User Known .\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"mailer\": \"CSMTPConnection v1.3\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"multipart\": true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"defects\": []"), std::string::npos) << json;
  EXPECT_NE(json.find("\"filename\": \"BugReport.dmp\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"hex\": \"" + Hex(dump) + "\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"tls\": false"), std::string::npos) << json;
}

TEST_F(SmtpServerTest, StartTlsIsUsedWhenOfferedAndAnUntrustedCertificateEndsTheExchange) {
  MakeCertificate();
  TestMailServer server(folder, {"--cert", cert, "--key", key});
  ASSERT_GT(server.Port(), 0);
  {
    CSMTPConnection c;
    EXPECT_FALSE(c.Connect(MailHost("localhost", server.Port())));
    EXPECT_NE(c.LastReplyText().find("certificate is refused"), std::string::npos) << c.LastReplyText();
    EXPECT_FALSE(c.IsConnected());
  }
  {
    // The right authority, but the server is asked for under another name.
    CSMTPConnection c;
    EXPECT_FALSE(c.Connect(MailHost("127.0.0.1", server.Port(), "", "", cert)));
  }
  CSMTPConnection c;
  ASSERT_TRUE(SendReport(MailHost("localhost", server.Port(), "", "", cert), c)) << c.LastReplyText();
  const std::string json = server.Message(1);
  EXPECT_NE(json.find("\"tls\": true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"hex\": \"" + Hex(dump) + "\""), std::string::npos) << json;
  EXPECT_FALSE(server.HasMessage(2));
}

TEST_F(SmtpServerTest, APasswordGoesOnlyInsideTls) {
  MakeCertificate();
  {
    TestMailServer plain(folder + "", {"--user", "tirvane:s3cret"});
    ASSERT_GT(plain.Port(), 0);
    CSMTPConnection c;
    EXPECT_FALSE(c.Connect(MailHost("127.0.0.1", plain.Port(), "tirvane", "s3cret")));
    EXPECT_NE(c.LastReplyText().find("not sent in the clear"), std::string::npos) << c.LastReplyText();
  }
  const std::string tlsFolder = testing_support::MakeTempSubdir("mail-tls");
  TestMailServer server(tlsFolder, {"--cert", cert, "--key", key, "--user", "tirvane:s3cret"});
  ASSERT_GT(server.Port(), 0);
  {
    CSMTPConnection c;
    EXPECT_FALSE(c.Connect(MailHost("localhost", server.Port(), "tirvane", "wrong", cert)));
  }
  CSMTPConnection c;
  ASSERT_TRUE(SendReport(MailHost("localhost", server.Port(), "tirvane", "s3cret", cert), c))
      << c.LastReplyText();
  const std::string json = server.Message(1);
  EXPECT_NE(json.find("\"authenticated\": true"), std::string::npos) << json;
}

// A peer that speaks first: script gets the accepted socket.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<void(int)> script) : m_Script(std::move(script)) {
    m_Listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(m_Listen, 1);
    socklen_t len = sizeof addr;
    getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_Port = ntohs(addr.sin_port);
    m_Thread = std::thread([this] {
      const int c = accept(m_Listen, nullptr, nullptr);
      if (c < 0) return;
      m_Script(c);
      close(c);
    });
  }
  ~ScriptedPeer() {
    shutdown(m_Listen, SHUT_RDWR);
    m_Thread.join();
    close(m_Listen);
  }
  int Port() const { return m_Port; }
  static std::string ReadLine(int s) {
    std::string line;
    char ch;
    while (recv(s, &ch, 1, 0) == 1) {
      line += ch;
      if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) break;
    }
    return line;
  }

 private:
  std::function<void(int)> m_Script;
  int m_Listen = -1;
  int m_Port = 0;
  std::thread m_Thread;
};

TEST(SmtpPeerTest, AWrongGreetingIsAnsweredWithQuitAndSilenceEndsAfterTheTimeOut) {
  std::string heard;
  {
    ScriptedPeer peer([&](int s) {
      const std::string greeting = "554 go away\r\n";
      send(s, greeting.data(), greeting.size(), MSG_NOSIGNAL);
      heard = ScriptedPeer::ReadLine(s);
      send(s, "221 bye\r\n", 9, MSG_NOSIGNAL);
    });
    CSMTPConnection c;
    EXPECT_FALSE(c.Connect(MailHost("127.0.0.1", peer.Port())));
    EXPECT_NE(c.LastReplyText().find("554 go away"), std::string::npos) << c.LastReplyText();
    EXPECT_EQ(c.GetLastReplyCode(), 221);
  }
  EXPECT_EQ(heard, "QUIT\r\n");

  std::atomic<bool> done{false};
  ScriptedPeer silent([&](int) {
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  CSMTPConnection c;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.Connect(MailHost("127.0.0.1", silent.Port())));
  const auto took = std::chrono::steady_clock::now() - start;
  done = true;
  EXPECT_NE(c.LastReplyText().find("time-out"), std::string::npos) << c.LastReplyText();
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(SmtpPeerTest, AHostThatDoesNotResolveOrListenIsReported) {
  CSMTPConnection c;
  EXPECT_FALSE(c.Connect(MailHost("no-such-host.invalid", 25)));
  EXPECT_NE(c.LastReplyText().find("cannot be resolved"), std::string::npos) << c.LastReplyText();
  EXPECT_FALSE(c.Connect(MailHost("bad\r\nhost", 25)));
}

}  // namespace
