#!/usr/bin/env python3
"""Installs the build into a scratch prefix and uses it as a desktop would:
the files in their places, the desktop entry valid, the manual page
rendered, and the program started from the menu in a fresh home folder.

Usage: install_test.py CMAKE BUILD_DIR
"""
import fcntl
import os
import pathlib
import shlex
import subprocess
import sys
import tempfile
import time
import unittest

CMAKE, BUILD = sys.argv[1], pathlib.Path(sys.argv[2])
SHIPPED = ["skys.txt", "sounds.txt", "textures.txt", "orbx.ico", "sfx.ico"]


def run(*args, **kwargs):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, **kwargs)


def holds_a_lock(pid):
    """Whether the process holds a file lock (the running marker is its only one)."""
    with open("/proc/locks") as locks:
        return any(line.split()[1] == "FLOCK" and line.split()[4] == str(pid) for line in locks)


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="orbx-install-")
        cls.root = pathlib.Path(cls.scratch.name)
        cls.prefix = cls.root / "prefix"
        done = run(CMAKE, "--install", BUILD, "--prefix", cls.prefix)
        if done.returncode != 0:
            raise AssertionError(f"cmake --install failed:\n{done.stdout}{done.stderr}")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def fresh_home(self, name):
        home = self.root / name
        (home / "run").mkdir(parents=True)
        os.chmod(home / "run", 0o700)
        log = home / "messages.log"
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(HOME=str(home), XDG_RUNTIME_DIR=str(home / "run"), QT_QPA_PLATFORM="offscreen",
                   ORBX_MESSAGE_LOG=str(log))
        return home, env, log

    def menu_command(self, files=()):
        """The desktop entry's command, with the files a file manager opens
        with it in the place of its field code."""
        entry = (self.prefix / "share/applications/orbanex.desktop").read_text()
        exec_line = next(line for line in entry.splitlines() if line.startswith("Exec="))
        command = []
        for word in shlex.split(exec_line[len("Exec="):]):
            command += [str(f) for f in files] if word == "%F" else [word]
        return command

    def start_as_second_instance(self, command, home, env):
        """Runs the program while the test holds the running marker: it runs
        its whole start-up, every box closing by itself, then ends."""
        with open(home / "run" / "ORBX_RUNNING", "a") as marker:
            fcntl.flock(marker, fcntl.LOCK_EX | fcntl.LOCK_NB)
            done = run(*command, cwd=home, env=env, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_files_are_in_their_places(self):
        expected = ["bin/orbanex", "bin/orbx", "share/applications/orbanex.desktop", "share/man/man1/orbx.1.gz",
                    "share/man/man1/orbanex.1.gz", "share/mime/packages/orbanex.xml",
                    "share/metainfo/org.example.orbanex.metainfo.xml"]
        expected += [f"share/orbanex/{name}" for name in SHIPPED]
        if (BUILD / "bin/ZipSFX.bin").is_file():
            expected.append("share/orbanex/ZipSFX.bin")
        for size in (16, 32, 48, 256):
            expected.append(f"share/icons/hicolor/{size}x{size}/apps/orbanex.png")
        for path in expected:
            self.assertTrue((self.prefix / path).is_file(), path)
        self.assertTrue(os.access(self.prefix / "bin/orbx", os.X_OK))
        png = (self.prefix / "share/icons/hicolor/48x48/apps/orbanex.png").read_bytes()
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(int.from_bytes(png[16:20], "big"), 48)

    def test_desktop_entry_is_valid_and_starts_the_per_user_workspace(self):
        done = run("desktop-file-validate", self.prefix / "share/applications/orbanex.desktop")
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        self.assertEqual(self.menu_command(["a.dml"]), [str(self.prefix / "bin/orbanex"), "--workspace", "a.dml"])

    def test_manual_page_renders(self):
        env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat")
        done = run("man", "--warnings", "-l", self.prefix / "share/man/man1/orbx.1.gz", env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        for text in ("orbx verify ARCHIVE", "orbx pack", "orbx scan", "Exit status"):
            self.assertIn(text, done.stdout)

    def test_started_from_the_menu_in_a_fresh_home(self):
        home, env, log = self.fresh_home("menu")
        self.start_as_second_instance(self.menu_command(), home, env)
        workspace = home / ".local/share/orbanex"
        for name in SHIPPED:
            self.assertEqual((workspace / name).read_bytes(), (self.prefix / "share/orbanex" / name).read_bytes(), name)
        self.assertEqual(log.read_text() if log.exists() else "", "")

        # A real first start stays up, waiting for its directories to be set.
        process = subprocess.Popen(self.menu_command(), cwd=home, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 60
            held = False
            while time.monotonic() < deadline and process.poll() is None and not held:
                time.sleep(0.2)
                held = holds_a_lock(process.pid)
            self.assertTrue(held, "the program did not start")
            self.assertIsNone(process.poll())
        finally:
            process.kill()
            process.wait()

    def test_without_the_option_the_home_folder_lacks_the_files(self):
        # The same start without --workspace: the one box, holding the three
        # warnings, that the option saves a menu user from, seen through the
        # same log.
        home, env, log = self.fresh_home("bare")
        self.start_as_second_instance([self.prefix / "bin/orbanex"], home, env)
        lines = log.read_text().splitlines()
        self.assertTrue(lines and lines[0].startswith("warning: Stock lists are missing from the working folder"),
                        lines)
        for name in ("skys.txt", "sounds.txt", "textures.txt"):
            self.assertIn(f"File {name} access error", lines)
        self.assertFalse((home / ".local/share/orbanex").exists())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
