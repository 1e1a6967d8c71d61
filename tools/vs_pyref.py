#!/usr/bin/env python3
"""Whole translation jobs of velmo next to ../shared/pyref on the same papers, runs alternating.

Each run of velmo is the real program driven through its console, as a user meets it: a fresh
working folder (velmo.txt with the Baidu engine and no pause, an empty corpus cache file,
font.ttf), the paper copied in, Enter and the paper's path typed at the prompt. The engine and
the download site are a loopback server started here that answers at once, with a text of the
same length as pyref's stand-in engine gives. A run's time is from the start of the process to
the prompt that follows the job, less the fixed one-second pause after saving; the five-second
pause on the way out is not waited for (the process is ended at that prompt). pyref runs with
--no-sleep, so both sides go without their fixed pauses.

Several velmo builds can be compared in one run (e.g. before and after a change):

    python3 tools/vs_pyref.py --velmo before=/tmp/old/build/velmo --velmo after=build/velmo

Prints one table per velmo build: median seconds and peak memory of both sides, and the ratio.
"""

import argparse
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.path.normpath(os.path.join(HERE, "..", "..", "shared"))
FIXTURES = os.path.join(SHARED, "fixtures", "pdf")
PYREF = os.path.join(SHARED, "pyref", "pyref.py")
FONT = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
PAPERS = ["submission-363.pdf", "jo.pdf", "no-xref-simple1.pdf", "two-pages.pdf",
          "tracemonkey-pldi-09.pdf", "arxiv-0807.3577.pdf"]

PROMPT = "请输入指令(出现卡顿情况请点击回车Enter唤醒)：".encode()
SAVE_PAUSE = 1.0  # velmo sleeps this long after saving the translated document


def answer(request):
    """Baidu's translation API and the download site, answering at once: the reply's bytes."""
    parts = request.split(b"\r\n", 1)[0].decode("latin-1").split(" ")
    url = urllib.parse.urlsplit(parts[1] if len(parts) > 1 else "/")
    if url.path == "/api/trans/vip/translate":
        q = urllib.parse.parse_qs(url.query).get("q", [""])[0]
        # pyref's stand-in engine: "译文" * (len(text) // 4 + 1)
        body = json.dumps({"trans_result": [{"src": q, "dst": "译文" * (len(q) // 4 + 1)}]}).encode()
    else:
        body = b"ok"
    return (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
            b"Connection: close\r\n\r\n" % len(body) + body)


def serve_engine():
    """The engine in a process of its own, on a free loopback port that it prints first. One
    request at a time, as velmo sends them: a plain loop answers in a fraction of a millisecond,
    several times faster than Python's HTTP servers."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        with conn:
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                request += chunk
            if request:
                conn.sendall(answer(request))


def start_engine():
    p = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve-engine"], stdout=subprocess.PIPE)
    return p, int(p.stdout.readline())


def corpus_file(key_id=""):
    raw = key_id.encode()
    return b"\x80\x03X" + len(raw).to_bytes(4, "little") + raw + b"q\x00."


def run_timed(argv, cwd, env, stdin_data=None, until=None):
    """Runs argv; returns (seconds, peak KiB). With `until`, the run ends (SIGKILL) as soon as
    stdout has shown `until` that many times, and the time is taken at that moment."""
    t0 = time.monotonic()
    p = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    if stdin_data:
        p.stdin.write(stdin_data)
        p.stdin.flush()
    seen = b""
    t1 = None
    if until:
        text, count = until
        while True:
            chunk = os.read(p.stdout.fileno(), 65536)
            if not chunk:
                break
            seen += chunk
            if seen.count(text) >= count:
                t1 = time.monotonic()
                os.kill(p.pid, signal.SIGKILL)
                break
    else:
        seen = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    if t1 is None:
        t1 = time.monotonic()
        if status != 0:
            raise RuntimeError("%s failed:\n%s" % (argv[0], seen.decode(errors="replace")[-2000:]))
    p.stdin.close()
    p.stdout.close()
    return t1 - t0, usage.ru_maxrss, seen


def run_velmo(binary, paper, engine_port):
    with tempfile.TemporaryDirectory(prefix="vs-pyref-") as d:
        with open(os.path.join(d, "velmo.txt"), "w") as f:
            json.dump({"translation": "baidu", "sleep_seconds": 0, "offset": 0, "font_size": 9,
                       "qq_key": "", "split": 0, "qq_secret": "", "baidu_key": "appid",
                       "baidu_secret": "secret", "deepl_key": ""}, f)
        with open(os.path.join(d, "corpus"), "wb") as f:
            f.write(corpus_file())
        os.symlink(FONT, os.path.join(d, "font.ttf"))
        shutil.copy(os.path.join(FIXTURES, paper), os.path.join(d, paper))
        host = "127.0.0.1:%d" % engine_port
        env = dict(os.environ, DISPLAY="", WAYLAND_DISPLAY="", VELMO_BAIDU_HOST=host,
                   VELMO_DOWNLOAD_SITE="http://%s/" % host, VELMO_CORPUS_SERVER="http://" + host)
        secs, peak, out = run_timed([os.path.abspath(binary)], d, env, b"\n" + paper.encode() + b"\n",
                                    until=(PROMPT, 2))
        if "总的翻译时间为".encode() not in out:
            raise RuntimeError("velmo did not finish the job:\n" + out.decode(errors="replace")[-2000:])
        return secs - SAVE_PAUSE, peak


def run_pyref(paper):
    with tempfile.TemporaryDirectory(prefix="vs-pyref-") as d:
        shutil.copy(os.path.join(FIXTURES, paper), os.path.join(d, paper))
        secs, peak, _ = run_timed(["/usr/bin/python3", PYREF, "job", paper, FONT, "--no-sleep"], d,
                                  dict(os.environ))
        return secs, peak


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--velmo", action="append", metavar="LABEL=PATH",
                    help="a velmo binary to measure (default: build/velmo of this checkout)")
    ap.add_argument("--runs", type=int, default=3, help="runs of each side on each paper (median taken)")
    ap.add_argument("papers", nargs="*", default=PAPERS, help="fixture papers (default: every paper)")
    ap.add_argument("--serve-engine", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.serve_engine:
        serve_engine()
        return 0
    builds = []
    for arg in args.velmo or ["velmo=" + os.path.join(HERE, "..", "build", "velmo")]:
        label, _, path = arg.partition("=")
        builds.append((label, path))

    engine, port = start_engine()
    times = {}  # (side, paper) -> list of (seconds, peak KiB)
    for paper in args.papers:
        for r in range(args.runs):
            sides = [label for label, _ in builds] + ["pyref"]
            # Alternate which side goes first, so neither always meets a warm or a cold cache.
            if r % 2:
                sides.reverse()
            for side in sides:
                if side == "pyref":
                    result = run_pyref(paper)
                else:
                    result = run_velmo(dict(builds)[side], paper, port)
                times.setdefault((side, paper), []).append(result)
                print("%-24s %-8s run %d: %.3f s, %.1f MiB" % (paper, side, r + 1, result[0], result[1] / 1024),
                      file=sys.stderr)
    engine.kill()
    engine.wait()

    for label, path in builds:
        print("\n%s (%s), median of %d runs each, fixed pauses taken out on both sides\n" % (label, path, args.runs))
        print("| paper | velmo | pyref | ratio | velmo peak | pyref peak |")
        print("|---|---|---|---|---|---|")
        for paper in args.papers:
            v = times[(label, paper)]
            p = times[("pyref", paper)]
            vs = statistics.median(t for t, _ in v)
            ps = statistics.median(t for t, _ in p)
            print("| %s | %.3f s | %.3f s | %.1fx | %.0f MiB | %.0f MiB |"
                  % (paper, vs, ps, ps / vs, max(m for _, m in v) / 1024, max(m for _, m in p) / 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
