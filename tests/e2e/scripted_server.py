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

  scripted_server.py ROOT PORTFILE
"""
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


class Handler(socketserver.StreamRequestHandler):
    def send(self, head, body=b"", close=False):
        self.wfile.write(head.encode("latin-1") + b"\r\n" + body)
        self.wfile.flush()

    def handle(self):
        line = self.rfile.readline(8192).decode("latin-1")
        while self.rfile.readline(8192) not in (b"\r\n", b"\n", b""):
            pass
        parts = line.split()
        if len(parts) < 2:
            return
        _, kind, name = (parts[1].split("/", 2) + ["", ""])[:3]
        path = os.path.join(ROOT, os.path.basename(name))
        data = open(path, "rb").read() if os.path.isfile(path) else b""
        date = "Last-Modified: %s\r\n" % formatdate(os.path.getmtime(path) if data else 0, usegmt=True)
        ok = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n" + date
        if kind == "nolength":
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
        elif kind == "plain" and data:
            self.send(ok + "Content-Length: %d\r\n" % len(data), data)
        else:
            page = b"<html><head><title>404 Not Found</title></head><body>no</body></html>"
            self.send("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: %d\r\n" % len(page), page)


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
