#include <gtest/gtest.h>

#include "http_request.h"

namespace orvane {
namespace {

TEST(HttpRequestHead, WellFormedHeadsGiveMethodAndPathWithQuery) {
  struct Case {
    std::string_view head;
    std::string_view method;
    std::string_view target;
  };
  for (const Case& c : {
           Case{"GET / HTTP/1.1\r\n\r\n", "GET", "/"},
           Case{"GET /exist%2Emp4?x=1 HTTP/1.0\r\nHost: a\r\nRange: bytes=0-\r\n\r\n", "GET",
                "/exist%2Emp4?x=1"},
           Case{"HEAD /a HTTP/1.1\r\nX-Empty:\r\n\r\nbody after the head", "HEAD", "/a"},
           // Absolute-form: what follows the authority, "/" for an empty path.
           Case{"GET http://127.0.0.1:8080 HTTP/1.1\r\n\r\n", "GET", "/"},
           Case{"GET http://127.0.0.1:8080/ HTTP/1.1\r\n\r\n", "GET", "/"},
           Case{"GET http://127.0.0.1:8080/exist%2Emp4?x=1 HTTP/1.1\r\n\r\n", "GET",
                "/exist%2Emp4?x=1"},
           Case{"GET http://localhost?x=1 HTTP/1.1\r\n\r\n", "GET", "/?x=1"},
           Case{"GET HTTPS://a.example:/b HTTP/1.1\r\n\r\n", "GET", "/b"},
           Case{"GET http://[::1]:80//c HTTP/1.0\r\n\r\n", "GET", "//c"},
           Case{"GET http://h%41st/ HTTP/1.1\r\n\r\n", "GET", "/"},
       }) {
    const HttpRequest request = parse_http_request_head(c.head);
    ASSERT_TRUE(request.valid) << c.head;
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
  }
}

TEST(HttpRequestHead, MalformedHeadsAreRejected) {
  for (std::string_view head : {
           "GET / HTTP/1.1\r\n",        // unterminated
           "GARBAGE\r\n\r\n",           // no target, no version
           "GET /\r\n\r\n",             // no version
           "GET  / HTTP/1.1\r\n\r\n",   // double space
           "GET / HTTP/1.1 x\r\n\r\n",  // extra word
           "GET / HTTP/2.0\r\n\r\n",    // unsupported version
           "GET x HTTP/1.1\r\n\r\n",    // neither origin-form nor absolute-form
           "GET * HTTP/1.1\r\n\r\n",
           "GET 127.0.0.1:80 HTTP/1.1\r\n\r\n",  // authority-form
           "GET http:/x HTTP/1.1\r\n\r\n",       // no authority
           "GET http:// HTTP/1.1\r\n\r\n",       // empty authority
           "GET http:///x HTTP/1.1\r\n\r\n",
           "GET http://:80/x HTTP/1.1\r\n\r\n",            // no host
           "GET http://u:p@127.0.0.1/x HTTP/1.1\r\n\r\n",  // user information
           "GET http://127.0.0.1:8o/x HTTP/1.1\r\n\r\n",   // port not a number
           "GET http://a:1:2/ HTTP/1.1\r\n\r\n",
           "GET http://[::1/ HTTP/1.1\r\n\r\n",  // unclosed IPv6 literal
           "GET http://[::1]x/ HTTP/1.1\r\n\r\n",
           "GET http://h%4/ HTTP/1.1\r\n\r\n",  // broken escape
           "GET http://host#frag HTTP/1.1\r\n\r\n",
           "GET ftp://127.0.0.1/x HTTP/1.1\r\n\r\n",  // not an HTTP URL
           "GET orvane://localhost/x HTTP/1.1\r\n\r\n",
           "GET http://127.0.0.1/a\x01 HTTP/1.1\r\n\r\n",  // control byte in the path
           "G(T / HTTP/1.1\r\n\r\n",                       // method not a token
           "GET /a\x01 HTTP/1.1\r\n\r\n",                  // control byte in the target
           "GET / HTTP/1.1\r\nno colon\r\n\r\n",
           "GET / HTTP/1.1\r\n: empty name\r\n\r\n",
           "GET / HTTP/1.1\r\nBad Name: x\r\n\r\n",
           "\r\n\r\n",
       }) {
    EXPECT_FALSE(parse_http_request_head(head).valid) << head;
  }
  const std::string huge = "GET /" + std::string(kMaxRequestHead, 'a') + " HTTP/1.1\r\n\r\n";
  EXPECT_FALSE(parse_http_request_head(huge).valid);
}

}  // namespace
}  // namespace orvane
