#!/usr/bin/env python3
"""Writes tests/golden/<fixture>.json.gz: what the reference readers report for every page of
the shared fixture PDFs, for the tests that hold our readings against them.

- "blocks": python3-fitz's page.get_text("blocks", flags=TEXT_PRESERVE_WHITESPACE |
  TEXT_PRESERVE_IMAGES): [x0, y0, x1, y1, text, block number, type];
- "lines": the end points of the "l" items of page.get_drawings(), flattened
  (x1, y1, x2, y2 for each segment, in drawing order);
- "containers": the LTTextContainer elements of pdfminer.six's extract_pages (default
  parameters), in layout order, flipped to the top-left origin: [x0, top, x1, bottom, text];
  null for a file pdfminer cannot read.

Coordinates are rounded to 3 decimals. Needs Debian's python3-fitz and python3-pdfminer:
    /usr/bin/python3 tools/make_goldens.py [FIXTURE_DIR]
"""
import gzip
import json
import os
import subprocess
import sys

sys.path.insert(0, "/usr/lib/python3/dist-packages")
from pdfminer.high_level import extract_pages  # noqa: E402
from pdfminer.layout import LTTextContainer  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = ["arxiv-0807.3577.pdf", "tracemonkey-pldi-09.pdf", "submission-363.pdf",
            "two-pages.pdf", "jo.pdf", "no-xref-simple1.pdf", "broken-zen-of-python.pdf",
            "broken-recursive-xobjects.pdf"]


def r(v):
    return round(float(v), 3)


def fitz_pages(path):
    import fitz
    doc = fitz.open(path)
    pages = []
    for page in doc:
        blocks = page.get_text("blocks",
                               flags=fitz.TEXT_PRESERVE_WHITESPACE | fitz.TEXT_PRESERVE_IMAGES)
        lines = []
        for d in page.get_drawings():
            for item in d["items"]:
                if item[0] == "l":
                    lines += [r(item[1].x), r(item[1].y), r(item[2].x), r(item[2].y)]
        pages.append({"blocks": [[r(b[0]), r(b[1]), r(b[2]), r(b[3]), b[4], b[5], b[6]] for b in blocks],
                      "lines": lines})
    return pages


def creation_order_ids():
    """pdfminer breaks ties between equally distant pairs of boxes by the objects' addresses,
    which change from one process to the next. Numbering the objects in the order the grouping
    first meets them (the boxes in order, then each new group) makes the order reproducible;
    the C++ analysis breaks ties the same way."""
    import itertools
    import weakref
    import pdfminer.layout
    numbers = weakref.WeakKeyDictionary()
    counter = itertools.count()

    def stable_id(obj):
        if obj not in numbers:
            numbers[obj] = next(counter)
        return numbers[obj]
    pdfminer.layout.id = stable_id


def pdfminer_pages(path):
    """The containers of every page, or None when pdfminer cannot read the file."""
    creation_order_ids()
    try:
        out = []
        for lp in extract_pages(path):
            h = lp.height
            out.append([[r(e.x0), r(h - e.y1), r(e.x1), r(h - e.y0), e.get_text()]
                        for e in lp if isinstance(e, LTTextContainer)])
        return out
    except Exception:
        return None


def pdfminer_in_own_process(path):
    result = subprocess.run([sys.executable, os.path.abspath(__file__), "--pdfminer", path],
                            capture_output=True, check=True)
    return json.loads(result.stdout)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--pdfminer":
        print(json.dumps(pdfminer_pages(sys.argv[2])))
        return
    fixtures = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "shared", "fixtures", "pdf")
    out_dir = os.path.join(HERE, "..", "tests", "golden")
    os.makedirs(out_dir, exist_ok=True)
    for name in FIXTURES:
        path = os.path.join(fixtures, name)
        pages = fitz_pages(path)
        containers = pdfminer_in_own_process(path)
        for i, page in enumerate(pages):
            page["containers"] = containers[i] if containers is not None and i < len(containers) else None
        data = json.dumps({"file": name, "pages": pages}, ensure_ascii=False, separators=(",", ":"))
        target = os.path.join(out_dir, os.path.splitext(name)[0] + ".json.gz")
        with open(target, "wb") as f:
            with gzip.GzipFile(fileobj=f, mode="wb", compresslevel=9, mtime=0, filename="") as gz:
                gz.write(data.encode("utf-8"))
        print(target, os.path.getsize(target))


if __name__ == "__main__":
    main()
