"""The installed files and the Debian package: `cmake --install` into a DESTDIR puts the client,
its desktop entry, AppStream metainfo and hicolor icons where a desktop looks for them, the
desktop's own validators accept them, and CPack's .deb carries them with the right dependencies."""

import argparse
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

ARGS = None
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(path + " is not a PNG image")
    return struct.unpack(">II", head[16:24])


def run(command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(command), done.returncode, done.stdout, done.stderr))
    return done.stdout


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.destdir = tempfile.mkdtemp(prefix="quillhaven-destdir-")
        env = dict(os.environ, DESTDIR=cls.destdir)
        run(["cmake", "--install", ARGS.build, "--prefix", "/usr", "--component", "client"], env=env)
        cls.usr = os.path.join(cls.destdir, "usr")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.destdir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.usr, *parts)

    def test_files_in_their_xdg_places(self):
        app_id = ARGS.app_id
        expected = ["bin/quillhaven",
                    "share/applications/%s.desktop" % app_id,
                    "share/metainfo/%s.metainfo.xml" % app_id,
                    "share/icons/hicolor/scalable/apps/%s.svg" % app_id]
        expected += ["share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, app_id) for s in ICON_SIZES]
        for relative in expected:
            self.assertTrue(os.path.isfile(self.path(relative)), relative + " is not installed")
        self.assertTrue(os.access(self.path("bin/quillhaven"), os.X_OK))
        # Rendered at the size their folder names.
        for size in ICON_SIZES:
            self.assertEqual(png_size(self.path("share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, app_id))),
                             (size, size))
        # The client's component leaves the development stand-in out.
        self.assertFalse(os.path.exists(self.path("bin/quillhaven-standin")))

    def test_desktop_entry(self):
        desktop = self.path("share/applications/%s.desktop" % ARGS.app_id)
        run(["desktop-file-validate", desktop])
        with open(desktop) as f:
            entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(entry["Exec"], "quillhaven")
        self.assertEqual(entry["Icon"], ARGS.app_id)
        self.assertEqual(entry["StartupNotify"], "true")
        self.assertEqual([c for c in entry["Categories"].split(";") if c], ["Network", "Email"])

    def test_metainfo(self):
        metainfo = self.path("share/metainfo/%s.metainfo.xml" % ARGS.app_id)
        run(["appstreamcli", "validate", "--no-net", metainfo])
        # The tree as a whole: the metainfo's launchable finds the desktop entry, the icon is there.
        run(["appstreamcli", "validate-tree", "--no-net", self.destdir])
        with open(metainfo) as f:
            text = f.read()
        for element in ("<description>", "<screenshots>", "<releases>", "<content_rating"):
            self.assertIn(element, text)
        self.assertIn("<id>%s</id>" % ARGS.app_id, text)


class DebianPackage(unittest.TestCase):
    def test_package_contents_and_dependencies(self):
        out = tempfile.mkdtemp(prefix="quillhaven-cpack-")
        try:
            run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(ARGS.build, "CPackConfig.cmake")])
            packages = glob.glob(os.path.join(out, "*.deb"))
            self.assertEqual(len(packages), 1, packages)
            deb = packages[0]
            self.assertEqual(run(["dpkg-deb", "-f", deb, "Package"]).strip(), "quillhaven")
            depends = [d.strip() for d in run(["dpkg-deb", "-f", deb, "Depends"]).split(",")]
            # Found by dpkg-shlibdeps from what the binary links ...
            for library in ("libgtkmm-3.0-1v5", "libsoup-3.0-0", "libsecret-1-0", "libglib2.0-0"):
                self.assertTrue(any(d.startswith(library) for d in depends), "%s missing from %s" % (library, depends))
            # ... and the tray library it loads at run time.
            self.assertIn("libayatana-appindicator3-1 | libappindicator3-1", depends)
            contents = run(["dpkg-deb", "-c", deb])
            for relative in ("./usr/bin/quillhaven", "./usr/share/applications/%s.desktop" % ARGS.app_id,
                             "./usr/share/metainfo/%s.metainfo.xml" % ARGS.app_id,
                             "./usr/share/icons/hicolor/scalable/apps/%s.svg" % ARGS.app_id):
                self.assertIn(relative + "\n", contents)
            self.assertNotIn("quillhaven-standin", contents)
        finally:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--app-id", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
