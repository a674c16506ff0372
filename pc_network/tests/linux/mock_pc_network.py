#!/usr/bin/python3
"""Puts a mock NetworkManager and a mock firewalld on the bus that DBUS_SYSTEM_BUS_ADDRESS
names (a private one), as one scenario describes them, prints "ready" and stays until its
standard input closes or it is stopped. Run it with Debian's /usr/bin/python3, which has
python3-dbusmock:

    mock_pc_network.py '{"networkManager": {"devices": [...]}, "firewalld": {...}}'

networkManager (left out: no NetworkManager on the bus):
    devices: [{"interface": "wlan0", "type": "wifi" | "ethernet", "state": 100,
               "accessPoint": {"ssid": "Home", "frequency": 2437, "wpaFlags": 0,
                               "rsnFlags": 392}}]
    A WiFi device may also have:
      heard: [{"name": "Two", "ssid": "Home", "frequency": 2437, "strength": 40}]
             further access points it hears (Strength 0-100);
      connection: {"name": "Home"} a saved connection (Settings/0, ...) for its access point's
             SSID, active on it. ActivateConnection then records its arguments (ZelActivations on org.zel.Test
             interface gives them as "connection device specific-object") and moves the
             device's ActiveAccessPoint to the specific object, or back to its first access
             point for "/"; "activationRefused": "text" makes it fail with that text.
             The joins of an open network answer as wifi_scan_desktop/tests/nm_join_template.py
             says; "lacksAddAndActivate2": true makes it a NetworkManager before 1.16.
    activeConnections: [{"id": "Office", "type": "vpn", "state": 2}]
    hangs: true makes GetAllDevices answer only after HANG_SECONDS.
firewalld (left out: no firewalld on the bus):
    defaultZone: "public"
    interfaceZones: {"wlan0": "home"}
    zones: {"home": {"target": "default", "ports": [["18266", "udp"]], "services": ["x"],
                     "protocols": [], "rules": [], "refused": false}}
    services: {"x": {"ports": [["18266", "udp"]], "protocols": []}}
    slowSeconds: 0.3 makes every firewalld method answer only after that long.
"""

import json
import os
import signal
import stat
import subprocess
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

import dbusmock
from dbusmock.templates import networkmanager as nm

FIREWALLD_NAME = 'org.fedoraproject.FirewallD1'
FIREWALLD_PATH = '/org/fedoraproject/FirewallD1'
FIREWALLD_ZONE_IFACE = FIREWALLD_NAME + '.zone'
ACTIVE_CONNECTION_PATH = '/org/freedesktop/NetworkManager/ActiveConnection/'
HANG_SECONDS = 3
JOIN_TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..',
                             'wifi_scan_desktop', 'tests', 'nm_join_template.py')


def mock_interface(bus, name, path):
    return dbus.Interface(bus.get_object(name, path), dbusmock.MOCK_IFACE)


def set_up_network_manager(bus, scenario):
    main = mock_interface(bus, nm.BUS_NAME, nm.MAIN_OBJ)
    manager = mock_interface(bus, nm.BUS_NAME, nm.MANAGER_OBJ)
    # The template knows GetDevices only.
    delay = f'import time; time.sleep({HANG_SECONDS})\n' if scenario.get('hangs') else ''
    manager.AddMethod(nm.MANAGER_IFACE, 'GetAllDevices', '', 'ao',
                      delay + f'ret = self.Get("{nm.MANAGER_IFACE}", "Devices")')
    for number, device in enumerate(scenario.get('devices', [])):
        name = f'Device{number}'
        if device['type'] == 'ethernet':
            main.AddEthernetDevice(name, device['interface'], device.get('state', 100))
            continue
        path = main.AddWiFiDevice(name, device['interface'], device.get('state', 100))
        ap = device.get('accessPoint')
        ap_name = f'AccessPoint{number}'
        # The template sets no ActiveAccessPoint; it is added before the access point exists,
        # as the mock cannot announce a changed object path.
        mock_interface(bus, nm.BUS_NAME, path).AddProperty(
            nm.WIRELESS_DEVICE_IFACE, 'ActiveAccessPoint',
            dbus.ObjectPath('/org/freedesktop/NetworkManager/AccessPoint/' + ap_name
                            if ap else '/'))
        if ap:
            ap_path = main.AddAccessPoint(path, ap_name, '', '02:00:00:00:00:01',
                                          nm.InfrastructureMode.NM_802_11_MODE_INFRA,
                                          ap['frequency'], 54000, 70, 0)
            # AddAccessPoint takes one value for both flag sets, and UTF-8 names only.
            mock_interface(bus, nm.BUS_NAME, ap_path).UpdateProperties(nm.ACCESS_POINT_IFACE, {
                'Ssid': dbus.ByteArray(bytes.fromhex(ap['ssidHex']) if 'ssidHex' in ap
                                       else ap['ssid'].encode('utf-8')),
                'WpaFlags': dbus.UInt32(ap.get('wpaFlags', 0)),
                'RsnFlags': dbus.UInt32(ap.get('rsnFlags', 0)),
            })
        for extra_number, extra in enumerate(device.get('heard', [])):
            extra_path = main.AddAccessPoint(path, extra['name'], '',
                                             f'02:00:00:00:{number:02x}:{extra_number + 2:02x}',
                                             nm.InfrastructureMode.NM_802_11_MODE_INFRA,
                                             extra['frequency'], 54000,
                                             extra.get('strength', 50), 0)
            mock_interface(bus, nm.BUS_NAME, extra_path).UpdateProperties(
                nm.ACCESS_POINT_IFACE, {'Ssid': dbus.ByteArray(extra['ssid'].encode('utf-8'))})
        connection = device.get('connection')
        if connection and ap:
            settings = dbus.Interface(bus.get_object(nm.BUS_NAME, nm.SETTINGS_OBJ),
                                      nm.SETTINGS_IFACE)
            connection_path = settings.AddConnection({
                'connection': {'id': connection['name'], 'type': '802-11-wireless'},
                '802-11-wireless': {'ssid': dbus.ByteArray(ap['ssid'].encode('utf-8'))},
            })
            main.AddActiveConnection([path], connection_path, ap_path, f'Wifi{number}',
                                     dbus.UInt32(2))
            set_up_activation(bus, scenario, ap_path)

    paths = []
    for number, connection in enumerate(scenario.get('activeConnections', [])):
        path = f'{ACTIVE_CONNECTION_PATH}{number}'
        main.AddObject(path, nm.ACTIVE_CONNECTION_IFACE, {
            'Id': connection['id'],
            'Type': connection['type'],
            'Vpn': connection['type'] == 'vpn',
            'State': dbus.UInt32(connection.get('state', 2)),
            'Devices': dbus.Array([], signature='o'),
        }, [])
        paths.append(dbus.ObjectPath(path))
    main.AddTemplate(os.path.normpath(JOIN_TEMPLATE), {
        'lacksAddAndActivate2': scenario.get('lacksAddAndActivate2', False),
        'activationRefused': scenario.get('activationRefused', '')})
    # After the WiFi connections that the devices brought.
    properties = dbus.Interface(bus.get_object(nm.BUS_NAME, nm.MANAGER_OBJ),
                                'org.freedesktop.DBus.Properties')
    existing = list(properties.Get(nm.MANAGER_IFACE, 'ActiveConnections'))
    manager.UpdateProperties(nm.MANAGER_IFACE, {
        'ActiveConnections': dbus.Array(existing + paths, signature='o')})


# ActivateConnection as NetworkManager answers it for an existing connection: the same active
# connection, now on the access point asked for (NetworkManager's own pick for "/").
ACTIVATE = '''
import dbusmock
if not hasattr(self, "zel_activations"):
    self.zel_activations = []
self.zel_activations.append(" ".join(str(arg) for arg in args))
if %(refused)r:
    raise dbus.exceptions.DBusException(%(refused)r,
                                        name="org.freedesktop.NetworkManager.PermissionDenied")
device = dbusmock.get_object(args[1])
target = args[2] if str(args[2]) != "/" else %(home)r
device.Set("org.freedesktop.NetworkManager.Device.Wireless", "ActiveAccessPoint",
           dbus.ObjectPath(target))
ret = device.Get("org.freedesktop.NetworkManager.Device", "ActiveConnection")
'''


def set_up_activation(bus, scenario, home_access_point):
    manager = mock_interface(bus, nm.BUS_NAME, nm.MANAGER_OBJ)
    manager.AddMethod(nm.MANAGER_IFACE, 'ActivateConnection', 'ooo', 'o', ACTIVATE % {
        'refused': scenario.get('activationRefused', ''), 'home': home_access_point})
    manager.AddMethod('org.zel.Test', 'ZelActivations', '', 'as',
                      'ret = getattr(self, "zel_activations", [])')


# The methods' code runs inside the mock process, with the scenario's data written in.
ZONE_SETTINGS = '''
zones = %r
if args[0] not in zones:
    raise dbus.exceptions.DBusException("INVALID_ZONE: " + args[0],
                                        name="org.fedoraproject.FirewallD1.Exception")
zone = zones[args[0]]
if zone.get("refused"):
    raise dbus.exceptions.DBusException("Not authorized",
                                        name="org.freedesktop.DBus.Error.AccessDenied")
ports = dbus.Array([], signature="(ss)", variant_level=1)
for port in zone.get("ports", []):
    ports.append(dbus.Struct((port[0], port[1]), signature="ss"))
ret = {
    "target": dbus.String(zone.get("target", "default"), variant_level=1),
    "services": dbus.Array(zone.get("services", []), signature="s", variant_level=1),
    "ports": ports,
    "protocols": dbus.Array(zone.get("protocols", []), signature="s", variant_level=1),
    "rules_str": dbus.Array(zone.get("rules", []), signature="s", variant_level=1),
}
'''

SERVICE_SETTINGS = '''
services = %r
if args[0] not in services:
    raise dbus.exceptions.DBusException("INVALID_SERVICE: " + args[0],
                                        name="org.fedoraproject.FirewallD1.Exception")
ports = dbus.Array([], signature="(ss)", variant_level=1)
for port in services[args[0]].get("ports", []):
    ports.append(dbus.Struct((port[0], port[1]), signature="ss"))
ret = {
    "ports": ports,
    "protocols": dbus.Array(services[args[0]].get("protocols", []), signature="s",
                            variant_level=1),
}
'''


def set_up_firewalld(bus, scenario):
    firewall = mock_interface(bus, FIREWALLD_NAME, FIREWALLD_PATH)
    slow = scenario.get('slowSeconds')
    delay = f'import time; time.sleep({float(slow)!r})\n' if slow else ''
    firewall.AddMethod(FIREWALLD_NAME, 'getDefaultZone', '', 's',
                       delay + f'ret = {scenario.get("defaultZone", "public")!r}')
    firewall.AddMethod(FIREWALLD_NAME, 'getServiceSettings2', 's', 'a{sv}',
                       delay + SERVICE_SETTINGS % (scenario.get('services', {}),))
    firewall.AddMethod(FIREWALLD_ZONE_IFACE, 'getZoneOfInterface', 's', 's',
                       delay + f'ret = {scenario.get("interfaceZones", {})!r}.get(args[0], "")')
    firewall.AddMethod(FIREWALLD_ZONE_IFACE, 'getZoneSettings2', 's', 'a{sv}',
                       delay + ZONE_SETTINGS % (scenario.get('zones', {}),))


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: mock_pc_network.py SCENARIO_JSON')
    if not os.environ.get('DBUS_SYSTEM_BUS_ADDRESS'):
        sys.exit('DBUS_SYSTEM_BUS_ADDRESS must name a private bus')
    scenario = json.loads(sys.argv[1])

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    servers = []
    try:
        bus = dbusmock.DBusTestCase.get_dbus(system_bus=True)
        if 'networkManager' in scenario:
            server, _ = dbusmock.DBusTestCase.spawn_server_template(
                'networkmanager', {}, stdout=subprocess.DEVNULL, system_bus=True)
            servers.append(server)
            set_up_network_manager(bus, scenario['networkManager'])
        if 'firewalld' in scenario:
            servers.append(dbusmock.DBusTestCase.spawn_server(
                FIREWALLD_NAME, FIREWALLD_PATH, FIREWALLD_NAME, system_bus=True,
                stdout=subprocess.DEVNULL))
            set_up_firewalld(bus, scenario['firewalld'])

        loop = GLib.MainLoop()
        for number in (signal.SIGINT, signal.SIGTERM):
            GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number, loop.quit)
        if stat.S_ISFIFO(os.fstat(sys.stdin.fileno()).st_mode):
            GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR,
                              lambda fd, _condition: bool(os.read(fd, 4096)) or loop.quit())
        print('ready', flush=True)
        loop.run()
    finally:
        for server in servers:
            server.terminate()
            try:
                server.wait(timeout=5)
            except subprocess.TimeoutExpired:
                server.kill()


if __name__ == '__main__':
    main()
