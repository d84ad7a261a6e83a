#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What becomes of the gateway's sources: what is told of them, when they change, and when what
they depend on goes.

Called with KXTILE KXORIGIN, the table of places on every datum, and the folders of the test reader
and the reader of packs.
"""
import concurrent.futures
import http.client
import os
import pathlib
import signal
import sqlite3
import subprocess
import sys
import unittest

from kxtile_harness import KXTILE
from kxtile_serve_test import DEADLINE, DEFINITIONS, ServeTestCase, picture_size, wait_until

READER = sys.argv[4]
DOCUMENTS = ("/sources.json", "/wmts", "/qgis.xml", "/tms/1.0.0/", "/metrics", "/health", "/")


def error_of(gateway, name):
    sources = gateway.get("/sources.json").json()["sources"]
    return next(source["error"] for source in sources if source["id"] == name)


class Templates(ServeTestCase):
    def test_do_not_publish_what_their_address_holds(self):
        host = self.address.split("//")[1]
        gateway = self.serve(
            f"http://somebody:let-me-in@{host}/path-key/{{$z}}/{{$x}}/{{$y}}.png?key=hidden-in-query",
            "ftp://somebody:let-me-in@example.org/path-key/{$z}/{$x}/{$y}.png?key=hidden-in-query",
            f"http://{host}/path-key/{{$z}}/{{$x}}.png?key=hidden-in-query")
        sources = gateway.get("/sources.json").json()["sources"]
        self.assertEqual([source["name"] for source in sources], [host, "example.org", host])
        self.assertEqual([source["file"] for source in sources], [None] * 3)
        self.assertIn("no address of a tile service", sources[1]["error"])
        self.assertIn("has no {$y}", sources[2]["error"])
        paths = list(DOCUMENTS)
        for source in sources:
            paths += [part.format(source["id"]) for part in
                      ("/{}.json", "/{}.xml", "/tms/1.0.0/{}", "/{}/3/4/2.png", "/{}/raw/3/4/2")]
        told = [(path, gateway.get(path).body) for path in paths]
        told += [("stderr", gateway.said().encode()), ("ids", repr(sources).encode())]
        for path, body in told:
            for secret in (b"let-me-in", b"somebody", b"hidden-in-query", b"path-key"):
                self.assertNotIn(secret, body, path)


class Definitions(ServeTestCase):
    def test_that_are_no_longer_enabled_are_no_longer_served(self):
        source = self.definition("plain")
        gateway = self.serve(source, "--watch")
        self.assertEqual(gateway.get("/plain/3/4/2.png").status, 200)
        text = DEFINITIONS["plain"].replace("format", "enabled = false\nformat")
        self.definition("plain", text)
        wait_until(lambda: gateway.get("/plain/3/4/2.png").status == 403, "it is forbidden")
        self.definition("plain")
        wait_until(lambda: gateway.get("/plain/3/4/2.png").status == 200, "it is served again")

    def test_that_are_corrected_show_other_tiles(self):
        text = DEFINITIONS["south"]
        source = self.definition("south", text.replace('rows = "SouthToNorth"\n', ""))
        gateway = self.serve(source, "--watch")
        right, wrong = (self.origin_bytes(f"/tms/marble/5/26/{row}.jpg") for row in (19, 12))
        self.assertEqual(gateway.get("/south/5/26/12").body, wrong)
        self.definition("south", text)
        wait_until(lambda: gateway.get("/south/5/26/12").body == right, "rows count from the south")

    def test_have_the_same_state_in_later_runs(self):
        self.environment["KXTILE_PLUGIN_PATH"] = READER
        raster = self.folder / "half.testraster"
        raster.write_text("-180 -80 -90 80 0 8 squares\n")
        script = self.definition("script", 'url = "city.lua"\nscheme = 10\n')
        code = script.parent / "city.lua"
        code.write_text('function GetTileURL(z, y, x) return "http://127.0.0.1:9/a" end\n')
        sources = [self.definition("plain"), script, raster]

        def run():
            gateway = self.serve(*sources)
            reply = gateway.get("/sources.json")
            gateway.stop()
            return reply.headers["ETag"], [one["state"] for one in reply.json()["sources"]]
        tag, states = run()
        self.assertEqual(len(set(states)), 3)
        script.touch()
        self.assertEqual(run(), (tag, states))
        code.write_text(code.read_text().replace("/a", "/b"))
        changed = run()[1]
        self.assertEqual([changed[0], changed[2]], [states[0], states[2]])
        self.assertNotEqual(changed[1], states[1])

    def test_that_are_not_enabled_choose_no_earth_server(self):
        closed = self.definition("closed", 'url = "http://127.0.0.1:9/earth"\nscheme = 8\n'
                                           'format = "jpg"\nenabled = false\n')
        gateway = self.serve(closed, self.definition("past"))
        self.assertEqual(gateway.get("/past/3/6/3.jpg").status, 200)
        self.assertEqual(gateway.get("/closed/3/6/3.jpg").status, 403)

    def test_that_go_leave_the_earth_server_to_others(self):
        first = self.definition("a", 'url = "http://127.0.0.1:9/earth"\nscheme = 8\n'
                                     'format = "jpg"\n')
        self.definition("past")
        gateway = self.serve(first.parent, "--watch")
        self.assertIn("another source has chosen", error_of(gateway, "past"))
        first.unlink()
        wait_until(lambda: gateway.get("/past/3/6/3.jpg").status == 200, "the other one is served")

    def test_without_a_rule_for_missing_tiles_are_told_of_one_for_nobody(self):
        source = self.definition("plain")
        # An address of nobody's, so that it ends in either case.
        done = self.kxtile("serve", source, "--missing", "plane=blank", "--bind", "192.0.2.1",
                           status=2)
        self.assertIn(b"there is no such source", done.stderr)
        gateway = self.serve(source, "--missing", "plane=blank", "--watch")  # it may still come
        self.assertEqual(gateway.get("/plain/3/4/2.png").status, 200)


class Findings(ServeTestCase):
    """What 'kxtile source check' finds, 'kxtile serve' tells."""

    def ids(self, gateway):
        return [source["id"] for source in gateway.get("/sources.json").json()["sources"]]

    def usable(self, gateway):
        return {source["id"]: source["usable"] for source in
                gateway.get("/sources.json").json()["sources"]}

    def checked(self, path):
        """The lines of 'source check' as the gateway should say them."""
        said = subprocess.run([KXTILE, "source", "check", path], env=self.environment,
                              cwd=self.folder, capture_output=True, text=True, check=False)
        return ["kxtile: " + line for line in said.stdout.splitlines()]

    def test_of_a_definition_that_loads_are_told_at_the_start(self):
        source = self.definition("plain", DEFINITIONS["plain"].replace(
            "[bounds]", "tilesize = 512\n[bounds]"))
        gateway = self.serve(source)
        lines = self.checked(source)
        self.assertEqual(len(lines), 1)
        self.assertRegex(lines[0], r"plain\.toml:7: warning: tilesize: ")
        self.assertEqual(gateway.said().splitlines(), lines)
        self.assertEqual(gateway.get("/plain/3/4/2.png").status, 200)

    def test_of_an_address_for_all_tiles_are_told(self):
        source = self.definition("same", 'url = "{origin}/xyz/marble/0/0/0.png"\nscheme = 10\n')
        gateway = self.serve(source)
        self.assertIn("same.toml:1: error: url: names no tile", gateway.said())
        self.assertEqual(gateway.said().splitlines(), self.checked(source))

    def test_of_which_one_is_that_there_is_nothing_to_ask_for(self):
        texts = {"nothing": "", "nameless": 'name = "No address"\nscheme = 10\n',
                 "torn": 'script = "function ("\nscheme = 10\n'}
        paths = [self.definition(name, text) for name, text in texts.items()]
        gateway = self.serve(*paths, self.definition("plain"))
        self.assertEqual(self.usable(gateway), {"nothing": False, "nameless": False,
                                                "torn": False, "plain": True})
        self.assertEqual((gateway.start["sources"], gateway.start["unusable_sources"]), (1, 3))
        self.assertEqual(gateway.metric("kxtile_sources"), 1)
        self.assertEqual(gateway.metric("kxtile_sources_broken"), 3)
        for path in paths:
            for line in self.checked(path):
                self.assertIn(line + "\n", gateway.said())
            self.assertIn(f"kxtile: {path}: it cannot be served\n", gateway.said())
            self.assertIn("there is nothing to ask for", error_of(gateway, path.stem))
            self.assertEqual(gateway.get(f"/{path.stem}/3/4/2.png").status, 502)
        for path in paths:
            done = self.kxtile("serve", path, "--port", "0", status=1)
            self.assertIn(b"no source to serve", done.stderr)

    def test_of_a_change_are_told_when_it_is_taken(self):
        source = self.definition("plain")
        gateway = self.serve(source, "--watch")
        self.assertEqual(gateway.said(), "")
        self.definition("plain", DEFINITIONS["plain"].replace("format", "fromat"))
        wait_until(lambda: "served as /plain/" in gateway.said(), "the change is taken")
        self.assertEqual(gateway.said().splitlines(),
                         self.checked(source) + [f"kxtile: {source}: served as /plain/"])
        self.assertIn(":3: warning: fromat: ", gateway.said())
        self.definition("plain", "")
        wait_until(lambda: "its state of before is still served" in gateway.said(), "it is told")
        self.assertIn("error: url: is missing", gateway.said())
        self.assertEqual(gateway.get("/plain/3/4/2.png").status, 200)

    def test_hold_no_secrets(self):
        self.environment["MAP_KEY"] = "hidden-value"
        source = self.definition("torn", 'url = "{origin}/${{MAP_KEY}}"\nscheme = "${{MAP_KEY}}"\n'
                                         'script = "return ${{MAP_KEY}} ${{MAP_KEY}}"\n')
        gateway = self.serve(source, self.definition("plain"))
        self.assertIn("torn.toml", gateway.said())
        self.assertNotIn("hidden-value", gateway.said())
        self.assertNotIn(b"hidden-value", gateway.get("/sources.json").body)

    def test_of_a_good_definition_are_none(self):
        gateway = self.serve(*(self.definition(name) for name in
                               ("plain", "south", "shifted", "plane", "past")))
        self.assertEqual(gateway.said(), "")


class Lists(ServeTestCase):
    """Files that hold several sources."""

    ENTRY = '<xyztiles name="{}" url="{}/xyz/{}/{{z}}/{{x}}/{{y}}.png" zmin="0" zmax="12"/>\n'

    def list(self, *entries, name="list.xml"):
        path = self.folder / "sources" / name
        path.parent.mkdir(exist_ok=True)
        fresh = path.with_suffix(".new")
        fresh.write_text("<!DOCTYPE connections>\n<qgsXYZTilesConnections version=\"1.0\">\n" +
                         "".join(self.ENTRY.format(title, self.address, picture)
                                 for title, picture in entries) +
                         "</qgsXYZTilesConnections>\n")
        fresh.rename(path)
        return path

    def served(self, gateway):
        return {source["id"]: (source["name"], source["file"]) for source in
                gateway.get("/sources.json").json()["sources"]}

    def picture(self, name):
        return self.origin_bytes(f"/xyz/{name}/3/4/2.png")

    def test_are_served_entry_by_entry(self):
        path = self.list(("The world", "marble"), ("Lines/grid", "graticule"), ("a.tif", "marble"))
        gateway = self.serve(path)
        self.assertEqual(self.served(gateway), {
            "The-world": ("The world", "list.xml#The world"),
            "Lines-grid": ("Lines/grid", "list.xml#Lines/grid"),
            "a-tif": ("a.tif", "list.xml#a.tif")})
        self.assertEqual(gateway.get("/The-world/3/4/2.png").body, self.picture("marble"))
        self.assertEqual(gateway.get("/Lines-grid/3/4/2.png").body, self.picture("graticule"))
        self.assertEqual(gateway.get("/a-tif/3/4/2.png").body, self.picture("marble"))
        self.assertEqual(gateway.start["sources"], 3)
        self.assertEqual(gateway.said(), "")

    def test_in_folders_are_too(self):
        self.list(("world", "marble"), ("lines", "graticule"))
        self.definition("plain")
        gateway = self.serve(self.folder / "sources")
        self.assertEqual(set(self.served(gateway)), {"world", "lines", "plain"})

    def test_of_mapproxy_are_too(self):
        path = self.folder / "proxy.yaml"
        path.write_text("sources:\n" + "".join(
            f"  {name}:\n    type: tile\n    grid: GLOBAL_WEBMERCATOR\n"
            f"    url: {self.address}/xyz/{picture}/%(z)s/%(x)s/%(y)s.png\n"
            for name, picture in (("world", "marble"), ("lines", "graticule"))))
        gateway = self.serve(path)
        self.assertEqual(set(self.served(gateway)), {"world", "lines"})
        self.assertEqual(gateway.get("/lines/3/4/2.png").status, 200)

    def test_give_one_entry_by_name_or_number(self):
        path = self.list(("world", "marble"), ("lines", "graticule"))
        for chosen in ("lines", "2"):
            with self.subTest(chosen):
                gateway = self.serve(f"{path}#{chosen}")
                self.assertEqual(list(self.served(gateway)), ["lines"])
                self.assertEqual(gateway.get("/lines/3/4/2.png").body, self.picture("graticule"))

    def test_whose_names_tell_nothing_give_their_entries_by_number(self):
        gateway = self.serve(self.list(("same", "marble"), ("same", "graticule"),
                                       ("", "marble"), ("a#b", "graticule")))
        self.assertEqual(list(self.served(gateway)), ["same", "same-2", "3", "a-b"])
        self.assertEqual(gateway.get("/same-2/3/4/2.png").body, self.picture("graticule"))
        self.assertEqual(gateway.get("/3/3/4/2.png").body, self.picture("marble"))
        self.assertEqual(gateway.get("/a-b/3/4/2.png").body, self.picture("graticule"))

    def test_are_followed_entry_by_entry(self):
        path = self.list(("world", "marble"), ("lines", "graticule"))
        gateway = self.serve(path, "--watch")
        world = gateway.get("/world/3/4/2.png").body
        self.list(("lines", "marble"), ("more", "graticule"))
        wait_until(lambda: set(self.served(gateway)) == {"lines", "more"}, "entries came and went")
        self.assertEqual(gateway.get("/lines/3/4/2.png").body, world)
        self.assertEqual(gateway.get("/world/3/4/2.png").status, 404)
        wait_until(lambda: f"{path}#world: gone, no longer served" in gateway.said(), "it is told")
        self.list(("more", "graticule"))
        wait_until(lambda: set(self.served(gateway)) == {"more"}, "one is left, and has its name")
        self.list(("more", "graticule"), ("world", "marble"))
        wait_until(lambda: set(self.served(gateway)) == {"more", "world"}, "one came back")
        path.write_text("<qgsXYZTilesConnections")
        wait_until(lambda: error_of(gateway, "more") is not None, "the fault is told")
        self.assertEqual(set(self.served(gateway)), {"more", "world"})
        self.assertEqual(gateway.get("/world/3/4/2.png").status, 200)

    def state(self, gateway, name):
        sources = gateway.get("/sources.json").json()["sources"]
        return next(source["state"] for source in sources if source["id"] == name)

    def test_that_are_long_are_not_read_over_and_over(self):
        entries = 200
        path = self.list(*((f"entry {i}", "marble") for i in range(entries)))
        path.write_text(path.read_text().replace(".png", ".png?" + "long" * 480))
        gateway = self.serve(path)
        self.assertEqual(gateway.start["sources"], entries)
        counts = pathlib.Path(f"/proc/{gateway.process.pid}/io").read_text().splitlines()
        read = int(dict(line.split(": ") for line in counts)["rchar"])
        # An entry's record and its variables, and what else a program reads at its start.
        self.assertLess(read, path.stat().st_size * (2 * entries + 50))

    def test_keep_the_tiles_of_entries_that_stay_the_same(self):
        path = self.list(("world", "marble"), ("lines", "graticule"))
        gateway = self.serve(path, "--watch")
        states = [self.state(gateway, name) for name in ("world", "lines")]
        for name in ("world", "lines"):
            self.assertEqual(gateway.get(f"/{name}/5/26/12.webp").status, 200)
        self.list(("more", "graticule"), ("world", "marble"), ("lines", "marble"))
        wait_until(lambda: "served as /more/" in gateway.said(), "the change is taken")
        wait_until(lambda: "more" in self.served(gateway), "it is served")
        self.assertNotIn("served as /world/", gateway.said())
        self.assertEqual(self.state(gateway, "world"), states[0])
        self.assertNotEqual(self.state(gateway, "lines"), states[1])
        self.assertEqual(gateway.get("/world/5/26/12.webp").cache, "output")
        self.assertNotEqual(gateway.get("/lines/5/26/12.webp").cache, "output")
        gateway.stop()
        gateway = self.serve(path)
        self.assertEqual(gateway.get("/world/5/26/12.webp").cache, "output")

    def test_in_numbers_are_served_as_far_as_is_good(self):
        for number in range(9):
            self.list(*((f"{number} {i}", "marble") for i in range(500)), name=f"{number}.xml")
        gateway = self.serve(self.folder / "sources")
        self.assertEqual(gateway.start["sources"], 4096)
        self.assertIn("404 sources are not served", gateway.said())

    def test_of_one_entry_keep_its_address_when_another_comes(self):
        self.list(("world", "marble"))
        gateway = self.serve(self.folder / "sources", "--watch")
        self.assertEqual(self.served(gateway), {"world": ("world", "list.xml#world")})
        self.list(("world", "marble"), ("lines", "graticule"))
        wait_until(lambda: set(self.served(gateway)) == {"world", "lines"}, "the other one came")

    def test_named_beside_one_of_their_entries_serve_it_once(self):
        path = self.list(("world", "marble"), ("lines", "graticule"))
        gateway = self.serve(path, f"{path}#world", "--watch")
        self.assertEqual(list(self.served(gateway)), ["world", "lines"])

    def test_without_end_are_served_as_far_as_is_good(self):
        gateway = self.serve(self.list(*((f"entry {i}", "marble") for i in range(520))))
        self.assertEqual(gateway.start["sources"], 500)
        self.assertIn("list.xml: 20 of its sources are not served", gateway.said())


class Addresses(ServeTestCase):
    def announced(self, *arguments):
        process = subprocess.Popen(
            [KXTILE, "serve", str(self.definition("plain")), "--port", "0", *arguments],
            env=self.environment, cwd=self.folder, stdout=subprocess.PIPE, text=True)
        line = process.stdout.readline()
        process.terminate()
        self.assertEqual(process.wait(DEADLINE), 0)
        process.stdout.close()
        return line

    def test_that_are_announced_can_be_opened(self):
        self.assertRegex(self.announced(),
                         r"^kxtile serving 1 source on http://127\.0\.0\.1:\d+/\n$")
        self.assertRegex(self.announced("--bind", "0.0.0.0"),
                         r"^kxtile serving 1 source on http://127\.0\.0\.1:\d+/, listening on "
                         r"every IPv4 address of this machine\n$")
        self.assertRegex(self.announced("--bind", "::"),
                         r"on http://\[::1\]:\d+/, listening on every IPv6 address")
        gateway = self.serve(self.definition("plain"), "--bind", "0.0.0.0")
        self.assertEqual((gateway.address.hostname, gateway.start["bind"]),
                         ("127.0.0.1", "0.0.0.0"))
        self.assertEqual(gateway.get("/health").status, 200)

    def test_of_hosts_that_nobody_asks_for_are_refused(self):
        for host in ("bad host/", "http://maps.example.org", "", ":80", "maps.example.org/tiles"):
            # An address of nobody's, so that it ends in either case.
            done = self.kxtile("serve", self.definition("plain"), "--host", host,
                               "--bind", "192.0.2.1", status=2)
            self.assertIn(b"is no name of a host", done.stderr, host)
            self.assertIn(b"--host maps.example.org", done.stderr, host)


class Days(ServeTestCase):
    def test_make_no_files_of_their_own(self):
        gateway = self.serve(self.definition("past"), self.definition("shifted"))
        self.assertEqual(gateway.get("/past/5/26/12.png").status, 200)
        self.assertEqual(gateway.get("/shifted/5/26/12.png").status, 200)

        def files():
            return {path.name for path in (self.folder / "cache").glob("*/*.mbtiles")}
        before = files()
        self.assertTrue(before)
        pictures = {}
        for date in ("1066-10-14", "1930-01-01", "2005-01-01", "2013-01-01", "9999-12-31"):
            reply = gateway.get(f"/past/5/26/12.png?date={date}")
            pictures[date] = (reply.status, reply.body)
        self.assertEqual(files(), before)
        self.assertEqual(pictures["1066-10-14"], pictures["1930-01-01"])
        self.assertEqual(pictures["9999-12-31"][0], 200)
        self.assertNotEqual(pictures["2005-01-01"], pictures["2013-01-01"])


class Rasters(ServeTestCase):
    def setUp(self):
        super().setUp()
        self.environment["KXTILE_PLUGIN_PATH"] = READER
        self.raster = self.folder / "half.testraster"
        self.put("-180 -80 -90 80 0 8 squares\n")

    def put(self, text):
        fresh = self.raster.with_suffix(".new")
        fresh.write_text(text)
        fresh.rename(self.raster)

    def test_that_are_replaced_keep_nothing_of_before_under_their_name(self):
        gateway = self.serve(self.raster, "--watch")
        half = gateway.get("/half/1/0/0.png").body
        self.put("-180 -80 180 80 0 8 squares\n")
        wait_until(lambda: error_of(gateway, "half") is not None, "the change is told")
        self.assertIn("until the gateway is started again", error_of(gateway, "half"))
        self.assertEqual(gateway.get("/half/1/0/0.png").body, half)
        self.assertEqual(gateway.said().count("has changed"), 1)
        gateway.stop()
        gateway = self.serve(self.raster)
        self.assertIsNone(error_of(gateway, "half"))
        self.assertNotEqual(gateway.get("/half/1/0/0.png").body, half)


class Packs(ServeTestCase):
    """Rasters that are stored as tiles."""

    LAST = 2

    def setUp(self):
        super().setUp()
        self.environment["KXTILE_PLUGIN_PATH"] = READER
        self.pack = self.folder / "pack.mbtiles"
        pack = sqlite3.connect(self.pack)
        pack.executescript("CREATE TABLE metadata (name TEXT, value TEXT);"
                           "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER,"
                           " tile_row INTEGER, tile_data BLOB);")
        for level in range(self.LAST + 1):
            for column in range(1 << level):
                for row in range(1 << level):
                    pack.execute("INSERT INTO tiles VALUES (?, ?, ?, ?)",
                                 (level, column, (1 << level) - 1 - row,
                                  self.origin_bytes(f"/xyz/marble/{level}/{column}/{row}.png")))
        pack.executemany("INSERT INTO metadata VALUES (?, ?)",
                         [("format", "png"), ("minzoom", "0"), ("maxzoom", str(self.LAST))])
        pack.commit()
        pack.close()

    def test_have_tiles_of_twice_the_edge_on_every_level(self):
        gateway = self.serve(self.pack)
        for level in range(self.LAST + 1):
            for ending, wanted in (("", "png"), (".png", "png"), (".jpg", "jpg"), (".webp", "webp")):
                reply = gateway.get(f"/pack/{level}/0/0@2x{ending}")
                self.assertEqual((reply.status, picture_size(reply.body)),
                                 (200, (wanted, 512, 512)), (level, ending))
                reply = gateway.get(f"/pack/{level}/0/0{ending}")
                self.assertEqual(picture_size(reply.body), (wanted, 256, 256))
        self.assertEqual(gateway.get("/pack/3/0/0@2x.png").status, 404)

    def test_keep_on_disk_only_what_is_not_in_them(self):
        gateway = self.serve(self.pack)
        self.assertEqual(gateway.get("/pack/1/0/0").body,
                         self.origin_bytes("/xyz/marble/1/0/0.png"))
        self.assertEqual(list((self.folder / "cache").glob("output/*.mbtiles")), [])
        made = gateway.get("/pack/1/0/0@2x").body
        gateway.stop()
        self.assertEqual(len(list((self.folder / "cache").glob("output/*.mbtiles"))), 1)
        again = self.serve(self.pack).get("/pack/1/0/0@2x")
        self.assertEqual((again.cache, again.body), ("output", made))


class KeptTiles(ServeTestCase):
    """What 'kxtile cache' knows of the tiles that the gateway keeps."""

    def setUp(self):
        super().setUp()
        self.environment["KXTILE_PLUGIN_PATH"] = READER
        raster = self.folder / "half.testraster"
        raster.write_text("-180 -80 -90 80 0 8 squares\n")
        self.sources = [self.definition("plain"), self.definition("shifted"), raster]
        gateway = self.serve(*self.sources)
        for path in ("/plain/5/26/12.webp", "/plain/5/26/12@2x", "/shifted/5/26/12.png",
                     "/shifted/5/26/12.webp", "/half/1/0/0.png"):
            self.assertEqual(gateway.get(path).status, 200, path)
        gateway.stop()

    def parts(self, command="info"):
        return {(part["kind"], part["description"]): part for part in
                self.answer("cache", command)["sources"] if part["tiles"] > 0}

    MADE = {("gateway", "plain.toml, 256 pixels, webp"), ("gateway", "plain.toml, 512 pixels"),
            ("gateway", "shifted.toml, 256 pixels, png"),
            ("gateway", "shifted.toml, 256 pixels, webp"),
            ("gateway", "half.testraster, 256 pixels, png")}
    OWN = {("service", "plain.toml"), ("service", "shifted.toml")}

    def test_are_listed_with_whose_they_are(self):
        self.assertEqual(set(self.parts()), self.MADE | self.OWN)
        said = self.kxtile("cache", "info").stdout.decode()
        self.assertIn("made by serve: plain.toml, 512 pixels (", said)

    def test_are_forgotten_with_their_source(self):
        kept = self.MADE | self.OWN
        for source in self.sources:
            self.kxtile("cache", "clear", source)
            kept = {name for name in kept if not name[1].startswith(source.name)}
            self.assertEqual(set(self.parts()), kept)
        self.assertEqual(kept, set())

    def test_are_all_forgotten_when_all_are(self):
        said = self.kxtile("cache", "clear", "--all").stdout.decode()
        self.assertRegex(said, r"^cleared 2 sources, \d+ tiles\ncleared 5 parts, 5 tiles "
                               r"made by serve\n$")
        self.assertEqual(self.parts(), {})

    def test_are_verified(self):
        self.assertEqual({part["state"] for part in self.parts("verify").values()}, {"sound"})
        damaged = ("gateway", "shifted.toml, 256 pixels, png")
        with sqlite3.connect(self.parts()[damaged]["file"]) as database:
            database.execute("UPDATE tiles SET tile_data = 'no picture'")
        database.close()
        done = self.answer("cache", "verify", status=1)
        self.assertEqual([part["description"] for part in done["sources"]
                          if part["state"] != "sound"], [damaged[1]])
        self.assertEqual(self.answer("cache", "verify", self.sources[0])["damaged"], 0)
        self.answer("cache", "verify", self.sources[1], status=1)

    def test_of_a_list_are_forgotten_with_it(self):
        path = self.folder / "list.xml"
        path.write_text("<qgsXYZTilesConnections>" + "".join(
            f'<xyztiles name="{name}" url="{self.address}/xyz/{name}/{{z}}/{{x}}/{{y}}.png"/>'
            for name in ("marble", "graticule")) + "</qgsXYZTilesConnections>")
        gateway = self.serve(path)
        for name in ("marble", "graticule"):
            self.assertEqual(gateway.get(f"/{name}/5/26/12.webp").status, 200)
        gateway.stop()
        self.assertIn(("gateway", "list.xml#marble, 256 pixels, webp"), set(self.parts()))
        self.kxtile("cache", "clear", f"{path}#marble")
        self.assertNotIn(("gateway", "list.xml#marble, 256 pixels, webp"), set(self.parts()))
        self.assertIn(("gateway", "list.xml#graticule, 256 pixels, webp"), set(self.parts()))
        self.kxtile("cache", "clear", path)
        self.assertEqual([name for name in self.parts() if name[1].startswith("list.xml")], [])


class ServiceThatComesAlong(ServeTestCase):
    def child_of(self, gateway):
        """Its process, as far as it is none that has ended."""
        lines = subprocess.run(["ps", "-o", "pid=,stat=", "--ppid", str(gateway.process.pid)],
                               capture_output=True, text=True, check=False).stdout.splitlines()
        children = [int(line.split()[0]) for line in lines if "Z" not in line.split()[1]]
        return children[0] if children else None

    def test_is_not_ended_by_the_terminal_before_the_gateway(self):
        gateway = self.serve()
        child = self.child_of(gateway)
        # Neither group is the test's own: the signal must not come here.
        self.assertNotIn(os.getpgid(child), (os.getpgid(gateway.process.pid), os.getpgid(0)))

    def test_delivers_what_is_under_way_at_a_ctrl_c(self):
        script = ("import os, sys; os.setpgid(0, 0); "
                  "os.execv(sys.argv[1], [sys.argv[1], 'serve', '--port', '0', '--json'])")
        process = subprocess.Popen([sys.executable, "-c", script, KXTILE], cwd=self.folder,
                                   env=self.environment, stdout=subprocess.PIPE, text=True)
        self.addCleanup(process.stdout.close)
        address = process.stdout.readline().split('"')[3].split("//")[1]
        child = int(subprocess.run(["ps", "-o", "pid=", "--ppid", str(process.pid)], text=True,
                                   capture_output=True, check=True).stdout.split()[0])

        def get(path):
            connection = http.client.HTTPConnection(address, timeout=DEADLINE)
            connection.request("GET", path)
            response = connection.getresponse()
            body = response.read()
            connection.close()
            return response.status, body
        os.kill(child, signal.SIGSTOP)
        with concurrent.futures.ThreadPoolExecutor(1) as pool:
            # Made of several tiles of the service.
            reply = pool.submit(get, "/gcj02/12/3430/1673.png")
            wait_until(lambda: b"kxtile_work_running 1" in get("/metrics")[1], "it is worked on")
            os.killpg(process.pid, signal.SIGINT)
            os.kill(child, signal.SIGCONT)
            self.assertEqual(reply.result(DEADLINE)[0], 200)
        self.assertEqual(process.wait(DEADLINE), 0)

    def test_is_started_again_when_it_dies(self):
        gateway = self.serve()
        child = self.child_of(gateway)
        os.kill(child, signal.SIGKILL)
        wait_until(lambda: self.child_of(gateway) not in (None, child), "it is there again")
        wait_until(lambda: gateway.get("/wgs84/5/26/12.png").status == 200, "it delivers")
        self.assertEqual(picture_size(gateway.get("/wgs84/5/26/12.png").body)[1:], (256, 256))
        self.assertIn("kxorigin has ended", gateway.said())
        again = self.child_of(gateway)
        self.assertEqual(gateway.stop()[0], 0)
        wait_until(lambda: not pathlib.Path(f"/proc/{again}").exists(), "it ends, too")


if __name__ == "__main__":
    del sys.argv[1:5]
    unittest.main()
