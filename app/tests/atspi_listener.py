#!/usr/bin/python3
# An accessibility client on the session's AT-SPI bus, as any process of the desktop session can
# be one without asking: it listens to every event that applications send, and reads what a
# screen reader reads. Driven by the test through standard input, one command a line; it
# answers on standard output, one JSON object a line:
#   {"ready": true}                         once it listens
#   {"event": {...}}                         every signal on the bus, with what the bridge then
#                                            says of its source (its name and text); with
#                                            --quiet it hears none and only answers
#   sync            -> {"synced": true}     after every event sent before it has been printed
#   tree            -> {"tree": [nodes]}    every node of every application: role (its name and
#                                            its AT-SPI number), name, description, text, actions
#   press NAME      -> {"pressed": NAME}    the first node of that name does its "Press" (or
#                                           its first action)
#                      {"missing": NAME}
#   where NAME      -> {"where": NAME, "x": X, "y": Y, "width": W, "height": H, "node": {...}}
#                      {"missing": NAME}    the first node of that name that shows on the
#                                           screen: its place in screen pixels (for a click)
#                                           and what a screen reader reads of it
import json
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

ACCESSIBLE = "org.a11y.atspi.Accessible"
TEXT = "org.a11y.atspi.Text"
ACTION = "org.a11y.atspi.Action"
PROPERTIES = "org.freedesktop.DBus.Properties"
COMPONENT = "org.a11y.atspi.Component"
SHOWING = 1 << 25  # ATSPI_STATE_SHOWING, in the first word of GetState
SCREEN = 0  # ATSPI_COORD_TYPE_SCREEN


def say(message):
    sys.stdout.write(json.dumps(message, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def plain(value):
    """A D-Bus value as JSON: every string in it kept as it came."""
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature, str)):
        return str(value)
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, float)):
        return value
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(item) for item in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(key): plain(item) for key, item in value.items()}
    return repr(value)


class Client:
    def __init__(self):
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        session = dbus.SessionBus()
        address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
            dbus_interface="org.a11y.Bus")
        self.bus = dbus.bus.BusConnection(address)
        if "--quiet" in sys.argv[1:]:
            return
        self.bus.add_signal_receiver(
            self.on_signal, sender_keyword="sender", path_keyword="path",
            interface_keyword="interface", member_keyword="member")
        registry = self.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry")
        for kind in ("object:", "window:", "focus:"):
            registry.RegisterEvent(kind, dbus.Array([], signature="s"), "",
                                   dbus_interface="org.a11y.atspi.Registry")

    def call(self, sender, path, interface, method, *args):
        proxy = self.bus.get_object(sender, path, introspect=False)
        return proxy.get_dbus_method(method, interface)(*args, timeout=5)

    def describe(self, sender, path):
        """What a screen reader reads of one object."""
        node = {"sender": str(sender), "path": str(path)}
        try:
            node["role"] = str(self.call(sender, path, ACCESSIBLE, "GetRoleName"))
            node["roleId"] = int(self.call(sender, path, ACCESSIBLE, "GetRole"))
            node["name"] = str(self.call(sender, path, PROPERTIES, "Get", ACCESSIBLE, "Name"))
            node["description"] = str(
                self.call(sender, path, PROPERTIES, "Get", ACCESSIBLE, "Description"))
            interfaces = [str(i) for i in self.call(sender, path, ACCESSIBLE, "GetInterfaces")]
            if TEXT in interfaces:
                node["text"] = str(self.call(sender, path, TEXT, "GetText", 0, -1))
            if ACTION in interfaces:
                node["actions"] = [str(action[0]) for action in
                                   self.call(sender, path, ACTION, "GetActions")]
        except dbus.DBusException as error:
            node["error"] = error.get_dbus_name()
        return node

    def on_signal(self, *args, sender=None, path=None, interface=None, member=None):
        if sender == self.bus.get_unique_name() or not interface.startswith("org.a11y.atspi.Event"):
            return
        event = {"interface": interface, "member": member, "path": path,
                 "args": plain(list(args))}
        # What the bridge itself says of the source right after the event: a listener asks.
        if path and path.startswith("/org/a11y/atspi/accessible/") and path != \
                "/org/a11y/atspi/accessible/root":
            event["source"] = self.describe(sender, path)
        say({"event": event})

    def applications(self):
        root = self.bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        return [(str(name), str(path)) for name, path in
                root.GetChildren(dbus_interface=ACCESSIBLE)]

    def walk(self):
        nodes = []
        for sender, path in self.applications():
            pending = [(sender, path)]
            while pending:
                sender, path = pending.pop(0)
                node = self.describe(sender, path)
                nodes.append(node)
                try:
                    children = self.call(sender, path, ACCESSIBLE, "GetChildren")
                except dbus.DBusException:
                    continue
                pending.extend((str(name), str(child)) for name, child in children
                               if str(child) != "/org/a11y/atspi/null")
        return nodes

    def sync(self):
        # Replies come after the signals sent before them; the signals that arrived during the
        # calls are then handed out before the answer.
        for sender, path in self.applications():
            self.call(sender, path, ACCESSIBLE, "GetChildCount")
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        say({"synced": True})

    def press(self, name):
        for node in self.walk():
            if node.get("name") == name and node.get("actions"):
                # Its "Press" where it has one, as a screen reader activates a control.
                actions = node["actions"]
                index = actions.index("Press") if "Press" in actions else 0
                done = self.call(node["sender"], node["path"], ACTION, "DoAction", index)
                say({"pressed": name, "done": bool(done), "node": node})
                return
        say({"missing": name})

    def where(self, name):
        for node in self.walk():
            if node.get("name") != name:
                continue
            sender, path = node["sender"], node["path"]
            if not self.call(sender, path, ACCESSIBLE, "GetState")[0] & SHOWING:
                continue
            x, y, width, height = self.call(sender, path, COMPONENT, "GetExtents",
                                            dbus.UInt32(SCREEN))
            if width > 0 and height > 0:
                say({"where": name, "x": int(x), "y": int(y), "width": int(width),
                     "height": int(height), "node": node})
                return
        say({"missing": name})

    def command(self, source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.rstrip("\n").split(" ", 1)
        try:
            if words[0] == "sync":
                self.sync()
            elif words[0] == "tree":
                say({"tree": self.walk()})
            elif words[0] == "press":
                self.press(words[1])
            elif words[0] == "where":
                self.where(words[1])
        except dbus.DBusException as error:
            say({"failed": error.get_dbus_name()})
        return True


client = Client()
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, client.command)
say({"ready": True})
loop.run()
