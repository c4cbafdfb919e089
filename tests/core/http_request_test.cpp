#include <gtest/gtest.h>

#include "http_request.h"

namespace orvane {
namespace {

TEST(HttpRequestHead, WellFormedHeadsGiveMethodAndTargetAsReceived) {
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
       }) {
    const HttpRequest request = parse_http_request_head(c.head);
    ASSERT_TRUE(request.valid) << c.head;
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
  }
}

TEST(HttpRequestHead, MalformedHeadsAreRejected) {
  for (std::string_view head : {
           "GET / HTTP/1.1\r\n",           // unterminated
           "GARBAGE\r\n\r\n",              // no target, no version
           "GET /\r\n\r\n",                // no version
           "GET  / HTTP/1.1\r\n\r\n",      // double space
           "GET / HTTP/1.1 x\r\n\r\n",     // extra word
           "GET / HTTP/2.0\r\n\r\n",       // unsupported version
           "GET x HTTP/1.1\r\n\r\n",       // not origin-form
           "G(T / HTTP/1.1\r\n\r\n",       // method not a token
           "GET /a\x01 HTTP/1.1\r\n\r\n",  // control byte in the target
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
