"""asset-server end to end: base URL line, answers through the request
handler, 400 for malformed HTTP while it goes on serving, the edges of the
request head, 503 beyond the connections served at once or without a thread,
exit 0 on SIGTERM."""
import socket
import sys
import time
import urllib.request

from asset_server_process import running

server = sys.argv[1]
fail_thread_shim = sys.argv[2]
failures = []
MAX_HEAD = 64 * 1024
MAX_SERVING = 64


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def raw(port, data, shut=True):
    """Sends `data`, then reads to the end; a reset is reported as such."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=10) as conn:
            conn.sendall(data)
            if shut:
                conn.shutdown(socket.SHUT_WR)
            reply = b""
            while chunk := conn.recv(65536):
                reply += chunk
            return reply
    except ConnectionError as error:
        return type(error).__name__.encode()


def request(method, target, size=0):
    """A request head of exactly `size` bytes when `size` is given."""
    head = f"{method} {target} HTTP/1.1\r\nHost: 127.0.0.1\r\n".encode()
    if size:
        filler = size - len(head) - len(b"X-Fill: \r\n\r\n")
        head += b"X-Fill: " + b"a" * filler + b"\r\n"
    return head + b"\r\n"


def body_of(reply):
    return reply.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in reply else b""


with running(server, lambda message: check(False, message)) as (_, base, port):
    def get(path, headers=None):
        req = urllib.request.Request(base.rstrip("/") + path, headers=headers or {})
        try:
            with urllib.request.urlopen(req, timeout=10) as reply:
                return reply.status, dict(reply.headers), reply.read()
        except urllib.error.HTTPError as error:
            return error.code, dict(error.headers), error.read()

    status, headers, document = get("/")
    check(status == 200 and headers.get("Content-Type") == "text/html", f"/ -> {status} {headers}")
    check(headers.get("Access-Control-Allow-Origin") == "orvane://localhost", "CORS origin header")
    check(document.lstrip().lower().startswith(b"<!doctype html"), "/ serves the document")
    for path in ("/index.html", "/index.html/", "/?x=1#top", "/no/such/file.png", "/Index.html"):
        status, headers, body = get(path)
        check(status == 200 and body == document, f"{path} serves the document")

    status, _, ranged = get("/index.html", {"Range": "bytes=0-10"})
    check(status == 200 and ranged == document, "a Range header gets 200 and the whole file")

    # Absolute-form targets are served by the path and query after the authority.
    authority = f"127.0.0.1:{port}"
    for target in (f"http://{authority}", f"http://{authority}/", f"http://{authority}?x=1",
                   f"HTTP://{authority}/index.html/", "http://example.com/no/such/file.png"):
        reply = raw(port, request("GET", target))
        check(reply.startswith(b"HTTP/1.1 200 ") and body_of(reply) == document, f"GET {target}")
    reply = raw(port, request("HEAD", f"http://{authority}/mac-settings.png?x=1"))
    check(reply.startswith(b"HTTP/1.1 200 ") and b"Content-Type: image/png\r\n" in reply
          and reply.endswith(b"\r\n\r\n"), f"HEAD of a picture in absolute-form: {reply[:200]!r}")

    for bad in (b"GARBAGE\r\n\r\n", b"GET /\r\n\r\n", b"GET / HTTP/1.1\r\nno colon\r\n\r\n",
                b"half a request", request("GET", f"http://user@{authority}/"),
                request("GET", "http:///index.html"), request("GET", f"ftp://{authority}/")):
        reply = raw(port, bad)
        check(reply.startswith(b"HTTP/1.1 400 "), f"{bad[:60]!r} -> {reply[:40]!r}")
    check(raw(port, b"POST / HTTP/1.1\r\n\r\n").startswith(b"HTTP/1.1 405 "), "POST is refused")
    check(raw(port, b"HEAD / HTTP/1.1\r\n\r\n").endswith(b"\r\n\r\n"), "HEAD has no body")

    # Heads up to the limit are served; longer ones get 431, also when the
    # last read crosses the limit, and the client reads it whole.
    for size, status in ((MAX_HEAD, 200), (MAX_HEAD + 1, 431), (MAX_HEAD + 4096, 431),
                         (69_600, 431), (300_000, 431)):
        reply = raw(port, request("GET", "/index.html", size), shut=False)
        check(reply.startswith(f"HTTP/1.1 {status} ".encode()), f"head of {size} bytes -> {reply[:40]!r}")
        if status == 431:
            check(body_of(reply) == b"request head too large\n", f"431 for {size} bytes arrives whole")
    # An early answer to a request with a body it never reads is not lost to a reset.
    body = b"x" * 300_000
    reply = raw(port, f"POST / HTTP/1.1\r\nContent-Length: {len(body)}\r\n\r\n".encode() + body,
                shut=False)
    check(reply.startswith(b"HTTP/1.1 405 ") and body_of(reply) == b"only GET is served\n",
          f"405 before a body -> {reply[:40]!r}")

    # While MAX_SERVING clients say nothing, the next one gets 503 at once.
    idle = [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(MAX_SERVING)]
    try:
        reply = raw(port, request("GET", "/"), shut=False)
        check(reply.startswith(b"HTTP/1.1 503 ") and b"\r\nRetry-After: 1\r\n" in reply
              and body_of(reply) == b"too many connections, try again\n",
              f"beyond {MAX_SERVING} connections -> {reply[:120]!r}")
    finally:
        for conn in idle:
            conn.close()
    # Their places come back once they have gone.
    deadline = time.monotonic() + 10
    while (reply := raw(port, request("GET", "/"))).startswith(b"HTTP/1.1 503 ") \
            and time.monotonic() < deadline:
        time.sleep(0.05)
    check(reply.startswith(b"HTTP/1.1 200 ") and body_of(reply) == document,
          f"served again after the idle clients left: {reply[:40]!r}")

    status, _, again = get("/")
    check(status == 200 and again == document, "still serving after malformed requests")

# With no thread to be had for a connection (only the accepting thread is
# created), each client gets 503 and the server goes on.
no_threads = {"LD_PRELOAD": fail_thread_shim, "ORVANE_THREADS_BEFORE_FAILING": "1"}
with running(server, lambda message: check(False, message), no_threads) as (_, _, port):
    for attempt in range(3):
        reply = raw(port, request("GET", "/"))
        check(reply.startswith(b"HTTP/1.1 503 ") and b"\r\nRetry-After: 1\r\n" in reply,
              f"no thread, attempt {attempt + 1} -> {reply[:40]!r}")

print(f"{'FAILED' if failures else 'passed'}: {len(failures)} failure(s)")
sys.exit(1 if failures else 0)
