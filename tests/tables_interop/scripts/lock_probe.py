#!/usr/bin/python3
"""A raw byte-range lock at a given offset, as another program's engine takes it.

    lock_probe.py FILE try OFFSET LENGTH    prints FREE or BUSY (exclusive attempt)
    lock_probe.py FILE hold OFFSET LENGTH   takes it, prints LOCKED, holds it until stdin ends
"""
import fcntl
import os
import sys


def main():
    path, mode, off, length = sys.argv[1], sys.argv[2], int(sys.argv[3], 0), int(sys.argv[4], 0)
    fd = os.open(path, os.O_RDWR)
    try:
        fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, length, off, 0)
    except OSError:
        print("BUSY", flush=True)
        return 1 if mode == "hold" else 0
    if mode == "try":
        print("FREE", flush=True)
        return 0
    print("LOCKED", flush=True)
    sys.stdin.read()
    return 0


if __name__ == "__main__":
    sys.exit(main())
