#include "foundation/system/WebService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/system/TestHttpServer.h"

namespace {

using testing_support::ClosedPort;
using testing_support::LoopbackServer;

class WebServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("NO_PROXY", "*", 1);  // loopback requests never go through a proxy
    SetAdapterAddressSource([] { return AdapterAddress{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xef}; });
  }
  void TearDown() override { SetAdapterAddressSource(nullptr); }
  static WebServiceConfig At(int port) { return {"127.0.0.1", port, "/ForTirvaPhpProject/api/"}; }
};

TEST_F(WebServiceTest, RemoteCallPostsTheBodyAndReturnsTheReply) {
  LoopbackServer server(200, "reply text");
  std::string reply;
  EXPECT_EQ(RemoteCall("CheckExtName=1", reply, "127.0.0.1", server.Port(), "/member/a.kmz", "POST"), 0);
  EXPECT_EQ(reply, "reply text");
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string r = server.Requests()[0];
  EXPECT_EQ(r.rfind("POST /member/a.kmz HTTP/1.1\r\n", 0), 0u) << r;
  EXPECT_EQ(r.substr(r.size() - 14), "CheckExtName=1");
}

TEST_F(WebServiceTest, RemoteCallFailures) {
  std::string reply = "stale";
  EXPECT_EQ(RemoteCall("", reply, "127.0.0.1", ClosedPort(), "/x", "GET"), E_FAIL);
  EXPECT_EQ(reply, "");
  {
    LoopbackServer server(404, "missing");
    EXPECT_EQ(RemoteCall("", reply, "127.0.0.1", server.Port(), "/x", "GET"), E_FAIL);
    EXPECT_EQ(reply, "");
  }
  LoopbackServer server(200, "ok");
  struct Bad {
    const char* host;
    const char* path;
    const char* verb;
  };
  // Parts that would change what the request does are refused unsent.
  const Bad bad[] = {
      {"", "/x", "GET"},
      {"127.0.0.1/evil", "/x", "GET"},
      {"127.0.0.1", "x", "GET"},
      {"127.0.0.1", "/x\r\nHost: other", "GET"},
      {"127.0.0.1", "/x", "GET /y"},
      {"127.0.0.1", "/x", "get"},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(RemoteCall("", reply, b.host, server.Port(), b.path, b.verb), E_FAIL) << b.host << b.path << b.verb;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(WebServiceTest, LoginCodeIsTheAdapterAddressThenTheText) {
  EXPECT_EQ(GetLoginCode("261227"), "001A2B3C4DEF261227");
  SetAdapterAddressSource([] { return std::optional<AdapterAddress>(); });
  EXPECT_EQ(GetLoginCode("x"), "000000000000x");
}

TEST_F(WebServiceTest, SystemAdapterAddressIsNotLoopback) {
  SetAdapterAddressSource(nullptr);
  auto mac = ReadFirstAdapterAddress();
  if (mac) {
    EXPECT_NE(*mac, AdapterAddress{});
  }
  EXPECT_EQ(GetLoginCode("t").size(), 13u);
}

TEST_F(WebServiceTest, GalleryCallsParseTheirReplies) {
  struct Case {
    const char* reply;
    int login;
    int spaces;
    const char* dir;
  };
  const Case cases[] = {
      {"42", 42, 42, "42"},
      {"1234\n", 1234, 1234, "1234"},
      {"00", -1, 0, ""},
      {"user_7", -1, -1, "user_7"},
      {"", -1, -1, ""},
  };
  for (const Case& c : cases) {
    LoopbackServer server(200, c.reply);
    EXPECT_EQ(GetUserLogin(At(server.Port()), "261227"), c.login) << c.reply;
    EXPECT_EQ(GetUserSpaces(At(server.Port()), 9), c.spaces) << c.reply;
    EXPECT_EQ(GetUserDir(At(server.Port()), 9), c.dir) << c.reply;
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].rfind("GET /ForTirvaPhpProject/api/getUserLogin.php?code=001A2B3C4DEF261227 ", 0), 0u);
    EXPECT_EQ(requests[1].rfind("GET /ForTirvaPhpProject/api/getUserSpaces.php?code=9 ", 0), 0u);
    EXPECT_EQ(requests[2].rfind("GET /ForTirvaPhpProject/api/getUserDir.php?code=9 ", 0), 0u);
  }
}

TEST_F(WebServiceTest, GalleryCallsFailWithoutAServer) {
  const int port = ClosedPort();
  EXPECT_EQ(GetUserLogin(At(port), "x"), -1);
  EXPECT_EQ(GetUserSpaces(At(port), 1), -1);
  EXPECT_EQ(GetUserDir(At(port), 1), "");
  WebServiceConfig unset;
  EXPECT_EQ(GetUserLogin(unset, "x"), -1);
  EXPECT_EQ(GetUserSpaces(unset, 1), -1);
}

TEST_F(WebServiceTest, LoginTextIsEscapedInTheQuery) {
  LoopbackServer server(200, "5");
  EXPECT_EQ(GetUserLogin(At(server.Port()), "a&b c"), 5);
  EXPECT_EQ(server.Requests()[0].rfind("GET /ForTirvaPhpProject/api/getUserLogin.php?code=001A2B3C4DEFa%26b%20c ", 0),
            0u);
}

TEST_F(WebServiceTest, CubeRequestPath) {
  EXPECT_EQ(GenCubeRequest(At(80), 17, "My%20Tour", "http://h/t", 3, 1024),
            "/ForTirvaPhpProject/api/swf_add_process.php?user_id=17&description=My%20Tour&url=http://h/t"
            "&hotnum=3&imgSize=1024");
}

}  // namespace
