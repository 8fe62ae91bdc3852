#!/usr/bin/env python3
"""The rules of scripts/check-includes on small trees made here: each broken
rule is refused with the includes that break it, and a tree that keeps them
passes."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).resolve().parent.parent / "scripts" / "check-includes"


def run(files):
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "src"
        for name, includes in files.items():
            path = src / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text("".join(f'#include "{i}"\n' for i in includes))
        done = subprocess.run([sys.executable, str(CHECK), str(src)], capture_output=True,
                              text=True)
        return done.returncode, done.stdout


CASES = [
    ("a core folder that includes platform/",
     {"app/job.h": [], "app/job.cpp": ["app/job.h", "platform/x/backend.h"],
      "platform/x/backend.h": [], "hosts/wire.cpp": ["platform/x/backend.h"]},
     1, ["app/job.cpp includes a backend"]),
    ("the composition root and the backends may include platform/",
     {"hosts/wire.cpp": ["platform/x/backend.h"], "platform/x/backend.h": [],
      "platform/y/other.cpp": ["platform/x/backend.h"]},
     0, []),
    ("two modules of one folder in a circle",
     {"machine/ait/machine.h": [], "machine/ait/machine.cpp": ["machine/ait/tool.h"],
      "machine/ait/tool.h": [], "machine/ait/tool.cpp": ["machine/ait/machine.h"]},
     1, ["sources of one folder include one another in a circle: machine/ait/machine, "
         "machine/ait/tool", "machine/ait/machine.cpp -> machine/ait/tool.h"]),
    ("the circle through a third source",
     {"cli/a.h": [], "cli/a.cpp": ["cli/b.h"], "cli/b.h": [], "cli/b.cpp": ["cli/c.h"],
      "cli/c.h": [], "cli/c.cpp": ["cli/a.h"]},
     1, ["sources of one folder include one another in a circle: cli/a, cli/b, cli/c"]),
    ("an internal header that builds on the public one",
     {"net/http.h": [], "net/http_exchange.h": ["net/http.h"],
      "net/http.cpp": ["net/http.h", "net/http_exchange.h"],
      "net/http_linux.cpp": ["net/http_exchange.h"]},
     0, []),
    ("two folders in a circle",
     {"a/one.h": ["b/two.h"], "b/two.h": [], "b/two.cpp": ["a/one.h"]},
     1, ["folders include one another in a circle: a, b"]),
]


def main():
    failed = 0
    for what, files, code, lines in CASES:
        got, out = run(files)
        missing = [line for line in lines if line not in out]
        if got != code or missing:
            failed += 1
            print(f"{what}: exit {got} (wanted {code}); missing {missing}\n{out}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
