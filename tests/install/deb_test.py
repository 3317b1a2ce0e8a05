#!/usr/bin/env python3
"""Makes the Debian package from the build, inspects it as Debian's tools
do, installs it into a throwaway root and starts what it installed there.

Usage: deb_test.py CPACK BUILD_DIR
"""
import fcntl
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

CPACK, BUILD = sys.argv[1], pathlib.Path(sys.argv[2])


def run(*args, **kwargs):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, **kwargs)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="orbx-deb-")
        cls.top = pathlib.Path(cls.scratch.name)
        done = run(CPACK, "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", cls.top / "out")
        if done.returncode != 0:
            raise AssertionError(f"cpack failed:\n{done.stdout}{done.stderr}")
        debs = sorted((cls.top / "out").glob("orbanex_*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"cpack made {debs}")
        cls.deb = debs[0]
        cls.root = cls.top / "root"
        # A root of its own: dpkg's records there, nothing of the system's.
        admin = cls.root / "var/lib/dpkg"
        for folder in ("info", "updates", "triggers"):
            (admin / folder).mkdir(parents=True)
        for record in ("status", "available"):
            (admin / record).touch()
        done = run("dpkg", f"--root={cls.root}", "--force-not-root", "--force-depends", "--log=/dev/null",
                   "--install", cls.deb)
        if done.returncode != 0:
            raise AssertionError(f"dpkg --install failed:\n{done.stdout}{done.stderr}")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def field(self, name):
        return run("dpkg-deb", "--field", self.deb, name).stdout.strip()

    def test_holds_what_an_install_installs(self):
        listing = run("dpkg-deb", "--contents", self.deb).stdout
        paths = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
        expected = {
            "/usr/bin/orbanex", "/usr/bin/orbx",
            "/usr/share/applications/orbanex.desktop",
            "/usr/share/metainfo/org.example.orbanex.metainfo.xml",
            "/usr/share/mime/packages/orbanex.xml",
            "/usr/share/man/man1/orbanex.1.gz", "/usr/share/man/man1/orbx.1.gz",
            "/usr/share/doc/orbanex/copyright", "/usr/share/doc/orbanex/changelog.gz",
            "/usr/share/icons/hicolor/48x48/apps/orbanex.png",
        } | {f"/usr/share/orbanex/{name}" for name in ("skys.txt", "sounds.txt", "textures.txt", "orbx.ico", "sfx.ico")}
        if (BUILD / "bin/ZipSFX.bin").is_file():
            expected.add("/usr/share/orbanex/ZipSFX.bin")
        self.assertEqual(expected - paths, set())
        for line in listing.splitlines():
            self.assertIn(" root/root ", line)
        self.assertEqual(self.field("Package"), "orbanex")

    def test_depends_on_the_packages_of_the_libraries_it_links(self):
        depends = {item.split()[0] for item in self.field("Depends").split(", ")}
        for package in ("libqt6widgets6", "libqt6multimedia6", "libzip4", "libsdl2-image-2.0-0", "libc6"):
            self.assertIn(package, depends)
        # Every one of them is known here, so apt can install the file.
        if shutil.which("apt-get"):
            done = run("apt-get", "--simulate", "--quiet", "install", f"./{self.deb.name}", cwd=self.deb.parent)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertRegex(done.stdout, r"(?m)^Inst orbanex ")

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed (scripts/install-deps installs it)")
    def test_lintian_reports_no_errors_or_warnings(self):
        done = run("lintian", "--no-tag-display-limit", self.deb)
        faults = [line for line in done.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual(faults, [], done.stdout)

    def test_desktop_entry_metainfo_and_list_types_are_valid(self):
        share = self.root / "usr/share"
        done = run("desktop-file-validate", share / "applications/orbanex.desktop")
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        entry = (share / "applications/orbanex.desktop").read_text()
        self.assertIn("MimeType=application/x-orbanex-map-list;application/x-orbanex-include-list;\n", entry)
        exec_line = next(line for line in entry.splitlines() if line.startswith("Exec="))
        self.assertEqual(shlex.split(exec_line[5:]), ["/usr/bin/orbanex", "--workspace", "%F"])
        if shutil.which("appstreamcli"):
            done = run("appstreamcli", "validate", "--pedantic", "--no-net",
                       share / "metainfo/org.example.orbanex.metainfo.xml")
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            # Pedantic hints are issues too; only information may remain.
            issues = [line for line in done.stdout.splitlines() if re.match(r"^[EWP]: ", line)]
            self.assertEqual(issues, [], done.stdout)
        # The shared MIME database built from the package maps the two kinds.
        done = run("update-mime-database", share / "mime")
        self.assertEqual(done.returncode, 0, done.stderr)
        globs = (share / "mime/globs2").read_text()
        self.assertIn(":application/x-orbanex-map-list:*.dml", globs)
        self.assertIn(":application/x-orbanex-include-list:*.dil", globs)
        for page in ("orbanex", "orbx"):
            env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat")
            done = run("man", "--warnings", "-l", share / f"man/man1/{page}.1.gz", env=env)
            self.assertEqual((done.returncode, done.stderr), (0, ""), page)

    def test_the_installed_programs_start(self):
        home = self.top / "home"
        (home / "run").mkdir(parents=True)
        os.chmod(home / "run", 0o700)
        game = home / ".wine/drive_c/Games/Dravik"
        game.mkdir(parents=True)
        (game / "Dravik.exe").write_bytes(b"MZ")
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "WINEPREFIX"}
        env.update(HOME=str(home), XDG_RUNTIME_DIR=str(home / "run"), QT_QPA_PLATFORM="offscreen",
                   ORBX_MESSAGE_LOG=str(home / "messages.log"))
        bin_dir = self.root / "usr/bin"

        done = run(bin_dir / "orbx", "find-install", env=env)
        self.assertEqual((done.returncode, done.stdout), (0, f"{game}\n"), done.stderr)

        # The window program, from the menu, while the test holds the running
        # marker: its whole start-up runs, every box closing by itself.
        with open(home / "run/ORBX_RUNNING", "a") as marker:
            fcntl.flock(marker, fcntl.LOCK_EX | fcntl.LOCK_NB)
            done = run(bin_dir / "orbanex", "--workspace", cwd=home, env=env, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        workspace = home / ".local/share/orbanex"
        for name in ("skys.txt", "sounds.txt", "textures.txt", "orbx.ico", "sfx.ico"):
            self.assertEqual((workspace / name).read_bytes(),
                             (self.root / "usr/share/orbanex" / name).read_bytes(), name)
        self.assertFalse((workspace / "orbx.ini").exists())
        log = home / "messages.log"
        self.assertEqual(log.read_text() if log.exists() else "", "")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
