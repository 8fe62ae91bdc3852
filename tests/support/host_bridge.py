#!/usr/bin/env python3
"""The host bridge of the Windows tests: a Windows test program under Wine cannot start a Linux
program and read its output, so it asks this server (on 127.0.0.1, started by
cmake/wine-test.sh for the test run) to do it: run one program to its end and hand back its
exit code and output, or start a server program (python3 -m http.server, the fixture server)
and keep it running for as long as the asking connection stays open.

  host_bridge.py --start STATE PREFIX   serve in the background; STATE gets "port token pid"
  host_bridge.py --stop STATE           end the one STATE names

A request is one line of JSON: {"token", "mode": "run"|"serve", "args": [...], "cwd", "env"}.
Every argument (and the folder, and each variable's value) that is a Windows path of the prefix's drives ("C:\\...", "Z:\\...")
is given to the program as the Linux path it stands for. Only a connection that knows the token
(in STATE, readable by this user alone) is served.
"""
import hmac
import json
import os
import re
import secrets
import select
import signal
import socket
import subprocess
import sys
import threading

DRIVE_PATH = re.compile(r"^([A-Za-z]):[\\/]")


def host_path(prefix, text):
    match = DRIVE_PATH.match(text)
    if not match:
        return text
    drive = os.path.realpath(os.path.join(prefix, "dosdevices", match.group(1).lower() + ":"))
    rest = text[3:].replace("\\", "/")
    return os.path.join(drive, rest) if rest else drive


def read_request(conn):
    data = b""
    while not data.endswith(b"\n"):
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
        if len(data) > 1 << 20:
            return None
    return json.loads(data.decode("utf-8"))


def answer(conn, value):
    conn.sendall((json.dumps(value) + "\n").encode("utf-8"))


def serve_one(conn, token, prefix):
    with conn:
        try:
            request = read_request(conn)
        except (OSError, ValueError):
            return
        if not request or not hmac.compare_digest(str(request.get("token", "")), token):
            return
        args = [host_path(prefix, a) for a in request.get("args", [])]
        cwd = request.get("cwd") or None
        if cwd:
            cwd = host_path(prefix, cwd)
        env = dict(os.environ)
        for name, value in (request.get("env") or {}).items():
            env[str(name)] = host_path(prefix, str(value))
        try:
            if request.get("mode") == "serve":
                serve_program(conn, args, cwd)
            else:
                done = subprocess.run(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=600)
                answer(conn, {"exit": done.returncode, "out": done.stdout.hex(),
                              "err": done.stderr.hex()})
        except (OSError, subprocess.SubprocessError) as error:
            try:
                answer(conn, {"exit": -1, "out": "", "err": str(error).encode().hex(),
                              "line": ""})
            except OSError:
                pass


def serve_program(conn, args, cwd):
    process = subprocess.Popen(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    try:
        # Byte by byte from the descriptor: a buffered read would take more than the line and
        # leave select() waiting for what it already holds.
        out = process.stdout.fileno()
        line = b""
        while not line.endswith(b"\n"):
            ready, _, _ = select.select([out], [], [], 15)
            if not ready:
                break
            byte = os.read(out, 1)
            if not byte:
                break
            line += byte
        answer(conn, {"line": line.decode("utf-8", "replace").rstrip("\r\n")})
        # Until the asking test lets go (or ends, however it ends).
        while conn.recv(4096):
            pass
    except OSError:
        pass
    finally:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start(state, prefix):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    token = secrets.token_hex(16)
    if os.fork() != 0:
        os._exit(0)
    os.setsid()
    # The folder it was started in may go; a program that inherits its folder needs one.
    os.chdir("/")
    fd = os.open(state + ".new", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.write(fd, ("%d %s %d\n" % (listener.getsockname()[1], token, os.getpid())).encode())
    os.close(fd)
    os.rename(state + ".new", state)
    null = os.open(os.devnull, os.O_RDWR)
    for stream in (0, 1, 2):
        os.dup2(null, stream)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_one, args=(conn, token, prefix), daemon=True).start()


def stop(state):
    try:
        with open(state) as f:
            pid = int(f.read().split()[2])
        os.kill(pid, signal.SIGTERM)
    except (OSError, ValueError, IndexError):
        pass
    try:
        os.remove(state)
    except OSError:
        pass


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--start":
        start(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "--stop":
        stop(sys.argv[2])
    else:
        sys.exit(__doc__)
