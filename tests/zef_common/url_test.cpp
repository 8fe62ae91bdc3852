/*
 * Runs the URL parser over a table of texts and checks its status together with the host, path,
 * port and scheme flag it gives back. Accepted rows give 0 and are compared field by field;
 * refused rows give -1 and end at the status, so their other columns are fillers. Fresh output
 * variables for each row keep one result from hiding in the next. Two shorter tests cover the cut
 * of long texts and null arguments.
 */
#include "zef_common/url.h"

#include <gtest/gtest.h>

namespace {

// Rows for plain http leave out the last column and get false.
struct UrlCase {
  const char* url;
  int result;
  const char* host;
  const char* path;
  int port;
  bool secure = false;
};

TEST(UrlParse, Table) {
  const UrlCase cases[] = {
      {"http://update.tolve.example/Update/TOLV.txt", 0, "update.tolve.example", "/Update/TOLV.txt",
       80},
      {"HTTP://127.0.0.1:8080/a", 0, "127.0.0.1", "/a", 8080},
      // A colon after the first slash does not start a port.
      {"http://host/a/b:c", 0, "host", "/a/b:c", 80},
      {"http://host:65534/x", 0, "host", "/x", 65534},
      {"http://host:1/x", 0, "host", "/x", 1},
      {"http://host:0/x", -1, "", "", 0},
      {"http://host:65535/x", -1, "", "", 0},
      {"http://host:99999999999999999999/x", -1, "", "", 0},
      {"http://host:/x", -1, "", "", 0},
      // Digits end the port; what follows is ignored.
      {"http://host:81abc/x", 0, "host", "/x", 81},
      {"http://host", -1, "", "", 0},
      {"host/only/path", 0, "host", "/only/path", 80},
      {"http://[::1]:8080/v6", 0, "::1", "/v6", 8080},
      {"http://[fe80::2]/v6", 0, "fe80::2", "/v6", 80},
      {"http://[::1/v6", -1, "", "", 0},
      {"http://[::1]x/v6", -1, "", "", 0},
      {"https://update.tolve.example/x", 0, "update.tolve.example", "/x", 443, true},
      {"HTTPS://127.0.0.1:8443/a", 0, "127.0.0.1", "/a", 8443, true},
      {"https://[::1]/v6", 0, "::1", "/v6", 443, true},
      // Only a plain name or address: no user, no empty host, nothing odd.
      {"http://user@host/x", -1, "", "", 0},
      {"http://user:pw@host/x", -1, "", "", 0},
      {"http:///x", -1, "", "", 0},
      {"http://:80/x", -1, "", "", 0},
      {"http://ho%73t/x", -1, "", "", 0},
      {"http://[::1%eth0]/x", -1, "", "", 0},
      {"http://[]/x", -1, "", "", 0},
      {"http://my_host-1.example/x", 0, "my_host-1.example", "/x", 80},
      // Other schemes name no plain host.
      {"ftp://host/x", -1, "", "", 0},
      {"file:///etc/passwd", -1, "", "", 0},
      // Spaces and line breaks would change the request text.
      {"http://host/a b", -1, "", "", 0},
      {"http://host/a\r\nX-Injected: 1", -1, "", "", 0},
  };
  for (const auto& c : cases) {
    std::string host, path;
    std::uint16_t port = 0;
    // The flag starts as the opposite of the expected value, so the check below passes only if the
    // parser wrote it: an https row starts with false.
    bool secure = !c.secure;
    SCOPED_TRACE(c.url);
    ASSERT_EQ(ZEF_Url_parse(c.url, &host, &path, &port, &secure), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(secure, c.secure);
  }
}

TEST(UrlParse, LongTextsAreCut) {
  // The path is 2001 characters with its slash. Too long is not an error: both parts are cut to
  // 1023, and the path keeps its leading slash.
  const std::string url = "http://" + std::string(2000, 'h') + "/" + std::string(2000, 'p');
  std::string host, path;
  std::uint16_t port = 0;
  ASSERT_EQ(ZEF_Url_parse(url.c_str(), &host, &path, &port), 0);
  EXPECT_EQ(host.size(), 1023u);
  EXPECT_EQ(path.size(), 1023u);
  EXPECT_EQ(path[0], '/');
}

TEST(UrlParse, NullArgumentsFail) {
  std::string host, path;
  std::uint16_t port = 0;
  EXPECT_EQ(ZEF_Url_parse(nullptr, &host, &path, &port), -1);
  EXPECT_EQ(ZEF_Url_parse("http://h/", nullptr, &path, &port), -1);
}

}  // namespace
