"""What a screen reader sees of the player over AT-SPI, and what it can do there.

Runs on a private session bus. It starts a virtual X display of its own, the accessibility bus
as a desktop does, switches the screen reader on as a screen reader does, starts the demo
station and the player built for it, and walks the player's tree with pyatspi, the library
screen readers are built on. Usage: test_screenreader.py PLAYER DEMO_STATION PORT
"""

import configparser
import json
import os
import signal
import subprocess
import sys
import time
import unittest
import urllib.request

from gi.repository import Gio, GLib

PLAYER, STATION, PORT = sys.argv[1], sys.argv[2], sys.argv[3]
APPLICATION = "VARNEL-RADIO Player"
SETTINGS = os.path.join(os.environ["XDG_CONFIG_HOME"], "VARNEL-RADIO", "player.conf")
NOTIFICATIONS = "OnAir und Wunschbox Benachrichtigungen erhalten (nur wenn das Programm aktiv ist)"
MINIMIZE = "Fenster minimieren anstatt es zu schließen"
PLAY_ON_START = "Beim Start abspielen"
AUTOSTART = "Mit der Anmeldung starten"
AUTOSTART_ENTRY = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "de.varnelradio.Player.desktop")
HISTORY = os.path.join(os.environ["HOME"], ".local", "share", "VARNEL-RADIO", APPLICATION, "verlauf.jsonl")


def wait_until(condition, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        # Takes in the events the player sent, as a screen reader's main loop does.
        while GLib.MainContext.default().iteration(False):
            pass
        try:
            value = condition()
        except Exception:  # the tree changes under the walk while the window builds
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def stored(key):
    settings = configparser.ConfigParser(interpolation=None)
    settings.optionxform = str
    settings.read(SETTINGS, encoding="utf-8")
    return settings.get("General", key, fallback=None)


def set_status(title, moderator, picture):
    body = json.dumps({"text": title, "aktivermod": moderator, "bildurl": picture, "wunschbox": False})
    request = urllib.request.Request(f"http://127.0.0.1:{PORT}/demo/status", data=body.encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    # An answer other than 2xx raises.
    urllib.request.urlopen(request, timeout=10).close()


def first_line(path):
    with open(path, encoding="utf-8") as file:
        return file.readline()


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class ScreenReader(unittest.TestCase):
    @classmethod
    def start(cls, arguments, **options):
        process = subprocess.Popen(arguments, **options)
        # Also when the set-up fails half-way; the last started is stopped first.
        cls.addClassCleanup(stop, process)
        return process

    @classmethod
    def setUpClass(cls):
        os.makedirs(os.path.dirname(SETTINGS), exist_ok=True)
        with open(SETTINGS, "w", encoding="utf-8") as settings:
            settings.write("[General]\nvolume=0.35\ndarkmode=true\ndiscord=false\n"
                           "isNotificationChecked=true\nminimizeWindow=false\n")

        # A display of its own: Xvfb takes the first free number itself, where xvfb-run's choice
        # can clash with another virtual display starting at the same time.
        display_file = os.path.join(os.environ["TMPDIR"], "display")
        with open(display_file, "w") as display:
            cls.start(["Xvfb", "-displayfd", str(display.fileno()), "-screen", "0", "1366x768x24", "-nolisten", "tcp",
                       "-noreset"], pass_fds=(display.fileno(),))
        os.environ["DISPLAY"] = ":" + wait_until(lambda: first_line(display_file).strip(), "the virtual display")

        # The accessibility bus, as a desktop session starts it, with the screen reader on.
        # Its settings are the desktop's; the test's bus has no settings service to ask.
        cls.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                  env=dict(os.environ, GSETTINGS_BACKEND="memory"))
        session = Gio.bus_get_sync(Gio.BusType.SESSION)
        wait_until(lambda: session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                             "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                                             Gio.DBusCallFlags.NONE, -1, None).unpack()[0],
                   "the accessibility bus")
        session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                          GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True))),
                          None, Gio.DBusCallFlags.NONE, -1, None)

        station_log = os.path.join(os.environ["TMPDIR"], "demo-station.log")
        with open(station_log, "w") as log:
            station = cls.start([STATION, "--port", PORT, "--control"], stdout=log, stderr=subprocess.STDOUT)
        wait_until(lambda: station.poll() is not None or first_line(station_log), "the demo station")
        assert first_line(station_log).startswith("listening"), first_line(station_log)
        set_status("Erster Titel", "Autostream", "autostream.png")

        # What an earlier run left in the test's home.
        for left in (HISTORY, AUTOSTART_ENTRY):
            if os.path.exists(left):
                os.remove(left)
        cls.start([PLAYER])
        # Connects to the accessibility bus as it loads, so only once that is up.
        global pyatspi
        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)

        def registered():
            # Asks the registry each time: an application that came in before this client began
            # listening would never show in the desktop's cached children.
            desktop.clearCache()
            return next((app for app in desktop if app is not None and app.name == APPLICATION), None)

        cls.application = wait_until(registered, "the player on the accessibility bus")
        # The station's first answer and the moderator's picture have arrived.
        wait_until(lambda: cls.find("image", "Autostream"), "the moderator's picture")

    @classmethod
    def nodes(cls):
        found = []

        def walk(node):
            found.append(node)
            for child in node:
                if child is not None:
                    walk(child)

        walk(cls.application)
        return found

    @classmethod
    def find(cls, role, name):
        matches = [node for node in cls.nodes() if node.getRoleName() == role and node.name == name]
        return matches[0] if len(matches) == 1 else None

    def node(self, role, name):
        node = self.find(role, name)
        self.assertIsNotNone(node, f"exactly one {role} named {name!r}")
        return node

    @staticmethod
    def has(node, state):
        return node.getState().contains(state)

    @staticmethod
    def do(node, action):
        actions = node.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        assert action in names, names
        actions.doAction(names.index(action))

    def test_1_every_control_has_its_role_name_and_state(self):
        checked = {"Automatisch mit Discord verbinden": False, NOTIFICATIONS: True, MINIMIZE: False,
                   PLAY_ON_START: False, AUTOSTART: False, "Dunkles Design": True}
        for name, on in checked.items():
            with self.subTest(check_box=name):
                box = self.node("check box", name)
                self.assertEqual(self.has(box, pyatspi.STATE_CHECKED), on)
                self.assertTrue(self.has(box, pyatspi.STATE_FOCUSABLE))
                self.assertIn("Toggle", [box.queryAction().getName(i) for i in range(box.queryAction().nActions)])
        for role, name in [("frame", "VARNEL-RADIO Player"), ("image", "Autostream"), ("label", "Erster Titel"),
                           ("label", "Autostream"), ("label", "Wunschbox"), ("push button", "Abspielen"),
                           ("push button", "Neu mit Discord verbinden"), ("push button", "Ab zur Website"),
                           ("text", "Name")]:
            with self.subTest(role=role, name=name):
                self.node(role, name)
        volume = self.node("slider", "Lautstärke").queryValue()
        self.assertEqual((volume.currentValue, volume.minimumValue, volume.maximumValue), (35.0, 0.0, 100.0))
        # Every control the keyboard reaches is a control with a name, not an unnamed part.
        for node in self.nodes():
            if self.has(node, pyatspi.STATE_FOCUSABLE) and node.childCount == 0:
                with self.subTest(role=node.getRoleName(), name=node.name):
                    self.assertNotIn(node.getRoleName(), ("filler", "panel", "unknown"))
                    self.assertTrue(node.name)

    def test_2_actions_and_values_change_the_settings_and_are_announced(self):
        # What a screen reader is told, as (event, source, detail): what it announces.
        heard = []

        def listen(event):
            heard.append((event.type, event.source, event.detail1))

        def told(event_type, source, detail=None):
            return any(kind == event_type and origin == source and detail in (None, value)
                       for kind, origin, value in heard)

        events = ["object:state-changed:checked", "object:property-change:accessible-value",
                  "object:property-change:accessible-name"]
        pyatspi.Registry.registerEventListener(listen, *events)
        self.addCleanup(pyatspi.Registry.deregisterEventListener, listen, *events)

        theme = self.node("check box", "Dunkles Design")
        self.do(theme, "Toggle")
        wait_until(lambda: not self.has(theme, pyatspi.STATE_CHECKED), "the theme switch to turn off")
        wait_until(lambda: stored("darkmode") == "false", "the light theme to be stored")
        wait_until(lambda: told("object:state-changed:checked", theme, 0), "the switch's change to be announced")

        minimize = self.node("check box", MINIMIZE)
        self.do(minimize, "Toggle")
        wait_until(lambda: self.has(minimize, pyatspi.STATE_CHECKED), "the option to be ticked")
        wait_until(lambda: stored("minimizeWindow") == "true", "the option to be stored")
        wait_until(lambda: told("object:state-changed:checked", minimize, 1), "the option's change to be announced")

        slider = self.node("slider", "Lautstärke")
        slider.queryValue().currentValue = 60.0
        wait_until(lambda: slider.queryValue().currentValue == 60.0, "the slider to move")
        wait_until(lambda: stored("volume") == "0.6", "the volume to be stored")
        wait_until(lambda: told("object:property-change:accessible-value", slider), "the new volume to be announced")

        # A new moderator renames the picture and the texts, and the reader is told so.
        renamed = {self.node("image", "Autostream"): "Lena", self.node("label", "Erster Titel"): "Zweiter Titel",
                   self.node("label", "Autostream"): "Lena"}
        set_status("Zweiter Titel", "Lena", "lena.png")
        for node, name in renamed.items():
            wait_until(lambda: node.name == name and told("object:property-change:accessible-name", node),
                       f"the {node.getRoleName()} renamed to {name} to be announced")
        wait_until(lambda: self.find("image", "Lena"), "the new moderator's picture")

    def test_3_the_history_and_the_autostart_option(self):
        # The button beside the title opens "Zuletzt gespielt": a list whose rows read as time,
        # title and moderator, newest first, the title the reader has just heard of on top.
        self.do(self.node("push button", "Zuletzt gespielt"), "Press")
        window = wait_until(lambda: self.find("frame", "Zuletzt gespielt"), "the history window")
        titles = wait_until(lambda: self.find("list", "Zuletzt gespielte Titel"), "the list of titles")
        rows = wait_until(lambda: [titles.getChildAtIndex(i) for i in range(titles.childCount)], "rows")
        self.assertEqual(len(rows), 2)
        self.assertRegex(rows[0].name, r"^\d\d:\d\d, Zweiter Titel, Lena$")
        self.assertRegex(rows[1].name, r"^\d\d:\d\d, Erster Titel, Autostream$")
        self.assertTrue(self.has(window, pyatspi.STATE_ACTIVE))

        # Ticking the option writes the desktop's autostart entry; unticking removes it.
        autostart = self.node("check box", AUTOSTART)
        self.do(autostart, "Toggle")
        wait_until(lambda: self.has(autostart, pyatspi.STATE_CHECKED), "the option to be ticked")
        wait_until(lambda: os.path.exists(AUTOSTART_ENTRY), "the autostart entry to be written")
        self.assertEqual(first_line(AUTOSTART_ENTRY).strip(), "[Desktop Entry]")
        self.do(autostart, "Toggle")
        wait_until(lambda: not os.path.exists(AUTOSTART_ENTRY), "the autostart entry to be removed")
        self.assertFalse(self.has(autostart, pyatspi.STATE_CHECKED))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
