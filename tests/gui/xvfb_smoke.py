#!/usr/bin/env python3
"""The real tarnlo on a real X server: started with a simulated HID device, its
window must appear with the connected title, 700 x 340, not resizable and
offering no maximise.

Usage (under xvfb-run, which sets DISPLAY): xvfb_smoke.py TARNLO WORKDIR
The window is found with xwininfo and looked at with xprop; the program is
stopped at the end. No network: the index and map URLs point at a closed port.
"""
import os
import re
import signal
import subprocess
import sys
import time

PREFIX = "tarnlo(V2.0.15)   GPS Connected   V:"


def tree():
    return subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout


def main():
    program, work = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.join(work, "tmp"), exist_ok=True)
    image = os.path.join(work, "flash.img")
    with open(image, "wb") as f:
        f.write(b"\xff" * (1024 * 1024))
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", TMPDIR=os.path.join(work, "tmp"),
               TARNLO_INDEX_URL="http://127.0.0.1:1/Update/TOLV.txt",
               TARNLO_MAP_URL="http://127.0.0.1:1/Update/privince_bg.png")
    log = open(os.path.join(work, "tarnlo.log"), "w")
    proc = subprocess.Popen([program, "--device", "sim-hid:" + image], env=env, stdout=log,
                            stderr=subprocess.STDOUT)
    try:
        line = None
        deadline = time.time() + 30
        while time.time() < deadline and proc.poll() is None:
            for candidate in tree().splitlines():
                if PREFIX in candidate:
                    line = candidate
                    break
            if line:
                break
            time.sleep(0.1)
        if line is None:
            print("no window titled %r appeared (exit %s)" % (PREFIX, proc.poll()))
            print(tree())
            return 1
        print("window:", line.strip())
        wid = line.split()[0]
        # "700x340+290+342": the size, and the place, centred on the 1280 x 1024 screen.
        geometry = re.search(r"\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s", line + " ")
        if not geometry or tuple(map(int, geometry.groups())) != (700, 340, 290, 342):
            print("the window is not 700x340 centred on the screen")
            return 1
        props = subprocess.run(["xprop", "-id", wid, "WM_NORMAL_HINTS", "_NET_WM_NAME",
                                "_MOTIF_WM_HINTS"], capture_output=True, text=True).stdout
        print(props)
        if "minimum size: 700 by 340" not in props or "maximum size: 700 by 340" not in props:
            print("the window can be resized")
            return 1
        # The Motif hints: flags, functions, decorations. A fixed window offers
        # neither a resize (0x2) nor a maximise (0x10), nor their decorations
        # (resize handles 0x4, the maximise button 0x40).
        motif = re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (\S+), (\S+), (\S+)", props)
        if not motif:
            print("no _MOTIF_WM_HINTS")
            return 1
        functions, decorations = int(motif.group(2).rstrip(","), 16), int(motif.group(3).rstrip(","), 16)
        if functions & 0x12 or decorations & 0x44:
            print("the window offers a resize or a maximise")
            return 1
        if PREFIX not in props:
            print("_NET_WM_NAME is not the connected title")
            return 1
        print("ok")
        return 0
    finally:
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        log.close()


if __name__ == "__main__":
    sys.exit(main())
