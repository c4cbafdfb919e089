// libFuzzer target: ranged answers. Each input is up to four requests (a URL
// and a Range header, either as raw bytes or built from numbers). Every
// answer is checked against the whole answer for its URL: a 206 carries
// exactly the bytes its Content-Range names, cut where the range says; a 416
// comes only for a range the file cannot satisfy; anything else is the whole
// answer with its length. Then the same requests run from three threads at
// once against one fresh handler, which keeps one decoded file for all of
// them, and each answer must be the one given alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "byte_range.h"
#include "fixture_assets.h"
#include "request_handler.h"

namespace {

using orvane::ByteRange;
using orvane::Response;

constexpr std::string_view kOrigin = "orvane://localhost";

struct Request {
  std::string url;
  std::string range;
  std::optional<ByteRange> built;  // the range the header was built from, if it was
};

[[noreturn]] void fail(const char* what, const Request& r) {
  std::fprintf(stderr, "byte_range_fuzz: %s for URL \"%s\" with Range \"%s\"\n", what,
               r.url.c_str(), r.range.c_str());
  std::abort();
}

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool same_range(const ByteRange& a, const ByteRange& b) {
  return a.first == b.first && a.last == b.last && a.suffix == b.suffix;
}

std::string range_text(const ByteRange& r) {
  if (r.suffix) return "bytes=-" + std::to_string(r.first);
  return "bytes=" + std::to_string(r.first) + "-" + (r.last ? std::to_string(*r.last) : "");
}

// Everything but the headers the ranged answer adds.
bool same_answer(const Response& a, const Response& b) {
  return a.status == b.status && a.body == b.body &&
         a.header("Content-Type") == b.header("Content-Type") &&
         a.header("Access-Control-Allow-Origin") == b.header("Access-Control-Allow-Origin");
}

bool identical(const Response& a, const Response& b) {
  return a.status == b.status && a.headers == b.headers && a.body == b.body;
}

void check(const orvane::RequestHandler& handler, const Request& r, const Response& ranged) {
  const std::optional<ByteRange> parsed = orvane::parse_byte_range(r.range);
  if (parsed) {
    // The range reads back from its plain form.
    const auto again = orvane::parse_byte_range(range_text(*parsed));
    if (!again || !same_range(*again, *parsed)) fail("a parsed range that does not read back", r);
    if (!parsed->suffix && parsed->last && *parsed->last < parsed->first)
      fail("a range whose last is before its first", r);
  }
  if (r.built) {
    const bool valid = r.built->suffix || !r.built->last || *r.built->last >= r.built->first;
    if (valid != parsed.has_value() || (parsed && !same_range(*parsed, *r.built)))
      fail("a range header not read as the range it was built from", r);
  }

  const Response whole = handler.handle_whole(r.url);
  if (ranged.header("Content-Length") != std::to_string(ranged.body.size()))
    fail("a Content-Length other than the body's", r);

  if (!parsed || whole.status != 200) {
    if (!same_answer(ranged, whole)) fail("an answer without a range other than the whole", r);
    if (ranged.header("Accept-Ranges") != (whole.status == 200 ? "bytes" : ""))
      fail("Accept-Ranges missing on a whole file", r);
    return;
  }

  const std::uint64_t size = whole.body.size();
  const bool satisfiable = size > 0 && (parsed->suffix ? parsed->first > 0 : parsed->first < size);
  const std::string total = "/" + std::to_string(size);
  if (!satisfiable) {
    if (ranged.status != 416 || ranged.header("Content-Range") != "bytes *" + total ||
        !ranged.body.empty() || ranged.header("Content-Type") != "text/plain") {
      fail("a range beyond the file not answered with 416", r);
    }
    return;
  }
  if (ranged.status != 206) fail("a range within the file not answered with 206", r);
  const std::uint64_t first = parsed->suffix ? size - std::min(parsed->first, size) : parsed->first;
  const std::uint64_t last =
      parsed->suffix ? size - 1 : std::min(parsed->last.value_or(size - 1), size - 1);

  // Content-Range: bytes FIRST-LAST/SIZE, read back and matched to the body.
  std::string_view content_range = ranged.header("Content-Range");
  if (!content_range.starts_with("bytes ") || !content_range.ends_with(total))
    fail("a Content-Range not of the whole file's length", r);
  content_range = content_range.substr(6, content_range.size() - 6 - total.size());
  const auto dash = content_range.find('-');
  const auto from = number(content_range.substr(0, dash));
  const auto to =
      dash == std::string_view::npos ? std::nullopt : number(content_range.substr(dash + 1));
  if (!from || !to || *from != first || *to != last)
    fail("a Content-Range not the range's span", r);
  if (!std::equal(ranged.body.begin(), ranged.body.end(),
                  whole.body.begin() + static_cast<std::ptrdiff_t>(first),
                  whole.body.begin() + static_cast<std::ptrdiff_t>(last + 1))) {
    fail("a slice other than the whole file's bytes in its span", r);
  }
  if (ranged.header("Content-Type") != whole.header("Content-Type") ||
      ranged.header("Access-Control-Allow-Origin") != kOrigin ||
      ranged.header("Accept-Ranges") != "bytes") {
    fail("a slice's headers other than its file's", r);
  }
}

// Sizes near the fixture files' (10,396 bytes the video, 6,000 the noise,
// tens the pages), and the extremes.
std::uint64_t some_number(FuzzedDataProvider& in) {
  static constexpr std::array<std::uint64_t, 10> kNear = {0,    1,    31,   32,    4095,
                                                          4096, 5999, 6000, 10395, 10396};
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return in.PickValueInArray(kNear);
    case 1:
      return in.PickValueInArray(kNear) + in.ConsumeIntegralInRange<std::uint64_t>(0, 8) - 4;
    case 2:
      return in.ConsumeIntegralInRange<std::uint64_t>(0, 20000);
    default:
      return in.ConsumeIntegral<std::uint64_t>();
  }
}

Request some_request(FuzzedDataProvider& in) {
  static constexpr std::array<std::string_view, 11> kPaths = {
      "",       "/",          "/exist.mp4",        "/noise.bin", "/index.html", "/guide/",
      "/about", "/notes.txt", "/mac-settings.png", "/readme",    "/missing.png"};
  Request r;
  r.url = in.ConsumeBool() ? std::string(kOrigin) + std::string(in.PickValueInArray(kPaths))
                           : in.ConsumeRandomLengthString(256);
  if (in.ConsumeBool()) {
    r.range = in.ConsumeRandomLengthString(64);
    return r;
  }
  ByteRange built;
  built.suffix = in.ConsumeIntegralInRange<int>(0, 2) == 0;
  built.first = some_number(in);
  if (!built.suffix && in.ConsumeBool()) built.last = some_number(in);
  static constexpr std::array<std::string_view, 4> kUnits = {
      "bytes=", "BYTES=", " Bytes= ", "\tbytes=\t"};
  r.range = std::string(in.PickValueInArray(kUnits)) +
            (built.suffix ? "-" + std::to_string(built.first)
                          : std::to_string(built.first) + "-" +
                                (built.last ? std::to_string(*built.last) : ""));
  r.built = built;
  return r;
}

constexpr std::size_t kThreads = 3;

// Threads kept for the whole run, each handed its share of every input:
// starting three threads for each input cost more than its requests
// (440 inputs a second, against 1,160 with the threads kept).
class Crowd {
 public:
  explicit Crowd(std::size_t size)
      : start_(static_cast<std::ptrdiff_t>(size) + 1),
        done_(static_cast<std::ptrdiff_t>(size) + 1) {
    for (std::size_t t = 0; t < size; ++t) {
      threads_.emplace_back([this, t] {
        for (;;) {
          start_.arrive_and_wait();
          (*work_)(t);
          done_.arrive_and_wait();
        }
      });
    }
  }
  // Runs `work(t)` on every thread t at once, and returns when all are done.
  void run(const std::function<void(std::size_t)>& work) {
    work_ = &work;
    start_.arrive_and_wait();
    done_.arrive_and_wait();
  }

 private:
  std::barrier<> start_;
  std::barrier<> done_;
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::vector<std::thread> threads_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orvane::AssetTable& table = orvane::tables::fixture();
  // One handler for every input, so the file kept from earlier inputs is
  // cut from as well.
  static const orvane::RequestHandler handler(table, std::string(kOrigin));
  FuzzedDataProvider in(data, size);
  std::vector<Request> requests;
  const int count = in.ConsumeIntegralInRange<int>(1, 4);
  for (int i = 0; i < count; ++i) requests.push_back(some_request(in));

  std::vector<Response> alone;
  for (const Request& r : requests) {
    alone.push_back(handler.handle_ranged(r.url, r.range));
    check(handler, r, alone.back());
  }

  // Each thread goes through the requests from a different one, twice.
  static Crowd& crowd = *new Crowd(kThreads);  // left running at exit
  const orvane::RequestHandler shared(table, std::string(kOrigin));
  std::array<std::vector<Response>, kThreads> answers;
  crowd.run([&](std::size_t t) {
    for (std::size_t k = 0; k < 2 * requests.size(); ++k) {
      const Request& r = requests[(t + k) % requests.size()];
      answers[t].push_back(shared.handle_ranged(r.url, r.range));
    }
  });
  for (std::size_t t = 0; t < kThreads; ++t) {
    for (std::size_t k = 0; k < answers[t].size(); ++k) {
      const std::size_t i = (t + k) % requests.size();
      if (!identical(answers[t][k], alone[i]))
        fail("an answer given beside others unlike the one alone", requests[i]);
    }
  }
  return 0;
}
