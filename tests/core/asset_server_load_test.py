"""asset-server under load over loopback: 200 clients at once, 20 requests
each. Every answer is the right file or a whole 503 with Retry-After, never a
reset or a cut answer; afterwards the server is back to its two threads and
its resident memory is within a few MiB of what it was before."""
import socket
import sys
import threading
import time

from asset_server_process import running

server = sys.argv[1]
sanitized = "--sanitized" in sys.argv[2:]  # the allocator holds freed memory back
CLIENTS = 200
REQUESTS = 20
PATHS = ("/index.html", "/mac-settings.png", "/")
MEMORY_SLACK_KIB = 4 * 1024
LIMIT_S = 90  # only bounds a hung run


def status_of(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return int(fields["VmRSS"].split()[0]), int(fields["Threads"])


def fetch(port, path):
    """(status, headers, body) of one request, or (error name, {}, b"")."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=30) as conn:
            conn.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
            reply = bytearray()
            while chunk := conn.recv(1 << 16):
                reply += chunk
    except OSError as error:
        return type(error).__name__, {}, b""
    head, _, body = bytes(reply).partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = dict(line.split(": ", 1) for line in lines[1:] if ": " in line)
    return lines[0], headers, body


def answer_fault(expected, answer):
    """What is wrong with `answer`, or None."""
    status, headers, body = answer
    if headers.get("Content-Length") != str(len(body)):
        return f"{status}: {len(body)} bytes for Content-Length {headers.get('Content-Length')}"
    if status == "HTTP/1.1 200 OK":
        return None if body == expected else f"200 with the wrong body ({len(body)} bytes)"
    if status == "HTTP/1.1 503 Service Unavailable":
        return None if headers.get("Retry-After") == "1" else "503 without Retry-After"
    return status


failures = []
with running(server, failures.append) as (proc, _, port):
    expected = {}
    for path in PATHS:
        status, _, body = fetch(port, path)
        assert status == "HTTP/1.1 200 OK", f"{path}: {status}"
        expected[path] = body
    time.sleep(0.2)  # the warm-up connections' threads end
    rss_before, _ = status_of(proc.pid)

    counts = {"200": 0, "503": 0}
    faults = []
    lock = threading.Lock()
    start = threading.Barrier(CLIENTS)

    def client(index):
        start.wait()
        for n in range(REQUESTS):
            path = PATHS[(index + n) % len(PATHS)]
            answer = fetch(port, path)
            fault = answer_fault(expected[path], answer)
            with lock:
                if fault:
                    faults.append(f"client {index}, request {n + 1}, {path}: {fault}")
                else:
                    counts[answer[0].split()[1]] += 1

    began = time.monotonic()
    threads = [threading.Thread(target=client, args=(i,), daemon=True) for i in range(CLIENTS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(max(0.0, began + LIMIT_S - time.monotonic()))
    took = time.monotonic() - began
    if any(t.is_alive() for t in threads):
        failures.append(f"clients still running after {LIMIT_S} s")
    failures += faults[:10]
    if len(faults) > 10:
        failures.append(f"... {len(faults) - 10} more faulty answers")
    if counts["200"] == 0:
        failures.append("no request was served")

    # The served connections end once their clients have gone.
    deadline = time.monotonic() + 10
    while (now := status_of(proc.pid))[1] > 2 and time.monotonic() < deadline:
        time.sleep(0.05)
    rss_after, threads_after = now
    if threads_after != 2:
        failures.append(f"{threads_after} threads after the load, not 2 (main and accepting)")
    if rss_after - rss_before > MEMORY_SLACK_KIB and not sanitized:
        failures.append(f"resident memory grew from {rss_before} KiB to {rss_after} KiB")
    print(f"{CLIENTS} clients x {REQUESTS} requests in {took:.1f} s: {counts['200']} served, "
          f"{counts['503']} refused with 503; resident memory {rss_before} KiB before, "
          f"{rss_after} KiB after")

    status, _, body = fetch(port, "/")
    if status != "HTTP/1.1 200 OK" or body != expected["/"]:
        failures.append(f"not serving after the load: {status}")

for failure in failures:
    print("FAIL:", failure)
print(f"{'FAILED' if failures else 'passed'}: {len(failures)} failure(s)")
sys.exit(1 if failures else 0)
