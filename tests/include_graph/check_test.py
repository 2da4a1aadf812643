#!/usr/bin/env python3
"""The include check on a small tree made for it: it names each wrong include
(a lower library reaching a higher one, a sub-folder's library reaching its
parent, a library reaching test code) and passes the allowed ones (its own
headers, beside or by path, those of what it links and of theirs in turn,
outside headers); links that run in a circle stop it."""

import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
checker = os.path.join(sys.argv[1], "cmake", "check_includes.py")
fixture = os.path.join(here, "fixture")


def run(links):
    done = subprocess.run([sys.executable, checker, fixture, os.path.join(fixture, links)],
                          capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines(), done.stderr


failures = []
code, out, err = run("links.txt")
expected = [
    "high/b.h:2: includes tests/helper.h of no library's folder",
    "high/sub/c.cpp:1: includes high/b.h of lib_high, which lib_sub may not link",
    "low/a.cpp:2: includes high/b.h of lib_high, which lib_low may not link",
    "3 include(s) against links.txt",
]
if code != 1 or out != expected:
    failures.append(f"wrong includes: exit {code}, output {out!r}, expected {expected!r}; {err}")

code, out, err = run("circle.txt")
if code != 2 or "circle" not in err:
    failures.append(f"circle: exit {code}, stderr {err!r}")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
