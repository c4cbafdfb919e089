"""asset-server end to end: base URL line, answers through the request
handler, 400 for malformed HTTP while it goes on serving, exit 0 on SIGTERM."""
import signal
import socket
import subprocess
import sys
import urllib.request

server = sys.argv[1]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


proc = subprocess.Popen([server, "--port", "0"], stdout=subprocess.PIPE)
try:
    base = proc.stdout.readline().decode().strip()
    check(base.startswith("http://127.0.0.1:") and base.endswith("/"), f"base URL line: {base!r}")
    port = int(base.rsplit(":", 1)[1].rstrip("/"))

    def get(path, headers=None):
        request = urllib.request.Request(base.rstrip("/") + path, headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=10) as reply:
                return reply.status, dict(reply.headers), reply.read()
        except urllib.error.HTTPError as error:
            return error.code, dict(error.headers), error.read()

    def raw(data):
        with socket.create_connection(("127.0.0.1", port), timeout=10) as conn:
            conn.sendall(data)
            conn.shutdown(socket.SHUT_WR)
            reply = b""
            while chunk := conn.recv(65536):
                reply += chunk
            return reply

    status, headers, document = get("/")
    check(status == 200 and headers.get("Content-Type") == "text/html", f"/ -> {status} {headers}")
    check(headers.get("Access-Control-Allow-Origin") == "orvane://localhost", "CORS origin header")
    check(document.lstrip().lower().startswith(b"<!doctype html"), "/ serves the document")
    for path in ("/index.html", "/index.html/", "/?x=1#top", "/no/such/file.png", "/Index.html"):
        status, headers, body = get(path)
        check(status == 200 and body == document, f"{path} serves the document")

    status, _, ranged = get("/index.html", {"Range": "bytes=0-10"})
    check(status == 200 and ranged == document, "a Range header gets 200 and the whole file")

    for bad in (b"GARBAGE\r\n\r\n", b"GET /\r\n\r\n", b"GET / HTTP/1.1\r\nno colon\r\n\r\n",
                b"half a request"):
        reply = raw(bad)
        check(reply.startswith(b"HTTP/1.1 400 "), f"{bad!r} -> {reply[:40]!r}")
    check(raw(b"POST / HTTP/1.1\r\n\r\n").startswith(b"HTTP/1.1 405 "), "POST is refused")
    check(raw(b"HEAD / HTTP/1.1\r\n\r\n").endswith(b"\r\n\r\n"), "HEAD has no body")
    status, _, again = get("/")
    check(status == 200 and again == document, "still serving after malformed requests")
finally:
    proc.send_signal(signal.SIGTERM)
    try:
        code = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        code = "hung"
    check(code == 0, f"exit status after SIGTERM: {code}")

print(f"{'FAILED' if failures else 'passed'}: {len(failures)} failure(s)")
sys.exit(1 if failures else 0)
