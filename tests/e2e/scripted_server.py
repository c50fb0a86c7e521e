#!/usr/bin/env python3
"""The misbehaving web server of the download tests: what nginx will not do
on demand. Serves files of ROOT on 127.0.0.1 on a free port, writes the port
to PORTFILE and runs until it is killed. The first path part picks the
behaviour, the rest names the file:

  /nolength/F   the file without Content-Length (the end of the body is the close)
  /short/F      announces the file's size, sends half of it and closes
  /reset/F      announces the file's size, sends half of it and resets the connection
  /zero/F       Content-Length: 0
  /slow/F       the file in 8192-byte pieces, 0.2 s apart
  /huge/F       Content-Length: 99999999999999, then the file and a close
  /garbage/F    broken header lines and a Content-Length that is no number
  /loop/F       a redirect to itself, for ever
  /moved/F      a redirect to /plain/F
  /toftp/F      a redirect to ftp://127.0.0.1/F
  /tofile/F     a redirect to file:///C:/windows/win.ini
  /error/F      status 500 with a plain-text body
  /endless/F    a chunked body of 64 MiB (endless to a download into memory)
  /plain/F      the file, as a sound server sends it
  /cut/F        honours Range and If-Range; the whole file is cut at half
                (the connection closed), a range is sent in full
  /slowrange/F  honours Range and If-Range; the whole file in 8192-byte
                pieces, 0.2 s apart, a range at once
  /badrange/F   answers any Range with the whole file as a 206
  /busy/F       503 with Retry-After: 120
  /toomany/F    429 with a Retry-After date two days ahead

A request for an absolute address (as a proxy is asked) is answered 407
until it carries Proxy-Authorization for the user "e2e" with the password
"secret"; then its path is served as above. Each request is logged on
standard output: method, path, Range, If-Range, status and body bytes sent.

  scripted_server.py ROOT PORTFILE
"""
import base64
import os
import socket
import socketserver
import struct
import sys
import time
from email.utils import formatdate

ROOT, PORTFILE = sys.argv[1], sys.argv[2]
SLOW_PIECE, SLOW_PAUSE = 8192, 0.2
# "Endless" to a client: 64 MiB, far beyond any bound it keeps. A body that
# never ends would keep Wine's WinINet draining it when the handle closes.
ENDLESS_CHUNKS = 1024
PROXY_CREDENTIALS = "Basic " + base64.b64encode(b"e2e:secret").decode()
RETRY_AFTER_DAYS = 2


def wanted_range(headers, modified, size):
    """The first byte of a "bytes=N-" or "bytes=0-0" range to answer (with
    the last), or None for the whole file: If-Range must name the file as it
    is now."""
    asked = headers.get("range", "")
    if not asked.startswith("bytes=") or headers.get("if-range", modified) != modified:
        return None
    first, _, last = asked[6:].partition("-")
    if not first.isdigit() or int(first) >= size or (last and not last.isdigit()):
        return None
    return int(first), min(int(last), size - 1) if last else size - 1


class Handler(socketserver.StreamRequestHandler):
    def send(self, head, body=b"", close=False):
        self.wfile.write(head.encode("latin-1") + b"\r\n" + body)
        self.wfile.flush()
        self.sent += len(body)
        self.status = head.split(" ", 2)[1]

    def handle(self):
        self.sent, self.status = 0, "-"
        line = self.rfile.readline(8192).decode("latin-1")
        headers = {}
        while True:
            header = self.rfile.readline(8192)
            if header in (b"\r\n", b"\n", b""):
                break
            key, _, value = header.decode("latin-1").partition(":")
            headers[key.strip().lower()] = value.strip()
        parts = line.split()
        if len(parts) < 2:
            return
        target = parts[1]
        try:
            if target.startswith("http://"):
                if headers.get("proxy-authorization") != PROXY_CREDENTIALS:
                    self.send("HTTP/1.1 407 Proxy Authentication Required\r\nConnection: close\r\n"
                              "Proxy-Authenticate: Basic realm=\"e2e\"\r\nContent-Length: 0\r\n")
                    return
                target = "/" + target.split("/", 3)[3]
            self.answer(target, headers)
        finally:
            print("%s %s range=%s if-range=%s status=%s sent=%d" % (
                parts[0], parts[1], headers.get("range", "-"), headers.get("if-range", "-"), self.status,
                self.sent), flush=True)

    def answer(self, target, headers):
        _, kind, name = (target.split("/", 2) + ["", ""])[:3]
        path = os.path.join(ROOT, os.path.basename(name))
        data = open(path, "rb").read() if os.path.isfile(path) else b""
        modified = formatdate(os.path.getmtime(path) if data else 0, usegmt=True)
        date = "Last-Modified: %s\r\n" % modified
        ok = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n" + date
        if kind in ("cut", "slowrange") and data:
            self.resumable(kind, data, modified, headers)
        elif kind == "nolength":
            self.send(ok, data)
        elif kind in ("short", "reset"):
            self.send(ok + "Content-Length: %d\r\n" % len(data), data[: len(data) // 2])
            if kind == "reset":
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        elif kind == "zero":
            self.send(ok + "Content-Length: 0\r\n")
        elif kind == "slow":
            self.send(ok + "Content-Length: %d\r\n" % len(data))
            for at in range(0, len(data), SLOW_PIECE):
                time.sleep(SLOW_PAUSE)
                self.wfile.write(data[at : at + SLOW_PIECE])
                self.wfile.flush()
        elif kind == "huge":
            self.send(ok + "Content-Length: 99999999999999\r\n", data)
        elif kind == "garbage":
            self.send(ok + "Content-Length: twelve\r\n\x01\x02 no colon here\r\n: empty name\r\n", data)
        elif kind == "loop":
            self.send("HTTP/1.1 302 Found\r\nConnection: close\r\nLocation: /loop/%s\r\nContent-Length: 0\r\n" % name)
        elif kind == "moved":
            self.send("HTTP/1.1 302 Found\r\nConnection: close\r\nLocation: /plain/%s\r\nContent-Length: 0\r\n" % name)
        elif kind in ("toftp", "tofile"):
            where = "ftp://127.0.0.1/" + name if kind == "toftp" else "file:///C:/windows/win.ini"
            self.send("HTTP/1.1 302 Found\r\nConnection: close\r\nLocation: %s\r\nContent-Length: 0\r\n" % where)
        elif kind == "error":
            text = b"[NewSetup]\r\nVersionNew=999\r\n"
            self.send("HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: %d\r\n" % len(text),
                      text)
        elif kind == "endless":
            self.send("HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n")
            chunk = b"%x\r\n" % 65536 + b"x" * 65536 + b"\r\n"
            for _ in range(ENDLESS_CHUNKS):
                self.wfile.write(chunk)
            self.wfile.write(b"0\r\n\r\n")
        elif kind == "badrange" and data:
            self.send("HTTP/1.1 206 Partial Content\r\nConnection: close\r\n" + date + "Content-Range: bytes 0-%d/%d\r\n"
                      "Content-Length: %d\r\n" % (len(data) - 1, len(data), len(data)), data)
        elif kind == "busy":
            self.send("HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nRetry-After: 120\r\n"
                      "Content-Length: 0\r\n")
        elif kind == "toomany":
            later = formatdate(time.time() + RETRY_AFTER_DAYS * 86400, usegmt=True)
            self.send("HTTP/1.1 429 Too Many Requests\r\nConnection: close\r\nRetry-After: %s\r\n"
                      "Content-Length: 0\r\n" % later)
        elif kind == "plain" and data:
            self.send(ok + "Content-Length: %d\r\n" % len(data), data)
        else:
            page = b"<html><head><title>404 Not Found</title></head><body>no</body></html>"
            self.send("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: %d\r\n" % len(page), page)


    def resumable(self, kind, data, modified, headers):
        head = "Connection: close\r\nContent-Type: application/octet-stream\r\nLast-Modified: %s\r\n" % modified
        span = wanted_range(headers, modified, len(data))
        if span:
            first, last = span
            self.send("HTTP/1.1 206 Partial Content\r\n" + head + "Content-Range: bytes %d-%d/%d\r\n"
                      "Content-Length: %d\r\n" % (first, last, len(data), last - first + 1), data[first : last + 1])
        elif kind == "cut":
            # The connection is really closed at half: a client must see the
            # body end short, not a body that is still coming.
            self.send("HTTP/1.1 200 OK\r\n" + head + "Content-Length: %d\r\n" % len(data), data[: len(data) // 2])
        else:
            self.send("HTTP/1.1 200 OK\r\n" + head + "Content-Length: %d\r\n" % len(data))
            for at in range(0, len(data), SLOW_PIECE):
                time.sleep(SLOW_PAUSE)
                self.wfile.write(data[at : at + SLOW_PIECE])
                self.wfile.flush()
                self.sent += len(data[at : at + SLOW_PIECE])


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    with Server(("127.0.0.1", 0), Handler) as server:
        with open(PORTFILE + ".tmp", "w") as f:
            f.write(str(server.server_address[1]))
        os.rename(PORTFILE + ".tmp", PORTFILE)
        try:
            server.serve_forever()
        except (BrokenPipeError, ConnectionResetError):
            pass


if __name__ == "__main__":
    main()
