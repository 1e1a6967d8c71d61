#!/usr/bin/env python3
"""velmo.exe from the Windows zip, as a user meets it, under Wine on the virtual display.

The zip is unpacked into a folder with a Chinese name and a space, velmo.txt is set to Baidu,
which a loopback server on the Linux side answers (Wine shares the loopback), and the real Open
File dialog is driven with xdotool: the path of a fixture paper in a Chinese folder with spaces is
typed and Enter pressed. The job must write both documents beside the paper, named as on Linux,
with the Chinese translation in them, and the console text must be the program's Chinese texts.

    e2e_wine.py ZIP FIXTURE_PDF

Needs DISPLAY (Xvfb), WINEPREFIX, xdotool, mutool and qpdf; scripts/build-windows.sh --test runs it.
"""
import http.server
import json
import os
import pathlib
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROMPT = "请输入指令(出现卡顿情况请点击回车Enter唤醒)："
DIALOG_TITLE = "请选择pdf文本上传！"
TRANSLATION = "这是译文。"
EXIT = "程序退出中,<如果出现异常请联系 https://velmo.test>，5秒后关闭！\n"


class Services(http.server.BaseHTTPRequestHandler):
    """Baidu's translate API and the download site: every request is recorded."""

    requests = []

    def do_GET(self):
        Services.requests.append(self.path)
        if self.path.startswith("/api/trans/vip/translate?"):
            body = json.dumps({"trans_result": [{"src": "x", "dst": TRANSLATION}]}).encode()
        elif self.path == "/":
            body = b"ok"
        else:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Program:
    """velmo.exe under Wine with piped standard input and output (UTF-8 both ways)."""

    def __init__(self, exe, cwd, env):
        self.proc = subprocess.Popen(["bash", str(ROOT / "scripts/wine.sh"), str(exe)], cwd=cwd, env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.chunks = queue.Queue()
        self.output = b""
        threading.Thread(target=self._pump, daemon=True).start()

    def _pump(self):
        while True:
            data = self.proc.stdout.read1(4096)
            if not data:
                break
            self.chunks.put(data)

    def text(self):
        while not self.chunks.empty():
            self.output += self.chunks.get()
        return self.output.decode("utf-8", errors="replace")

    def wait_for(self, needle, seconds, start=0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if needle in self.text()[start:]:
                return True
            time.sleep(0.2)
        return needle in self.text()[start:]

    def write(self, text):
        self.proc.stdin.write(text.encode("utf-8"))
        self.proc.stdin.flush()


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=60)


def find_dialog(seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = xdotool("search", "--name", "pdf")
        for window in found.stdout.split():
            if xdotool("getwindowname", window).stdout.strip() == DIALOG_TITLE:
                return window
        time.sleep(0.5)
    return None


def dialog_closes(window, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if xdotool("getwindowname", window).returncode != 0:
            return True
        time.sleep(0.5)
    return False


def choose_in_dialog(dialog, path):
    """Types the path into the dialog's file name box and presses Enter, as a user would.

    No window manager runs on the virtual display: the dialog is given the keyboard directly; its
    file name box has the focus when it opens. xdotool types a character that the keyboard map
    lacks (a Chinese one) by mapping a spare key to it for the moment, and now and then Wine misses
    such a key: then the name box is emptied and the path typed again.
    """
    for attempt in range(3):
        xdotool("windowfocus", "--sync", dialog)
        time.sleep(1)
        if attempt:
            print("e2e_wine: the dialog is still open; typing the path again", file=sys.stderr)
            xdotool("key", "End")
            xdotool("key", "--repeat", "150", "--delay", "5", "BackSpace")
        xdotool("type", "--delay", "60", path)
        time.sleep(0.5)
        xdotool("key", "Return")
        if dialog_closes(dialog, 15):
            return True
    return False


def page_text(pdf):
    return subprocess.run(["mutool", "draw", "-F", "txt", "-o", "-", str(pdf)], capture_output=True,
                          text=True, check=True).stdout


def windows_path(path):
    """The Linux path as Wine's drive Z: shows it."""
    return "Z:" + str(path).replace("/", "\\")


def main():
    zip_path, fixture = map(pathlib.Path, sys.argv[1:3])
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print(f"e2e_wine: FAILED: {what}", file=sys.stderr)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Services)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    host = f"127.0.0.1:{server.server_address[1]}"

    with tempfile.TemporaryDirectory(prefix="velmo-e2e-") as tmp:
        home = pathlib.Path(tmp) / "维尔莫 程序"
        home.mkdir()
        with zipfile.ZipFile(zip_path) as z:
            z.extractall(home)
        (folder,) = [p for p in home.iterdir() if p.is_dir()]
        config = json.loads((folder / "velmo.txt").read_text(encoding="ascii"))
        config.update(translation="baidu", sleep_seconds=0, baidu_key="appid", baidu_secret="secret")
        (folder / "velmo.txt").write_text(json.dumps(config, indent=2), encoding="ascii")

        papers = pathlib.Path(tmp) / "论文 集"
        papers.mkdir()
        paper = papers / "第一篇 paper.pdf"
        shutil.copyfile(fixture, paper)

        env = dict(os.environ, VELMO_PRODUCT_SITE="https://velmo.test", VELMO_BAIDU_HOST=host,
                   VELMO_CORPUS_SERVER=f"http://{host}", VELMO_DOWNLOAD_SITE=f"http://{host}/")
        program = Program(folder / "velmo.exe", folder, env)
        try:
            check(program.wait_for(PROMPT, 120), "the prompt appears")
            check(program.text().startswith("目前你使用的翻译器为：baidu，睡眠时间为：0.0，排版偏移值为：0。\n"),
                  "the status line comes first")
            program.write("\n")
            dialog = find_dialog(60)
            check(dialog is not None, "the Open File dialog appears")
            if dialog:
                check(choose_in_dialog(dialog, windows_path(paper)), "the dialog takes the typed path and closes")
            mark = len(program.text())
            done = program.wait_for("总的翻译时间为", 180, mark)
            check(done, "the job ends")
            check(program.wait_for(PROMPT, 30, mark), "the prompt comes back after the job")
            program.write("exit\n")
            program.proc.stdin.close()
            try:
                code = program.proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                code = "no end"
            check(code == 0, f"velmo.exe ends with 0 (got {code})")
        finally:
            if program.proc.poll() is None:
                program.proc.kill()
                program.proc.wait()
            server.shutdown()

        out = program.text()
        translated = papers / "translated_第一篇 paper.pdf"
        merged = papers / "merged_translated_第一篇 paper.pdf"
        check(PROMPT + windows_path(paper) + "\n" in out, "the chosen path is shown")
        check("生成的翻译文件名称为:" + windows_path(translated) + "\n" in out, "the translated document's name is shown")
        check("生成的合成文件名称为:" + windows_path(merged) + "\n" in out, "the bilingual document's name is shown")
        check(out.endswith(PROMPT + EXIT), "the exit message ends the output")
        check(sorted(p.name for p in papers.iterdir()) == sorted([paper.name, translated.name, merged.name]),
              "exactly the two documents appear beside the paper (no working copy left)")
        for pdf in (translated, merged):
            if pdf.exists():
                check(subprocess.run(["qpdf", "--check", str(pdf)], capture_output=True).returncode == 0,
                      f"qpdf finds {pdf.name} sound")
        if translated.exists():
            check(TRANSLATION in page_text(translated), "the translated document holds the Chinese text")
        if merged.exists():
            text = page_text(merged)
            check(TRANSLATION in text, "the bilingual document holds the Chinese text")
            check("obturation" in text, "the bilingual document holds the English text")
        check(any(r.startswith("/api/trans/vip/translate?") for r in Services.requests), "Baidu was asked")
        check(Services.requests.count("/") == 1, "the download site was asked once")

        if failures:
            print("e2e_wine: console output was:\n" + out, file=sys.stderr)
            return 1
    print("e2e_wine: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
