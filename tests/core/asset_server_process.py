"""Runs asset-server for a test: on a free port, stopped with SIGTERM."""
import contextlib
import os
import signal
import subprocess


@contextlib.contextmanager
def running(server, fail, env=None):
    """Yields (process, base URL, port); `fail(message)` hears of a bad base
    URL line or an exit status other than 0 after SIGTERM."""
    proc = subprocess.Popen([server, "--port", "0"], stdout=subprocess.PIPE,
                            env={**os.environ, **(env or {})})
    try:
        base = proc.stdout.readline().decode().strip()
        if not (base.startswith("http://127.0.0.1:") and base.endswith("/")):
            fail(f"base URL line: {base!r}")
        yield proc, base, int(base.rsplit(":", 1)[1].rstrip("/"))
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            code = proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            code = "hung"
        if code != 0:
            fail(f"exit status after SIGTERM: {code}")
