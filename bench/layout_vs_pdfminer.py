#!/usr/bin/env python3
"""Runs bench_layout and, in the same run, pdfminer.six's extract_pages on the same papers, and
prints the time per page of each and the ratio.

    /usr/bin/python3 bench/layout_vs_pdfminer.py [BUILD_DIR]   (default: build)
"""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, "/usr/lib/python3/dist-packages")
from pdfminer.high_level import extract_pages  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "shared", "fixtures", "pdf")
PAPERS = {"arxiv": "arxiv-0807.3577.pdf", "tracemonkey": "tracemonkey-pldi-09.pdf"}


def pdfminer_per_page(path, runs=3):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        pages = sum(1 for _ in extract_pages(path))
        elapsed = (time.perf_counter() - start) / pages
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
    out = subprocess.run([os.path.join(build, "bench", "bench_layout"), "--benchmark_format=json",
                          "--benchmark_min_time=1"], capture_output=True, text=True, check=True)
    ours = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        kind, paper = b["name"].split("/")
        ours[(kind, paper)] = b["per_page"]  # seconds per page
    print("%-12s %12s %16s %18s %8s %8s" % ("paper", "pdfminer", "layout analysis", "page block analysis",
                                           "ratio", "ratio"))
    print("%-12s %12s %16s %18s %8s %8s" % ("", "ms/page", "ms/page", "ms/page", "layout", "blocks"))
    for key, name in PAPERS.items():
        pm = pdfminer_per_page(os.path.join(FIXTURES, name))
        la = ours[("layout_analysis", key)]
        pb = ours[("page_block_analysis", key)]
        print("%-12s %12.1f %16.2f %18.2f %7.0fx %7.0fx" % (key, pm * 1e3, la * 1e3, pb * 1e3, pm / la, pm / pb))


if __name__ == "__main__":
    main()
