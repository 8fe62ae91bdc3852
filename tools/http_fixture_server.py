#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 that gives the odd answers the HTTP client
must cope with: wrong statuses, odd header spellings, missing or lying
lengths, chunked bodies whole and broken, redirect chains and loops, peers
that close early, go silent or drip.

Usage: http_fixture_server.py [--port N] [--tls CERT KEY]
Prints the port it listens on as the first line of standard output, then
serves until it is terminated. With --tls every connection is TLS with the
given certificate chain and key (PEM files). Every answer is written byte for
byte, so the client sees exactly what the table below says.

Paths:
  /body/N            200, Content-Length N, N bytes of a repeating pattern
  /echo              200, the request head as the body
  /not-found         404 with a body
  /moved             302 with a Location header
  /upper-length      200 with the header spelled content-LENGTH
  /no-length         200 with a body but no Content-Length (the peer closes)
  /until-close/N     200, no Content-Length, N pattern bytes, then the peer closes
  /no-colon          200 whose length line has no colon
  /tight-length      200 with "Content-length:11" (no blank after the colon)
  /zero-length       200, Content-Length 0
  /negative-length   200, Content-Length -5, then a body
  /nan-length        200, Content-Length "five", then a body
  /cut-head          the peer closes in the middle of the head
  /lf-only           a head whose lines end in a bare line feed
  /interim           a 100 Continue, then the 200 answer
  /chunked/N         200, chunked, N pattern bytes in chunks of varied sizes
  /chunked-unended/N the same without the last (empty) chunk; the peer closes
  /chunked-bad       a chunk size that is no hex number
  /content-location  200 with a Content-Location header and a body
  /cookie-location   200 with a cookie holding "location=" and a body
  /location/PATH     200 with Location: http://127.0.0.1:PORT/PATH
  /location-to/URL   200 with Location: URL (the rest of the path, as is)
  /long-location     200 with a Location of 3000 characters
  /hops/N            200 with a Location to /hops/N-1; /hops/0 gives a body
  /loop              200 with a Location to itself
  /short/ANNOUNCED/SENT   announces ANNOUNCED bytes, sends SENT, closes
  /long/ANNOUNCED/SENT    the same, sending more than announced
  /silent/ANNOUNCED/SENT  sends SENT bytes, then stays silent for a minute
  /drip/ANNOUNCED/MS      announces ANNOUNCED bytes, sends one every MS milliseconds
  /drip-head/MS      a status line, then one header byte every MS milliseconds
  /huge-length       200 with a Content-Length above 32 bits
  /endless-head      header lines until well past any sane head size
  /bad-status        a first line that is no HTTP status line
  /no-status-digits  "HTTP/1.1 OK"
  /hostile-reason    500 whose reason holds terminal escapes and runs on for 200 bytes
"""

import argparse
import socketserver
import ssl
import sys
import time


def pattern(n):
    block = bytes(range(256))
    return (block * (n // 256 + 1))[:n]


def chunked(body, last=True):
    out = b""
    at, size = 0, 1
    while at < len(body):
        piece = body[at:at + size]
        out += b"%x\r\n" % len(piece) + piece + b"\r\n"
        at += len(piece)
        size = size * 3 + 1
    return out + (b"0\r\n\r\n" if last else b"")


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        context = self.server.tls
        if context is not None:
            self.request.settimeout(10)
            try:
                self.request = context.wrap_socket(self.request, server_side=True)
            except (OSError, ssl.SSLError):
                self.request = None

    def read_head(self):
        data = b""
        self.request.settimeout(10)
        while b"\r\n\r\n" not in data and len(data) < 65536:
            try:
                chunk = self.request.recv(4096)
            except (OSError, ssl.SSLError):
                break
            if not chunk:
                break
            data += chunk
        return data

    def send(self, data):
        try:
            self.request.sendall(data)
            return True
        except (OSError, ssl.SSLError):
            return False

    def answer(self, status, headers, body=b""):
        head = "HTTP/1.1 %s\r\n" % status
        for line in headers:
            head += line + "\r\n"
        self.send(head.encode() + b"\r\n" + body)

    def drip(self, data, interval):
        for i in range(len(data)):
            if not self.send(data[i:i + 1]):
                return
            time.sleep(interval)

    def handle(self):
        if self.request is None:
            return
        head = self.read_head()
        try:
            path = head.split(b" ", 2)[1].decode()
        except IndexError:
            return
        port = self.server.server_address[1]
        scheme = "https" if self.server.tls is not None else "http"
        here = "%s://127.0.0.1:%d" % (scheme, port)
        parts = [p for p in path.split("/") if p]
        base = parts[0] if parts else ""
        nums = []
        for p in parts[1:]:
            nums.append(int(p) if p.isdigit() else 0)
        nums += [0, 0]

        if base == "body":
            body = pattern(nums[0])
            self.answer("200 OK", ["Content-Length: %d" % len(body)], body)
        elif base == "echo":
            self.answer("200 OK", ["Content-Length: %d" % len(head)], head)
        elif base == "not-found":
            body = b"there is nothing here"
            self.answer("404 Not Found", ["Content-Length: %d" % len(body)], body)
        elif base == "moved":
            self.answer("302 Found", ["Location: %s/body/10" % here, "Content-Length: 0"])
        elif base == "upper-length":
            self.answer("200 OK", ["content-LENGTH: 11"], b"hello world")
        elif base == "no-length":
            self.answer("200 OK", ["Content-Type: text/plain"], b"a body nobody announced")
        elif base == "until-close":
            self.answer("200 OK", ["Content-Type: application/octet-stream"], pattern(nums[0]))
        elif base == "no-colon":
            self.answer("200 OK", ["X-Note Content-length 5"], b"hello")
        elif base == "tight-length":
            self.answer("200 OK", ["Content-length:11"], b"hello world")
        elif base == "zero-length":
            self.answer("200 OK", ["Content-Length: 0"])
        elif base == "negative-length":
            self.answer("200 OK", ["Content-Length: -5"], b"hello")
        elif base == "nan-length":
            self.answer("200 OK", ["Content-Length: five"], b"hello")
        elif base == "cut-head":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Le")
        elif base == "lf-only":
            self.send(b"HTTP/1.1 200 OK\nContent-Length: 5\n\nhello")
        elif base == "interim":
            self.send(b"HTTP/1.1 100 Continue\r\n\r\n"
                      b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
        elif base in ("chunked", "chunked-unended"):
            body = chunked(pattern(nums[0]), last=(base == "chunked"))
            self.answer("200 OK", ["Transfer-Encoding: chunked"], body)
        elif base == "chunked-bad":
            self.answer("200 OK", ["Transfer-Encoding: chunked"], b"5\r\nhello\r\nzz\r\nxx\r\n")
        elif base == "content-location":
            self.answer("200 OK", ["Content-Location: %s/body/10" % here,
                                   "Content-Length: 4"], b"here")
        elif base == "cookie-location":
            self.answer("200 OK", ["Set-Cookie: a=1; location=%s/body/10" % here,
                                   "Content-Length: 4"], b"here")
        elif base == "location":
            target = "/" + "/".join(parts[1:])
            self.answer("200 OK", ["Location: %s%s" % (here, target), "Content-Length: 4"],
                        b"here")
        elif base == "location-to":
            target = path[len("/location-to/"):]
            self.answer("200 OK", ["Location: %s" % target, "Content-Length: 4"], b"here")
        elif base == "long-location":
            self.answer("200 OK", ["Location: %s/%s" % (here, "l" * 3000), "Content-Length: 0"])
        elif base == "hops":
            n = nums[0]
            if n == 0:
                self.answer("200 OK", ["Content-Length: 7"], b"arrived")
            else:
                self.answer("200 OK", ["Location: %s/hops/%d" % (here, n - 1),
                                       "Content-Length: 0"])
        elif base == "loop":
            self.answer("200 OK", ["Location: %s/loop" % here, "Content-Length: 0"])
        elif base in ("short", "long"):
            announced, sent = nums[0], nums[1]
            self.answer("200 OK", ["Content-Length: %d" % announced], pattern(sent))
        elif base == "silent":
            announced, sent = nums[0], nums[1]
            self.answer("200 OK", ["Content-Length: %d" % announced], pattern(sent))
            time.sleep(60)
        elif base == "drip":
            announced, interval = nums[0], nums[1] / 1000.0
            self.answer("200 OK", ["Content-Length: %d" % announced])
            self.drip(pattern(announced), interval)
        elif base == "drip-head":
            self.send(b"HTTP/1.1 200 OK\r\n")
            self.drip(b"X-Slow: " + b"s" * 10000, nums[0] / 1000.0)
        elif base == "huge-length":
            self.answer("200 OK", ["Content-Length: 99999999999"], b"x")
        elif base == "endless-head":
            self.send(b"HTTP/1.1 200 OK\r\n")
            line = b"X-Filler: " + b"f" * 100 + b"\r\n"
            for _ in range(4000):
                if not self.send(line):
                    break
        elif base == "bad-status":
            self.send(b"garbage without a status\r\n\r\n")
        elif base == "no-status-digits":
            self.send(b"HTTP/1.1 OK\r\nContent-Length: 5\r\n\r\nhello")
        elif base == "hostile-reason":
            self.send(b"HTTP/1.1 500 Broken \x1b[2J\x1b]0;owned\x07" + b"x" * 200 +
                      b"\r\nContent-Length: 0\r\n\r\n")
        else:
            self.answer("400 Bad Request", ["Content-Length: 0"])


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    tls = None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()
    with Server(("127.0.0.1", args.port), Handler) as server:
        if args.tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(args.tls[0], args.tls[1])
            server.tls = context
        print(server.server_address[1], flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
