#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 that gives the odd answers the HTTP client
must cope with: wrong statuses, odd header spellings, missing or lying
lengths, redirect chains and loops, peers that close early or go silent.

Usage: http_fixture_server.py [--port N]
Prints the port it listens on as the first line of standard output, then
serves until it is terminated. Every answer is written byte for byte, so the
client sees exactly what the table below says.

Paths:
  /body/N            200, Content-length N, N bytes of a repeating pattern
  /echo              200, the request head as the body
  /not-found         404 with a body
  /moved             302 with a Location header
  /upper-length      200 with the header spelled content-LENGTH
  /no-length         200 with a body but no Content-length (the peer closes)
  /no-colon          200 whose length line has no colon
  /tight-length      200 with "Content-length:11" (no blank after the colon)
  /zero-length       200, Content-length 0
  /location/PATH     200 with Location: http://127.0.0.1:PORT/PATH
  /hops/N            200 with a Location to /hops/N-1; /hops/0 gives a body
  /loop              200 with a Location to itself
  /short/ANNOUNCED/SENT   announces ANNOUNCED bytes, sends SENT, closes
  /long/ANNOUNCED/SENT    the same, sending more than announced
  /silent/ANNOUNCED/SENT  sends SENT bytes, then stays silent for a minute
  /huge-length       200 with a Content-length above 32 bits
  /endless-head      header lines until well past any sane head size
  /bad-status        a first line that is no HTTP status line
"""

import argparse
import socketserver
import sys
import time


def pattern(n):
    block = bytes(range(256))
    return (block * (n // 256 + 1))[:n]


class Handler(socketserver.BaseRequestHandler):
    def read_head(self):
        data = b""
        self.request.settimeout(10)
        while b"\r\n\r\n" not in data and len(data) < 65536:
            chunk = self.request.recv(4096)
            if not chunk:
                break
            data += chunk
        return data

    def send(self, data):
        try:
            self.request.sendall(data)
        except OSError:
            pass

    def answer(self, status, headers, body=b""):
        head = "HTTP/1.1 %s\r\n" % status
        for line in headers:
            head += line + "\r\n"
        self.send(head.encode() + b"\r\n" + body)

    def handle(self):
        head = self.read_head()
        try:
            path = head.split(b" ", 2)[1].decode()
        except IndexError:
            return
        port = self.server.server_address[1]
        parts = [p for p in path.split("/") if p]
        base = parts[0] if parts else ""
        nums = []
        for p in parts[1:]:
            nums.append(int(p) if p.isdigit() else 0)

        if base == "body":
            body = pattern(nums[0])
            self.answer("200 OK", ["Content-Length: %d" % len(body)], body)
        elif base == "echo":
            self.answer("200 OK", ["Content-Length: %d" % len(head)], head)
        elif base == "not-found":
            body = b"there is nothing here"
            self.answer("404 Not Found", ["Content-Length: %d" % len(body)], body)
        elif base == "moved":
            self.answer("302 Found", ["Location: http://127.0.0.1:%d/body/10" % port,
                                      "Content-Length: 0"])
        elif base == "upper-length":
            self.answer("200 OK", ["content-LENGTH: 11"], b"hello world")
        elif base == "no-length":
            self.answer("200 OK", ["Content-Type: text/plain"], b"a body nobody announced")
        elif base == "no-colon":
            self.answer("200 OK", ["X-Note Content-length 5"], b"hello")
        elif base == "tight-length":
            self.answer("200 OK", ["Content-length:11"], b"hello world")
        elif base == "zero-length":
            self.answer("200 OK", ["Content-Length: 0"])
        elif base == "location":
            target = "/" + "/".join(parts[1:])
            self.answer("200 OK", ["Location: http://127.0.0.1:%d%s" % (port, target),
                                   "Content-Length: 4"], b"here")
        elif base == "hops":
            n = nums[0]
            if n == 0:
                self.answer("200 OK", ["Content-Length: 7"], b"arrived")
            else:
                self.answer("200 OK", ["Location: http://127.0.0.1:%d/hops/%d" % (port, n - 1),
                                       "Content-Length: 0"])
        elif base == "loop":
            self.answer("200 OK", ["Location: http://127.0.0.1:%d/loop" % port,
                                   "Content-Length: 0"])
        elif base in ("short", "long"):
            announced, sent = nums[0], nums[1]
            self.answer("200 OK", ["Content-Length: %d" % announced], pattern(sent))
        elif base == "silent":
            announced, sent = nums[0], nums[1]
            self.answer("200 OK", ["Content-Length: %d" % announced], pattern(sent))
            time.sleep(60)
        elif base == "huge-length":
            self.answer("200 OK", ["Content-Length: 99999999999"], b"x")
        elif base == "endless-head":
            self.send(b"HTTP/1.1 200 OK\r\n")
            line = b"X-Filler: " + b"f" * 100 + b"\r\n"
            for _ in range(4000):
                self.send(line)
        elif base == "bad-status":
            self.send(b"garbage without a status\r\n\r\n")
        else:
            self.answer("400 Bad Request", ["Content-Length: 0"])


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    with Server(("127.0.0.1", args.port), Handler) as server:
        print(server.server_address[1], flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
