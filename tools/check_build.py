#!/usr/bin/env python3
"""Runs a checking build of vela (-DVELA_CHECK_STEP_MEMO=ON -DVELA_CHECK_WHAT_IF=ON) beside
the plain build on the whole-run cases, the examples and random structures, as
tools/compare.py runs them (analysis off and on, the exhaustive modes up to 8 methods), and
compares every output. A checking build that finds a shortcut differing from the long way
stops with status 134 and a message, which shows here as a difference; so does any output
that the checks themselves change. The bench's structures are left out: they are slow, and
the random ones reach the same shapes in less time.

usage: check_build.py PLAIN_VELA CHECK_VELA [--jobs N] [--random N] [--time-limit SECONDS]
                      [--keep DIR]"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("plain")
    parser.add_argument("check")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--random", type=int, default=150, help="number of random structures")
    parser.add_argument("--time-limit", type=float, default=120.0, help="seconds per run of one program")
    parser.add_argument("--keep", help="folder for the outputs of runs that differ")
    options = parser.parse_args()
    plain, check = os.path.abspath(options.plain), os.path.abspath(options.check)
    for program in (plain, check):
        if not os.access(program, os.X_OK):
            sys.exit(f"check_build: {program} is not an executable program")
    runs = [r for r in compare.all_runs(options.random) if not r.name.startswith("bench ")]
    return compare.compare_runs(runs, plain, check, options.jobs, options.time_limit, options.keep)


if __name__ == "__main__":
    sys.exit(main())
