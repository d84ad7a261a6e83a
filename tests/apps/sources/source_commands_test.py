#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Drives 'kxtile source ...' and what takes ready definitions, against a kxorigin of its own.

Usage: source_commands_test.py KXTILE KXORIGIN READY_SOURCES EXAMPLE_SOURCES
"""
import json
import pathlib
import re
import shutil
import subprocess
import sys
import unittest
import xml.etree.ElementTree

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "integration"))
from kxtile_harness import KxtileTestCase, png_size  # noqa: E402

READY, EXAMPLES = map(pathlib.Path, sys.argv[3:5])
READY_VARIABLES = {name for path in READY.glob("*.toml")
                   for name in re.findall(r"\$\{(\w+)\}", path.read_text())}
XYZ = "/xyz/marble/{$z}/{$x}/{$y}.png"


class SourceTestCommandTest(KxtileTestCase):
    def steps(self, answer):
        return {step["step"]: (step["verdict"], step["text"]) for step in answer["steps"]}

    def test_tells_what_came_back(self):
        answer = self.answer("source", "test", self.url(XYZ), "--tile", "4/3/3", "-o", "t.png")
        request = self.requests()[-1]
        self.assertEqual(answer["url"], self.url("/xyz/marble/3/4/3.png"))
        self.assertEqual(
            {key: answer[key] for key in ("result", "http_status", "attempts", "bytes", "gzip",
                                          "content_type", "image", "whole", "decoded", "width",
                                          "height", "alpha", "tile_size", "cause", "file")},
            {"result": "ok", "http_status": 200, "attempts": 1, "bytes": request["bytes"],
             "gzip": False, "content_type": "image/png", "image": "png", "whole": True,
             "decoded": True, "width": 256, "height": 256, "alpha": False, "tile_size": 256,
             "cause": "", "file": "t.png"})
        self.assertEqual((self.folder / "t.png").stat().st_size, request["bytes"])
        self.assertEqual(png_size(self.folder / "t.png"), (256, 256))

    def test_asks_the_service_even_when_the_tile_is_on_disk(self):
        self.kxtile("tile", self.url(XYZ), "4/3/3", "-o", "a.png")
        before = len(self.requests())
        self.kxtile("source", "test", self.url(XYZ), "--tile", "4/3/3")
        self.assertEqual(len(self.requests()), before + 1)

    def test_chooses_a_tile_inside_the_bounds(self):
        definition = self.folder / "s.toml"
        # Berlin alone: (13.4 + 180) / 360 x 2^10 = 550.1; ln tan(45 + 52.5 / 2) = 1.08042, so row
        # (1 - 1.08042 / pi) / 2 x 2^10 = 335.9.
        definition.write_text(f'url = "{self.url(XYZ)}"\nscheme = 10\n[bounds]\nwest = 13.3\n'
                              'south = 52.4\neast = 13.5\nnorth = 52.6\nmin_level = 10\n'
                              'max_level = 12\n')
        answer = self.answer("source", "test", definition)
        self.assertEqual((answer["x"], answer["y"], answer["z"]), (550, 335, 10))
        answer = self.answer("source", "test", definition, "--at", "-71.5,42", "--level", "5")
        # (108.5 / 360) x 32 = 9.6; (1 - 0.80917 / pi) / 2 x 32 = 11.9.
        self.assertEqual((answer["x"], answer["y"], answer["z"]), (9, 11, 5))

    def test_without_bounds_the_level_is_one_to_three(self):
        for path in (XYZ, "/quadkey/marble/{$quadkey}.png"):
            self.assertIn(self.answer("source", "test", self.url(path))["z"], (1, 2, 3))

    def test_inflates_as_the_definition_says(self):
        answer = self.answer("source", "test", EXAMPLES / "gzip.toml")
        self.assertEqual((answer["gzip"], answer["image"]), (True, "jpeg"))
        self.assertEqual(self.steps(answer)["inflate"][0], "ok")

    def test_says_how_to_mend_what_failed(self):
        cases = [("/gzip/marble/{$z}/{$x}/{$y}.png", [], "picture", "png gzip"),
                 (XYZ, ["--format", "gzip"], "inflate", "Take gzip out"),
                 (XYZ, ["--tile-size", "512"], "size", "tile_size = 256"),
                 ("/gzip-bomb/marble/{$z}/{$x}/{$y}.png", ["--format", "gzip"], "inflate",
                  "twice its size"),
                 ("/html/marble/{$z}/{$x}/{$y}.png", [], "picture", "<!DOCTYPE html>"),
                 ("/truncated/marble/{$z}/{$x}/{$y}.png", [], "picture", "not whole"),
                 ("/status/403/{$z}/{$x}/{$y}", [], "request", "key, headers and user agent")]
        for path, options, step, words in cases:
            answer = self.answer("source", "test", self.url(path), *options, status=1)
            self.assertEqual(answer["result"], "failed")
            last = answer["steps"][-1]
            self.assertEqual((last["step"], last["verdict"]), (step, "failed"), path)
            self.assertIn(words, last["text"] + last["hint"])
            plain = self.kxtile("source", "test", self.url(path), *options, status=1)
            self.assertIn(words.encode(), plain.stdout)

    def test_no_tile_is_an_answer(self):
        for path, words in [("/status/404/{$z}/{$x}/{$y}", "404"),
                            ("/status/204/{$z}/{$x}/{$y}", "204"),
                            ("/empty/marble/{$z}/{$x}/{$y}.png", "empty answer")]:
            answer = self.answer("source", "test", self.url(path), "-o", "t.png", status=3)
            self.assertEqual(answer["result"], "no tile")
            self.assertIn(words, answer["steps"][-1]["text"])
            self.assertFalse((self.folder / "t.png").exists())

    def test_a_format_of_another_picture_is_doubtful(self):
        answer = self.answer("source", "test", self.url("/xyz/marble/{$z}/{$x}/{$y}.jpg"),
                             "--format", "png")
        self.assertEqual(answer["result"], "doubtful")
        self.assertEqual(self.steps(answer)["format"][0], "doubtful")

    def test_a_script_is_told_by_line(self):
        definition = self.folder / "s.toml"
        definition.write_text('script = """\nfunction GetTileURL(level, row, col)\n'
                              '  return nothing.at_all\nend\n"""\n')
        # TOML drops the line break behind the opening quotes: the fault is in the second line.
        for command in (["source", "test", definition], ["url", definition, "1/1/1"]):
            done = self.kxtile(*command, status=1)
            self.assertIn(b"script:2: ", done.stdout + done.stderr)
            self.assertIn(b"'nothing'", done.stdout + done.stderr)
        definition.write_text('script = "function GetTileURL("\n')
        self.assertIn(b"script:1: ",
                      self.kxtile("source", "test", definition, status=1).stdout)
        self.assertIn(b"script:1: ", self.kxtile("url", definition, "1/1/1", status=1).stderr)
        for result, words in [("12", b"returned a number"), ("nil", b"returned a nil"),
                              ("('x'):rep(1 << 13) .. 'y'", b"more than 8192 bytes"),
                              ("error('my own words')", b"script:1: my own words")]:
            definition.write_text(f'script = "function GetTileURL() return {result} end"\n')
            self.assertIn(words, self.kxtile("url", definition, "1/1/1", status=1).stderr)

    def test_scheme_3_has_the_user_agent_of_every_fetch(self):
        template = self.url("/agent-is/kh_lt%2FLT3.0.0762/marble/{$z}/{$x}/{$y}.png")
        self.kxtile("tile", template, "--scheme", "3", "1/1/1", "-o", "t.png")
        self.kxtile("source", "test", template, "--scheme", "3")

    def test_secrets_stay_secret(self):
        self.environment["TEST_KEY"] = "tell-nobody"
        definition = self.folder / "s.toml"
        definition.write_text('url = "${KXORIGIN}/status/403/{$z}/{$x}/{$y}?k=${TEST_KEY}"\n')
        for options in ([], ["--json"]):
            done = self.kxtile(*options, "source", "test", definition, status=1)
            self.assertNotIn(b"tell-nobody", done.stdout + done.stderr)
            self.assertIn(b"k=${TEST_KEY}", done.stdout)
        self.assertIn("k=tell-nobody", self.requests()[-1]["path"])

    def test_an_address_keeps_its_user_and_query(self):
        port = self.address.rsplit(":", 1)[1]
        self.environment["SITE"] = f"http://me:tell-no@127.0.0.1:{port}/status/403?key=tell-nobody"
        definition = self.folder / "s.toml"
        definition.write_text('url = "${SITE}/{$z}/{$x}/{$y}"\nscheme = 10\n')
        for command, status in ((["source", "test"], 1), (["source", "show"], 0)):
            for options in ([], ["--json"]):
                done = self.kxtile(*options, *command, definition, status=status)
                self.assertNotIn(b"tell-no", done.stdout + done.stderr)
                self.assertIn(f"${{SITE}}@127.0.0.1:{port}/".encode(), done.stdout)
        done = self.kxtile("tile", definition, "0/0/0", status=1)
        self.assertNotIn(b"tell-no", done.stdout + done.stderr)
        self.assertIn(b"?key=${SITE}/0/0/0", done.stderr)
        self.assertIn("key=tell-nobody", self.requests()[-1]["path"])

    def test_wrong_usage(self):
        for options in (["--tile", "1/2"], ["--tile", "2/0/1"], ["--at", "1"], ["--level", "31"],
                        ["--tile", "0/0/0", "--at", "1,2"], ["-o", "t.doc"]):
            self.kxtile("source", "test", self.url(XYZ), *options, status=2)


class ReadySourcesTest(KxtileTestCase):
    def setUp(self):
        super().setUp()
        self.ready = self.folder / "ready"
        self.ready.mkdir()
        self.environment["KXTILE_SOURCES_PATH"] = f"{self.folder}/none:{self.ready}"
        (self.ready / "mine.toml").write_text(f'name = "My \u2116 1"\nurl = "{self.url(XYZ)}"\n'
                                              'scheme = 10\n')
        (self.ready / "locked.toml").write_text(
            'name = "Locked"\nterms = "No robots: https://h/terms"\nenabled = false\n'
            f'url = "{self.url(XYZ)}?k=${{KXTILE_SURELY_UNSET}}"\nscheme = 10\n')

    def test_commands_take_their_bare_names(self):
        path = "/xyz/marble/3/4/3.png"
        self.assertEqual(self.answer("url", "mine", "4/3/3")["url"], self.url(path))
        self.assertEqual(self.answer("tile", "mine", "4/3/3", "-o", "t.png")["url"],
                         self.url(path))
        self.assertEqual(self.answer("source", "show", "mine")["name"], "My \u2116 1")
        # A file of that name in the current folder goes first.
        (self.folder / "mine").write_text('url = "http://h/{$z}/{$x}/{$y}"\nscheme = 10\n')
        self.assertEqual(self.answer("url", "mine", "4/3/3")["url"], "http://h/3/4/3")
        for name in ("none", "min", "MINE"):
            done = self.kxtile("url", name, "4/3/3", status=1)
            self.assertIn(b"source list", done.stderr)

    def test_they_are_listed_with_their_terms(self):
        self.assertEqual(self.answer("source", "list")["sources"], [
            {"name": "locked", "title": "Locked", "enabled": False,
             "needs": ["KXTILE_SURELY_UNSET"], "attribution": "",
             "terms": "No robots: https://h/terms", "file": f"{self.ready}/locked.toml"},
            {"name": "mine", "title": "My \u2116 1", "enabled": True, "needs": [],
             "attribution": "", "terms": "", "file": f"{self.ready}/mine.toml"}])
        text = self.kxtile("source", "list").stdout.decode()
        for words in ("locked", "disabled", "KXTILE_SURELY_UNSET", "https://h/terms", "enabled"):
            self.assertIn(words, text)
        (self.ready / "broken.toml").write_text("=")
        done = self.kxtile("source", "list")
        self.assertIn(b"broken.toml", done.stderr)
        self.assertIn(b"mine", done.stdout)

    def test_what_is_not_enabled_is_not_fetched(self):
        self.environment["KXTILE_SURELY_UNSET"] = "now-it-is"
        before = len(self.requests())
        for command in (["tile", "locked", "4/3/3"], ["tile", "--raw", "locked", "4/3/3"],
                        ["sheet", "locked", "--at", "4/3/3"], ["source", "test", "locked"],
                        ["align", "locked", "--at", "10,50", "--level", "3"],
                        ["tile", "ready/locked.toml", "4/3/3"]):
            done = self.kxtile(*command, status=1)
            self.assertIn(b"No robots: https://h/terms", done.stderr, command)
            self.assertIn(b"enabled = true", done.stderr)
        self.assertEqual(len(self.requests()), before)
        for command in (["source", "show", "locked"], ["url", "locked", "4/3/3"],
                        ["locate", "10,50", "--level", "3", "locked"],
                        ["source", "convert", "locked", "--to", "toml"]):
            self.kxtile(*command)
        self.assertEqual(len(self.requests()), before)
        # By one's own decision, in a copy of one's own.
        text = (self.ready / "locked.toml").read_text()
        (self.folder / "copy.toml").write_text(text.replace("false", "true"))
        self.kxtile("tile", "copy.toml", "4/3/3", "-o", "t.png")

    def test_the_programs_own_are_found_without_being_told(self):
        del self.environment["KXTILE_SOURCES_PATH"]
        listed = {source["name"] for source in self.answer("source", "list")["sources"]}
        self.assertEqual(listed, {path.stem for path in READY.glob("*.toml")})
        # Shown and converted, never asked.
        for name in sorted(listed):
            done = self.kxtile("source", "convert", name, "--to", "toml",
                               status=1 if name == "tencent-imagery" else 0)
            if name == "tencent-imagery":
                self.assertIn(b"script", done.stderr)
                continue
            again = self.folder / "again.toml"
            again.write_bytes(done.stdout)
            for variable in READY_VARIABLES:
                self.environment[variable] = f"<{variable}>"
            tile = "5/2/3"
            self.assertEqual(self.kxtile("url", again, tile).stdout,
                             self.kxtile("url", name, tile).stdout, name)


class SourceNamesTest(KxtileTestCase):
    def test_help_shows_an_example(self):
        for command in ("list", "test", "convert"):
            done = self.kxtile("source", command, "--help")
            self.assertIn(b"kxtile source " + command.encode(),
                          done.stdout.split(b"Example")[1])

    def test_control_characters_do_not_reach_the_terminal(self):
        definition = self.folder / "s.toml"
        definition.write_text(f'name = "\\u001B[31m"\nurl = "{self.url(XYZ)}"\nscheme = 10\n'
                              'terms = "\\u001B[31m"\nenabled = false\n')
        self.environment["KXTILE_SOURCES_PATH"] = str(self.folder)
        for command in (["source", "show", definition], ["source", "list"]):
            self.assertNotIn(b"\x1b", self.kxtile(*command).stdout)
        self.assertNotIn(b"\x1b", self.kxtile("tile", definition, "1/1/1", status=1).stderr)

    def test_wrong_commands_are_named(self):
        self.assertIn(b"'frob'", self.kxtile("frob", status=2).stderr)
        self.assertIn(b"'frob'", self.kxtile("source", "frob", status=2).stderr)

    def test_templates_that_are_none_say_why(self):
        for template, words in [("h/{$z}/{$x}/{$y}.png", b"Begin a URL template with http://"),
                                ("ftp://h/{$z}/{$x}/{$y}.png", b"http:// and https:// only"),
                                ("http://h/{$z}/{$x}.png", b"has no {$y}"),
                                ("http://h/{$x}.png", b"has no {$y} and {$z}"),
                                ("http://h/{$serverpart}", b"no tile placeholder")]:
            self.assertIn(words, self.kxtile("url", template, "1/1/1", status=2).stderr)
        self.assertEqual(self.kxtile("url", "http://{$serverpart}/%d/%d/%d", "3/2/5", "--servers",
                                     "a").stdout, b"http://a/3/2/5\n")

    def test_template_options_do_not_go_with_a_definition(self):
        for options in (["--rows", "south"], ["--datum", "gcj02"], ["--tile-size", "512"]):
            done = self.kxtile("url", EXAMPLES / "xyz.toml", "1/1/1", *options, status=2)
            self.assertIn(options[0].encode(), done.stderr)
        self.kxtile("url", EXAMPLES / "xyz.toml", "1/1/1", "--user-agent", "me")


class SourceConvertCommandTest(KxtileTestCase):
    def convert(self, form, *source, status=0, warnings=()):
        done = self.kxtile("source", "convert", *source, "--to", form, status=status)
        for words in warnings:
            self.assertIn(words, done.stderr.decode())
        if status == 0 and not warnings:
            self.assertEqual(done.stderr, b"")
        return done.stdout.decode() if status == 0 else done.stderr.decode()

    def definition(self, text, name="s.toml"):
        path = self.folder / name
        path.write_text(text)
        return path

    def shown(self, source):
        shown = self.answer("source", "show", source)
        del shown["cache_key"]  # made of the template, which may hold variables
        return shown

    def test_a_definition_written_and_read_again_is_the_same(self):
        awkward = 'a "quoted" \\ text, \u00e9\U0001F5FA, tab\tand line\nbreak, ${NOT_A_VARIABLE}'
        whole = self.definition(
            'url = "https://{$serverpart}.h/%20/%d/{$y}/{$z}/{$x}?a=%%&b=$${c}"\n'
            'servers = ["a", "b-2"]\nscheme = "WebMercatorWGS84"\ndatum = "BD09"\n'
            'tile_size = 512\nlevel_offset = -1\nformat = "png gzip"\nversion = 7\n'
            'user_agent = "me \\"x\\" \\\\"\n'
            'headers = ["Referer: https://h/", "X-A: b: c"]\n'
            f'attr1 = {json.dumps(awkward, ensure_ascii=False)}\nattr2 = "2"\nattr3 = "3"\nattr4 = "4"\n'
            'attr5 = "5"\noption1 = true\noption2 = true\noption3 = false\nvalue1 = 5\n'
            'value2 = -6\nvalue3 = 7\n[bounds]\nwest = -10.25\nsouth = -1e-7\neast = 20\n'
            'north = 30.125\nmin_level = 2\nmax_level = 17\n')
        again = self.definition(self.convert("toml", whole), "again.toml")
        self.assertEqual(self.shown(again), self.shown(whole))
        self.assertEqual(self.shown(again)["name"], awkward)
        for scheme in ("TianDiTuLatLon", "LatLonWGS84", "BingMap", 0, 3, 4, 12, 14):
            number = "{$quadkey}" if scheme == "BingMap" else "x={$x}&y={$y}&z={$z}"
            source = self.definition(
                f'url = "http://h/{number}"\nscheme = {json.dumps(scheme)}\n', "one.toml")
            # Some of these bring advice on the standard error.
            text = self.kxtile("source", "convert", source, "--to", "toml").stdout.decode()
            self.assertEqual(self.shown(self.definition(text, "too.toml")), self.shown(source))
        for tile in ("1/1/2", "300/200/9"):
            self.assertEqual(self.kxtile("url", again, tile).stdout,
                             self.kxtile("url", whole, tile).stdout)
        for source in sorted(EXAMPLES.glob("*.toml")):
            if source.stem == "scripted":
                continue
            again = self.definition(self.convert("toml", source), "again.toml")
            self.assertEqual(self.shown(again), self.shown(source))
            self.assertEqual(self.kxtile("url", again, "4/3/3").stdout,
                             self.kxtile("url", source, "4/3/3").stdout)

    def test_a_template_becomes_a_definition(self):
        template = "http://h/%20{$z}/{$y}/{$x}?n={$n}"
        text = self.convert("toml", template, "--rows", "south", "--datum", "gcj02",
                            "--level-offset", "1", "--header", "X-A: b")
        again = self.definition(text)
        self.assertEqual(self.shown(again)["datum"], "GCJ-02")
        self.assertEqual(self.kxtile("url", again, "4/2/3").stdout,
                         b"http://h/%204/5/4?n={$n}\n")

    def test_a_definition_keeps_the_names_of_variables(self):
        self.environment["TEST_KEY"] = "b"  # stands in other places too
        source = self.definition('url = "http://b/{$z}/{$x}/{$y}?b=${TEST_KEY}"\n'
                                 'headers = ["X-B: ${KXTILE_SURELY_UNSET}b"]\nscheme = 10\n')
        text = self.convert("toml", source)
        self.assertIn('url = "http://b/{$z}/{$x}/{$y}?b=${TEST_KEY}"\n', text)
        self.assertIn('headers = ["X-B: ${KXTILE_SURELY_UNSET}b"]\n', text)
        self.environment["KXTILE_SURELY_UNSET"] = "c"
        self.assertIn('headers = ["X-B: cb"]\n', self.convert("toml", source, "--reveal"))

    def test_secrets_are_written_only_when_asked_for(self):
        self.environment["TEST_KEY"] = "tell-nobody"
        source = self.definition('url = "${KXORIGIN}/{$z}/{$x}/{$y}?k=${TEST_KEY}"\n'
                                 'scheme = 10\n[bounds]\nmax_level = 3\n')
        for form in ("tilejson", "gdal", "qgis"):
            error = self.convert(form, source, status=1)
            self.assertIn("TEST_KEY", error)
            self.assertIn("--reveal", error)
            self.assertNotIn("tell-nobody", error)
            self.assertIn("tell-nobody", self.convert(form, source, "--reveal"))

    def test_another_programs_dollar_names_no_variable(self):
        self.environment["X"] = "7"
        source = self.definition(
            '<qgsXYZTilesConnections><xyztiles name="a" url="http://h/{z}/{x}/{y}?a=${X}"/>'
            '</qgsXYZTilesConnections>')
        done = self.kxtile("source", "convert", source, "--to", "tilejson")
        self.assertIn(b"a=${X}", done.stdout)

    def test_tilejson(self):
        source = self.definition(
            'url = "http://{$serverpart}.h/{$z}/{$x}/{$y}?a=\\"&b=<"\nservers = "a b"\n'
            'scheme = 10\nrows = "SouthToNorth"\nattr2 = "\u00a9 \\"A\\""\n'
            '[bounds]\nwest = -10.5\nsouth = 1\neast = 20\nnorth = 30\nmin_level = 2\n'
            'max_level = 17\n')
        tiles = json.loads(self.convert("tilejson", source))
        self.assertEqual(tiles, {
            "tilejson": "2.2.0", "attribution": '\u00a9 "A"', "scheme": "tms",
            "tiles": ['http://a.h/{z}/{x}/{y}?a="&b=<', 'http://b.h/{z}/{x}/{y}?a="&b=<'],
            "minzoom": 2, "maxzoom": 17, "bounds": [-10.5, 1, 20, 30]})

    def test_qgis_connections(self):
        source = self.definition(
            'url = "http://{$serverpart}.h/{$z}/{$x}/{$y}?a=\\"&b=<"\nservers = "a b"\n'
            'scheme = 10\nrows = "SouthToNorth"\nattr1 = "A & B"\ntile_size = 512\n'
            'headers = ["referer: http://r/"]\n[bounds]\nmin_level = 2\nmax_level = 17\n')
        text = self.convert("qgis", source, warnings=["servers besides the first are not kept"])
        root = xml.etree.ElementTree.fromstring(text)
        self.assertEqual((root.tag, root.attrib), ("qgsXYZTilesConnections", {"version": "1.0"}))
        self.assertEqual([child.tag for child in root], ["xyztiles"])
        self.assertEqual({key: value for key, value in root[0].attrib.items() if value}, {
            "name": "A & B", "url": 'http://a.h/{z}/{x}/{-y}?a="&b=<', "zmin": "2", "zmax": "17",
            "tilePixelRatio": "2", "referer": "http://r/"})
        text = self.convert("qgis", "http://h/{$quadkey}")
        self.assertEqual(xml.etree.ElementTree.fromstring(text)[0].get("url"), "http://h/{q}")

    @unittest.skipUnless(shutil.which("gdal_translate"), "gdal_translate (gdal-bin) is not here")
    def test_gdal_fetches_the_same_tiles(self):
        # Column 10, row 5 of level 4, as each convention names it.
        cases = [("/xyz/graticule/{$z}/{$x}/{$y}.png", [], "/xyz/graticule/4/10/5.png"),
                 ("/axis/graticule/yzx/{$y}/{$z}/{$x}.png", [], "/axis/graticule/yzx/5/4/10.png"),
                 ("/tms/graticule/{$z}/{$x}/{$y}.png", ["--rows", "south"],
                  "/tms/graticule/4/10/10.png"),
                 ("/quadkey/graticule/{$quadkey}.png", [], "/quadkey/graticule/1212.png"),
                 ("/geographic/graticule/{$z}/{$x}/{$y}.png", ["--scheme", "geographic"],
                  "/geographic/graticule/4/10/5.png"),
                 ("/geographic-tms/graticule/{$z}/{$x}/{$y}.png",
                  ["--scheme", "geographic", "--rows", "south"],
                  "/geographic-tms/graticule/4/10/10.png"),
                 ("/agent-is/a%20b/marble/{$z}/{$x}/{$y}.png", ["--user-agent", "a b"],
                  "/agent-is/a%20b/marble/4/10/5.png"),
                 # Rows from latitude 90: row 5 there is row 9 of the square from 180.
                 ("/tianditu/graticule/{$z}/{$x}/{$y}.png", ["--scheme", "tianditu"],
                  "/tianditu/graticule/4/10/5.png")]
        for path, options, asked in cases:
            # With 18 levels a tile of level 4 has 2^14 times as many pixels a side.
            self.kxtile("source", "convert", self.url(path), *options, "--to", "gdal", "-o",
                        "g.xml")
            side = 256 << 14
            before = len(self.requests())
            subprocess.run(["gdal_translate", "-q", "-of", "PNG", "-outsize", "256", "256",
                            "-srcwin", str(10 * side), str(5 * side), str(side), str(side),
                            "g.xml", "g.png"], cwd=self.folder, env=self.environment, check=True)
            self.assertEqual([r["path"] for r in self.requests()[before:]], [asked])
            row = 9 if "tianditu" in path else 5
            self.kxtile("tile", "--raw", self.url(path), *options, f"10/{row}/4", "-o",
                        "t.tif")
            self.assertEqual(self.pixels("g.png"), self.pixels("t.tif"), path)

    def pixels(self, name):
        subprocess.run(["gdal_translate", "-q", "-of", "ENVI", name, "raw.bin"], cwd=self.folder,
                       check=True)
        return (self.folder / "raw.bin").read_bytes()

    def test_other_forms_read_again_give_the_same_addresses(self):
        templates = [(["http://h/{$z}/{$x}/{$y}.png"], ("tilejson", "gdal", "qgis")),
                     (["http://h/a%20b/{$y}/{$x}/{$z}?a=1&b=<"], ("tilejson", "gdal", "qgis")),
                     (["http://h/{$z}/{$x}/{$y}.png", "--rows", "south"],
                      ("tilejson", "gdal", "qgis")),
                     (["http://h/{$z}/{$x}/{$y}", "--tile-size", "512", "--user-agent", "me"],
                      ("gdal",)),
                     (["http://h/a{$quadkey}?n=z"], ("gdal", "qgis")),
                     (["http://{$serverpart}.h/{$z}/{$x}/{$y}", "--servers", "a"],
                      ("tilejson", "gdal", "qgis"))]
        for source, forms in templates:
            for form in forms:
                name = "again.json" if form == "tilejson" else "again.xml"
                self.kxtile("source", "convert", *source, "--to", form, "-o", name)
                for tile in ("10/5/4", "1/0/1", "262143/1/18"):
                    self.assertEqual(self.kxtile("url", name, tile).stdout,
                                     self.kxtile("url", *source, tile).stdout, (source, form))
        self.assertEqual(self.shown(name)["rows"], "from the north")

    def test_servers_of_tilejson_are_asked_in_turn(self):
        self.kxtile("source", "convert", "http://{$serverpart}.h/{$z}/{$x}/{$y}", "--servers",
                    "a,b", "--to", "tilejson", "-o", "again.json")
        self.assertEqual(self.shown("again.json")["servers"], ["a", "b"])

    def test_what_a_form_cannot_say_is_not_written(self):
        shifted = ["http://h/{$z}/{$x}/{$y}", "--datum", "gcj02"]
        cases = [(shifted, ("tilejson", "gdal", "qgis"), "GCJ-02"),
                 (["http://h/{$z}/{$x}/{$y}", "--scheme", "baidu"], ("tilejson", "gdal", "qgis"),
                  "Baidu"),
                 ([EXAMPLES / "scripted.toml"], ("toml", "tilejson", "gdal", "qgis"), "script"),
                 (["http://h/{$z}/{$x}/{$y}", "--level-offset", "1"],
                  ("tilejson", "gdal", "qgis"), "level_offset 1"),
                 (["http://h/{$z}/{$x}/{$y}", "--format", "png gzip"],
                  ("tilejson", "gdal", "qgis"), "gzip"),
                 (["http://h/{$z}/{$x}/{$y}", "--header", "X-Key: a"],
                  ("tilejson", "gdal", "qgis"), "header lines"),
                 (["http://h/{$z}/{$x}/{$y}", "--scheme", "geographic"], ("tilejson", "qgis"),
                  "not Web Mercator"),
                 (["http://h/{$quadkey}"], ("tilejson",), "quadkey"),
                 (["http://h/${x}/{$z}/{$x}/{$y}"], ("gdal",), "${")]
        for source, forms, words in cases:
            for form in forms:
                error = self.convert(form, *source, "-o", "out", status=1)
                self.assertIn(words, error)
                self.assertFalse((self.folder / "out").exists())

    def test_a_template_that_is_none_is_not_converted(self):
        for form in ("toml", "tilejson", "qgis"):
            self.assertIn("{x}", self.convert(form, "http://h/{x}/{$z}/{$x}/{$y}", "-o", "out",
                                              status=2))
            self.assertFalse((self.folder / "out").exists())

    def test_answers_for_programs(self):
        answer = self.answer("source", "convert", EXAMPLES / "servers.toml", "--to", "qgis")
        self.assertEqual(answer["warnings"], ["servers besides the first are not kept"])
        self.assertIn("<qgsXYZTilesConnections", answer["text"])
        answer = self.answer("source", "convert", EXAMPLES / "xyz.toml", "--to", "toml", "-o", "o")
        self.assertEqual(answer, {"form": "toml", "warnings": [], "file": "o"})
        self.assertIn("url = ", (self.folder / "o").read_text())
        self.kxtile("source", "convert", EXAMPLES / "xyz.toml", "--to", "toml", "-o", "none/o",
                    status=1)
        self.kxtile("source", "convert", EXAMPLES / "xyz.toml", "--to", "doc", status=2)
        self.kxtile("source", "convert", b"http://h/\xff/{$z}/{$x}/{$y}".decode("latin-1")
                    .encode("latin-1").decode("utf-8", "surrogateescape"), "--to", "toml",
                    status=1)


def main():
    unittest.main(argv=sys.argv[:1], verbosity=1)


if __name__ == "__main__":
    main()
