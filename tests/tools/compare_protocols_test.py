#!/usr/bin/env python3
"""Checks of scripts/compare-protocols: that it reports what differs between
two protocols and nothing else, and that its generated exports read as
planned (the latter with the viloris-cli named by $VILORIS_CLI)."""

import collections
import importlib.machinery
import importlib.util
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "compare-protocols")
_loader = importlib.machinery.SourceFileLoader("compare_protocols", SCRIPT)
_spec = importlib.util.spec_from_loader("compare_protocols", _loader)
cp = importlib.util.module_from_spec(_spec)
_loader.exec_module(cp)


# --- What poppler's tools print for a two-page protocol ----------------------

PDFINFO = """Title:           Протокол
Subject:         Оператор: Иванова А.А.; дата исследования: 2026-12-15
Keywords:        run-001.txt; SHA-256 00ff
Creator:         ПО Вилорис 1.0
Producer:        Qt 6.4.2
CreationDate:    Wed Dec 16 10:59:34 2026 UTC
Pages:           2
Page    1 size:  595 x 842 pts (A4)
Page    1 rot:   0
Page    2 size:  595 x 842 pts (A4)
Page    2 rot:   0
File size:       40512 bytes
"""

PDFFONTS = """name                                 type              encoding         emb sub uni object ID
------------------------------------ ----------------- ---------------- --- --- --- ---------
ABCDEF+Carlito                       CID TrueType      Identity-H       yes yes yes      7  0
GHIJKL+Carlito-Italic                CID TrueType      Identity-H       yes yes yes      8  0
"""

# Page 1: a title and a cell with mark-up characters; page 2: one word.
WORDS = [
    [("Протокол", (289.921875, 26.921875, 334.2975, 37.921875)),
     ("анализа", (154.453125, 44.578125, 192.315875, 55.578125)),
     ("&lt;b&gt;R&amp;D", (56.0, 120.0, 98.5, 131.0)),
     ("1950", (100.0, 120.0, 120.0, 131.0))],
    [("выделения", (56.0, 60.0, 110.0, 71.0))],
]


def bbox_xml(pages):
    """pdftotext -bbox-layout output for pages of (escaped text, box)."""
    out = ['<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" '
           '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd"><html xmlns="http://www.w3.org/1999/xhtml">',
           "<head>\n<title>Протокол</title>\n</head>\n<body>\n<doc>"]
    for words in pages:
        out.append('  <page width="595.000000" height="842.000000">\n    <flow>\n      <block>\n        <line>')
        for text, (x0, y0, x1, y1) in words:
            out.append(f'          <word xMin="{x0:f}" yMin="{y0:f}" xMax="{x1:f}" yMax="{y1:f}">{text}</word>')
        out.append("        </line>\n      </block>\n    </flow>\n  </page>")
    out.append("</doc>\n</body>\n</html>")
    return "\n".join(out)


def document(pdfinfo=PDFINFO, pdffonts=PDFFONTS, words=WORDS):
    sizes, info = cp.parse_pdfinfo(pdfinfo)
    return cp.Document(sizes, info, cp.parse_pdffonts(pdffonts), cp.parse_bbox(bbox_xml(words)))


def moved(page, index, deltas):
    pages = [list(p) for p in WORDS]
    text, box = pages[page][index]
    pages[page][index] = (text, tuple(v + d for v, d in zip(box, deltas)))
    return pages


def replaced(page, index, text):
    pages = [list(p) for p in WORDS]
    pages[page][index] = (text, pages[page][index][1])
    return pages


class ParsingTest(unittest.TestCase):
    def test_poppler_output_is_read_as_printed(self):
        doc = document()
        self.assertEqual(doc.page_sizes, ["595 x 842", "595 x 842"])
        self.assertEqual(doc.info["Subject"], "Оператор: Иванова А.А.; дата исследования: 2026-12-15")
        # The subset tag goes; the object number is no property of the font.
        self.assertEqual(doc.fonts, [("Carlito", "CID TrueType", "Identity-H", "yes", "yes", "yes"),
                                     ("Carlito-Italic", "CID TrueType", "Identity-H", "yes", "yes", "yes")])
        self.assertEqual([[w.text for w in page] for page in doc.pages],
                         [["Протокол", "анализа", "<b>R&D", "1950"], ["выделения"]])
        self.assertEqual(doc.pages[0][0].box, (289.921875, 26.921875, 334.2975, 37.921875))

    def test_a_font_name_wider_than_its_column_and_a_type_with_spaces(self):
        fonts = cp.parse_pdffonts(PDFFONTS.splitlines()[0] + "\n" + PDFFONTS.splitlines()[1] + "\n"
                                  "QWERTY+AVeryLongFontNameThatOverflowsItsColumn-Italic CID Type 0C (OT) "
                                  "Identity-H yes yes no     12  0\n")
        self.assertEqual(fonts, [("AVeryLongFontNameThatOverflowsItsColumn-Italic", "CID Type 0C (OT)",
                                  "Identity-H", "yes", "yes", "no")])

    def test_a_page_count_without_its_sizes_is_refused(self):
        with self.assertRaises(ValueError):
            cp.parse_pdfinfo(PDFINFO.replace("Page    2 size:  595 x 842 pts (A4)\n", ""))


class ComparisonTest(unittest.TestCase):
    def compare(self, after):
        return cp.compare_documents("run 7 all-samples", document(), after)

    def test_each_kind_of_change_is_reported_where_it_happens(self):
        cases = [
            # name, the after document, what the one difference must say
            ("a word 0.6 pt lower", document(words=moved(0, 2, (0, 0.6, 0, 0.6))),
             r'^run 7 all-samples page 1: word 3 "<b>R&D" moved: before \(56\.00, 120\.00, 98\.50, 131\.00\) '
             r'after \(56\.00, 120\.60, 98\.50, 131\.60\) \(yMin \+0\.60, yMax \+0\.60\)$'),
            ("a word 0.6 pt narrower", document(words=moved(1, 0, (0, 0, -0.6, 0))),
             r'^run 7 all-samples page 2: word 1 "выделения" moved: .*\(xMax -0\.60\)$'),
            ("a changed word", document(words=replaced(0, 3, "1951")),
             r'^run 7 all-samples page 1: words 4-4 before \["1950" \(100\.00, .*\)\] are after \["1951" '),
            ("a word lost", document(words=[WORDS[0][:1] + WORDS[0][2:], WORDS[1]]),
             r'^run 7 all-samples page 1: words 2-2 only before: \["анализа" '),
            ("an extra page", document(words=WORDS + [[("лишняя", (56.0, 60.0, 90.0, 71.0))]],
                                       pdfinfo=PDFINFO.replace("Pages:           2", "Pages:           3") +
                                       "Page    3 size:  595 x 842 pts (A4)\n"),
             None),
            ("another page size", document(pdfinfo=PDFINFO.replace("Page    2 size:  595 x 842",
                                                                   "Page    2 size:  842 x 595")),
             r"^run 7 all-samples page 2: page size 595 x 842 pts before, 842 x 595 after$"),
            ("fonts no longer subset", document(pdffonts=PDFFONTS.replace("yes yes yes", "yes no  yes")), None),
            ("another Subject", document(pdfinfo=PDFINFO.replace("2026-12-15", "2026-12-16")),
             r"^run 7 all-samples: document information Subject .*2026-12-15.* before, .*2026-12-16.* after$"),
        ]
        for name, after, pattern in cases:
            with self.subTest(name):
                found, _ = self.compare(after)
                self.assertTrue(found, "not reported")
                if pattern:
                    self.assertEqual(len(found), 1, [str(d) for d in found])
                    self.assertRegex(str(found[0]), pattern)

        found, _ = self.compare(cases[4][1])
        self.assertEqual([str(d) for d in found],
                         ["run 7 all-samples: 2 pages before, 3 after",
                          "run 7 all-samples page 3: page only after (1 words: лишняя)"])
        found, _ = self.compare(cases[6][1])
        self.assertEqual(sorted(str(d).split(":")[1] for d in found), [" font only after", " font only after",
                                                                       " font only before", " font only before"])

    def test_moves_within_half_a_point_and_another_subset_tag_pass_and_are_measured(self):
        after = document(words=moved(0, 1, (0.5, -0.4, 0.3, 0)),
                         pdffonts=PDFFONTS.replace("ABCDEF+", "ZYXWVU+").replace("GHIJKL+", "MNOPQR+"))
        found, tally = self.compare(after)
        self.assertEqual(found, [])
        self.assertEqual((tally.documents, tally.pages, tally.words), (1, 2, 5))
        self.assertAlmostEqual(tally.max_deviation, 0.5)
        self.assertEqual(tally.max_deviation_at, "run 7 all-samples page 1 word 2")

    def test_a_word_inserted_early_does_not_hide_a_move_further_down(self):
        pages = moved(0, 3, (0.7, 0, 0.7, 0))
        pages[0].insert(0, ("новое", (10.0, 10.0, 40.0, 21.0)))
        found, _ = self.compare(document(words=pages))
        self.assertEqual(len(found), 2, [str(d) for d in found])
        self.assertRegex(str(found[0]), r'after word 0 only after: \["новое"')
        self.assertRegex(str(found[1]), r'word 4 "1950" moved: .*\(xMin \+0\.70, xMax \+0\.70\)')


def read_png(path):
    """(width, height, RGB rows) of a PNG as write_png writes it."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks[kind] = data[at + 8:at + 8 + length]
        at += 12 + length
    width, height = struct.unpack(">II", chunks[b"IHDR"][:8])
    raw = zlib.decompress(chunks[b"IDAT"])
    rows = [raw[y * (width * 3 + 1) + 1:(y + 1) * (width * 3 + 1)] for y in range(height)]
    return width, height, rows


class PictureTest(unittest.TestCase):
    def test_the_third_panel_marks_the_pixels_that_differ(self):
        white = lambda: bytearray(b"\xff" * 20 * 10 * 3)
        before, after = white(), white()
        before[(5 * 20 + 3) * 3:(5 * 20 + 3) * 3 + 3] = b"\x00\x00\x00"  # in both
        after[(5 * 20 + 3) * 3:(5 * 20 + 3) * 3 + 3] = b"\x00\x00\x00"
        after[(2 * 20 + 15) * 3:(2 * 20 + 15) * 3 + 3] = b"\x00\x00\x00"  # in the after page only
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "page.png")
            cp.side_by_side((20, 10, before), (20, 10, after), ((), ()), 72, path)
            width, height, rows = read_png(path)
        self.assertEqual((width, height), (20 * 3 + 12 * 2, 10))
        pixel = lambda x, y: rows[y][x * 3:x * 3 + 3]
        third = 2 * (20 + 12)
        self.assertEqual(pixel(third + 15, 2), b"\xe0\x00\x00")  # differs: red
        self.assertEqual(pixel(third + 3, 5), b"\xc8\xc8\xc8")  # ink on both: grey
        self.assertEqual(pixel(third + 10, 8), b"\xff\xff\xff")
        self.assertEqual(pixel(20 + 12 + 15, 2), b"\x00\x00\x00")  # the after page as it is


# --- The generated runs -------------------------------------------------------

DISPLAY_TO_KEY = {"CES1 c(-33)a": "CES1\u042133\u0410", "F2 G97A": "F2G97A", "F5 G1601A": "F5G1601A",
                  "SLCO1B1 T521C": "SLCO1B1T521C"}


class GeneratedRunsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.runs = [cp.plan_run("1", i) for i in range(200)]

    def test_a_run_is_the_same_for_the_same_seed_and_index_only(self):
        self.assertEqual(cp.plan_run("1", 17).data, self.runs[17].data)
        self.assertNotEqual(cp.plan_run("2", 17).data, self.runs[17].data)
        self.assertNotEqual(self.runs[16].data, self.runs[17].data)

    def test_the_series_holds_the_cases_the_comparison_needs(self):
        runs = self.runs
        self.assertEqual({r.instrument for r in runs}, set(cp.INSTRUMENTS))
        self.assertEqual({s for r in runs for s in r.passing}, set(cp.RESEARCH_SETS))
        self.assertEqual({len(t) for r in runs for t in r.passing.values()}, {1, 2, 3, 4})
        self.assertGreater(sum(1 for r in runs if r.failing and r.passing), 20)
        self.assertTrue(any(not r.passing for r in runs))
        rows = [len(r.protocol_rows(s)) for r in runs for s in r.passing]
        self.assertIn(0, rows)
        self.assertGreaterEqual(max(rows), 190)
        names = {w.sample for r in runs for w in r.wells}
        self.assertGreaterEqual(sum(1 for r in runs if any(len(w.sample.encode()) > 3000 for w in r.wells)), 3)
        for pattern in [r"<", r">", r"&", r'"', r"[Α-ω]", r"^[А-ЯЁ][а-яё]+ [А-ЯЁ][а-яё]+ [А-ЯЁ][а-яё]+ \d{4}$",
                        r"\S{45}", r"^[A-Za-z]"]:
            self.assertTrue(any(re.search(pattern, n) for n in names), pattern)
        operators = {r.operator for r in runs}
        self.assertTrue(any("<" in o and "&" in o for o in operators))
        self.assertTrue(any(re.fullmatch(r"\d{4}-\d-\d{1,2}|\d{4}-\d{1,2}-\d", r.date) for r in runs))
        # A sample with several wells for one target.
        self.assertTrue(any(max(collections.Counter((w.sample, w.target) for w in r.wells
                                                    if w.sample.upper() not in cp.CONTROL_SIGNALS).values(),
                                default=0) > 1 for r in runs))

    def test_every_export_can_carry_its_names(self):
        for run in self.runs:
            with self.subTest(run=run.index):
                text = run.data.decode("cp1251" if run.instrument == "cfx96_ru" else "utf-8")
                delimiter = "," if run.instrument == "abi7500" else "\t"
                width = {"abi7500": 11, "cfx96_en": 11, "cfx96_ru": 9, "cfx96_plain": 8}[run.instrument]
                body = text.splitlines()[-2 * len(run.wells):]
                self.assertTrue(all(line.count(delimiter) == width - 1 for line in body))
                well_column = 0 if run.instrument in ("abi7500", "cfx96_plain") else 1
                ids = [line.split(delimiter)[well_column] for line in body[::2]]
                self.assertEqual(len(set(ids)), len(ids), "a well id twice")

    @unittest.skipUnless(os.environ.get("VILORIS_CLI"), "set VILORIS_CLI to a viloris-cli to read the exports")
    def test_the_program_reads_each_export_as_planned(self):
        # Every instrument, a failing target, an all-failing run, an enormous
        # name, a large set.
        chosen = [0, 1, 2, 3, 4, 10, 13, 14, 27, 53, 77, 93, 133, 173]
        with tempfile.TemporaryDirectory() as folder:
            for index in chosen:
                run = self.runs[index]
                path = os.path.join(folder, run.file_name)
                with open(path, "wb") as f:
                    f.write(run.data)
                with self.subTest(run=index):
                    result = subprocess.run([os.environ["VILORIS_CLI"], "analyze", path, "--json"],
                                            capture_output=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
                    self.assertEqual(result.returncode, 0 if run.passing else 1, result.stderr)
                    sections = json.loads(result.stdout)["protocol"] or []
                    self.assertEqual([s["research_set"] for s in sections], list(run.passing))
                    for section in sections:
                        research_set = section["research_set"]
                        self.assertEqual(section["targets"],
                                         [DISPLAY_TO_KEY.get(t, t) for t in run.passing[research_set]])
                        self.assertEqual([row[0] for row in section["rows"]], run.protocol_rows(research_set))


if __name__ == "__main__":
    unittest.main(verbosity=1)
