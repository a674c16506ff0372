#!/usr/bin/python3
"""Puts a mock NetworkManager with wireless networks on the bus that DBUS_SYSTEM_BUS_ADDRESS
names (a private one: see run_with_private_bus.sh) and prints "ready". It stays until it is
stopped, or until its standard input closes when that is a pipe; or, with --then, it runs the
command given there in place of printing "ready", and ends with it (with its exit status):

    run_with_private_bus.sh /usr/bin/python3 mock_networkmanager.py data/nm_networks.json \
        --then wifi-enroll scan

The scenario file lists devices with their access points, the saved connections, and how a
requested scan behaves. A device's "activeConnection" (a saved connection's id) makes that
connection active on its "active" access point; ActivateConnection then moves it. An access point
with "listed": false is there (the device may be on it) but left out of the scan's results. A WiFi connection may give "security" (its key-mgmt, e.g. "wpa-psk"),
"timestamp" (when it was last used) and "secrets", which its GetSecrets answers as NetworkManager
does: {"psk": "..."} (the secrets it keeps), "agent" (kept by an agent and none answering: an
empty answer), "denied" (the PermissionDenied error) or "hang" (answers only after HANG_SECONDS).
The joins of an open network (AddAndActivateConnection2 and the rest) answer as
nm_join_template.py says; "lacksAddAndActivate2": true makes it a NetworkManager before 1.16.
How a scan behaves: "finishes" (the access points in "foundByScan" appear, then LastScan
changes), "refused" (RequestScan answers with NetworkManager's NotAllowed error) or "silent"
(RequestScan is accepted and nothing ever happens); a second argument or --scan sets that for
every device. It needs python3-dbusmock, so run it with Debian's /usr/bin/python3.
"""

import argparse
import json
import os
import signal
import stat
import subprocess
import sys
import uuid

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

import dbusmock
from dbusmock.templates import networkmanager as nm

SCAN_DELAY_MS = 100
HANG_SECONDS = 6
SCAN_BEHAVIOURS = ('finishes', 'refused', 'silent')
ACCESS_POINT_PATH = '/org/freedesktop/NetworkManager/AccessPoint/'
JOIN_TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'nm_join_template.py')


class MockNetworkManager:
    def __init__(self, bus, scenario):
        self.bus = bus
        self.scenario = scenario
        self.main = self.mock(nm.MAIN_OBJ)
        self.next_last_scan = 1000

    def mock(self, path):
        return dbus.Interface(self.bus.get_object(nm.BUS_NAME, path), dbusmock.MOCK_IFACE)

    def set_up(self):
        # The template knows neither GetAllDevices nor LastScan; the scanner uses both.
        self.mock(nm.MANAGER_OBJ).AddMethod(
            nm.MANAGER_IFACE, 'GetAllDevices', '', 'ao',
            f'ret = self.Get("{nm.MANAGER_IFACE}", "Devices")')
        if self.scenario.get('ethernet'):
            self.main.AddEthernetDevice('eth0', 'eth0', nm.DeviceState.ACTIVATED)
        for device in self.scenario.get('devices', []):
            self.add_device(device)
        settings = dbus.Interface(self.bus.get_object(nm.BUS_NAME, nm.SETTINGS_OBJ),
                                  nm.SETTINGS_IFACE)
        saved = {}
        for connection in self.scenario.get('connections', []):
            path = settings.AddConnection(self.connection_settings(connection))
            saved[connection['id']] = path
            if 'secrets' in connection:
                self.mock(path).AddMethod(nm.CSETTINGS_IFACE, 'GetSecrets', 's', 'a{sa{sv}}',
                                          secrets_code(connection['secrets']))
        for device in self.scenario.get('devices', []):
            if device.get('activeConnection') and device.get('active'):
                self.activate(device, saved[device['activeConnection']])
        self.main.AddTemplate(JOIN_TEMPLATE, {
            'lacksAddAndActivate2': self.scenario.get('lacksAddAndActivate2', False)})

    def activate(self, device, connection_path):
        """The device runs that saved connection on its "active" access point; ActivateConnection
        then moves it to the access point asked for ("/": back to that one)."""
        device_path = '/org/freedesktop/NetworkManager/Devices/' + device['name']
        home = ACCESS_POINT_PATH + device['active']
        self.main.AddActiveConnection([device_path], connection_path, home,
                                      'Active' + device['name'], dbus.UInt32(2))
        self.mock(nm.MANAGER_OBJ).AddMethod(nm.MANAGER_IFACE, 'ActivateConnection', 'ooo', 'o', f'''
import dbusmock
device = dbusmock.get_object(args[1])
target = args[2] if str(args[2]) != "/" else {home!r}
device.Set("org.freedesktop.NetworkManager.Device.Wireless", "ActiveAccessPoint",
           dbus.ObjectPath(target))
ret = device.Get("org.freedesktop.NetworkManager.Device", "ActiveConnection")
''')

    def add_device(self, device):
        name = device['name']
        path = self.main.AddWiFiDevice(name, name, nm.DeviceState.ACTIVATED)
        device_mock = self.mock(path)
        device_mock.AddProperty(nm.WIRELESS_DEVICE_IFACE, 'LastScan',
                                dbus.Int64(self.take_last_scan()))
        # Set before the access point exists: the mock cannot send a change of an object path.
        active = device.get('active')
        device_mock.AddProperty(nm.WIRELESS_DEVICE_IFACE, 'ActiveAccessPoint', dbus.ObjectPath(
            ACCESS_POINT_PATH + active if active else '/'))
        unlisted = []
        for ap in device.get('accessPoints', []):
            ap_path = self.add_access_point(path, ap)
            if not ap.get('listed', True):
                unlisted.append(str(ap_path))
        if unlisted:
            self.delist(path, unlisted)

        scan = device.get('scan', 'finishes')
        if scan == 'refused':
            device_mock.AddMethod(
                nm.WIRELESS_DEVICE_IFACE, 'RequestScan', 'a{sv}', '',
                'raise dbus.exceptions.DBusException("Scanning not allowed immediately '
                'following previous scan", name="org.freedesktop.NetworkManager.Device.NotAllowed")')
        elif scan == 'finishes':
            found = device.get('foundByScan', [])
            self.bus.add_signal_receiver(
                lambda method, _args: self.on_method_called(path, method, found),
                signal_name='MethodCalled', dbus_interface=dbusmock.MOCK_IFACE, path=path)

    def delist(self, device_path, unlisted):
        """The device stays on those access points while its scan results leave them out, as
        with a hidden network that only the device's connection names."""
        device_mock = self.mock(device_path)
        heard = self.bus.get_object(nm.BUS_NAME, device_path).Get(
            nm.WIRELESS_DEVICE_IFACE, 'AccessPoints', dbus_interface=dbus.PROPERTIES_IFACE)
        listed = [ap for ap in heard if str(ap) not in unlisted]
        device_mock.UpdateProperties(nm.WIRELESS_DEVICE_IFACE, {
            'AccessPoints': dbus.Array(listed, signature='o')})
        code = f'ret = [ap for ap in self.access_points if str(ap) not in {unlisted!r}]'
        for method in ('GetAccessPoints', 'GetAllAccessPoints'):
            device_mock.AddMethod(nm.WIRELESS_DEVICE_IFACE, method, '', 'ao', code)

    def on_method_called(self, path, method, found):
        if method != 'RequestScan':
            return
        def finish():
            for ap in found:
                self.add_access_point(path, ap)
            found.clear()
            self.mock(path).UpdateProperties(nm.WIRELESS_DEVICE_IFACE, {
                'LastScan': dbus.Int64(self.take_last_scan())})
            return GLib.SOURCE_REMOVE
        GLib.timeout_add(SCAN_DELAY_MS, finish)

    def take_last_scan(self):
        self.next_last_scan += 1000
        return self.next_last_scan

    def add_access_point(self, device_path, ap):
        ssid = ssid_bytes(ap)
        path = self.main.AddAccessPoint(
            device_path, ap['name'], '', ap.get('bssid', '02:00:00:00:00:01'),
            ap.get('mode', nm.InfrastructureMode.NM_802_11_MODE_INFRA),
            ap.get('frequency', 2412), 54000, ap.get('strength', 50), 0)
        # AddAccessPoint takes one security value for both flag sets and only UTF-8 names.
        self.mock(path).UpdateProperties(nm.ACCESS_POINT_IFACE, {
            'Ssid': dbus.ByteArray(ssid),
            'Flags': dbus.UInt32(ap.get('flags', 0)),
            'WpaFlags': dbus.UInt32(ap.get('wpaFlags', 0)),
            'RsnFlags': dbus.UInt32(ap.get('rsnFlags', 0)),
        })
        return path

    @staticmethod
    def connection_settings(connection):
        kind = connection.get('type', '802-11-wireless')
        settings = {'connection': dbus.Dictionary({
            'id': connection['id'], 'type': kind, 'uuid': str(uuid.uuid4())}, signature='sv')}
        if 'timestamp' in connection:
            settings['connection']['timestamp'] = dbus.UInt64(connection['timestamp'])
        if kind == '802-11-wireless':
            settings['802-11-wireless'] = dbus.Dictionary({
                'ssid': dbus.ByteArray(ssid_bytes(connection)), 'mode': 'infrastructure'},
                signature='sv')
            if 'security' in connection:
                settings['802-11-wireless-security'] = dbus.Dictionary({
                    'key-mgmt': connection['security']}, signature='sv')
        return dbus.Dictionary(settings, signature='sa{sv}')


def secrets_code(secrets):
    """The body of a connection's GetSecrets: NetworkManager answers with the secrets it keeps for
    the setting asked, and with nothing for secrets that only an agent holds."""
    if secrets == 'agent':
        return "ret = dbus.Dictionary({}, signature='sa{sv}')"
    if secrets == 'denied':
        return ('raise dbus.exceptions.DBusException("Insufficient privileges", '
                'name="org.freedesktop.NetworkManager.Settings.PermissionDenied")')
    if secrets == 'hang':
        return f"time.sleep({HANG_SECONDS}); ret = dbus.Dictionary({{}}, signature='sa{{sv}}')"
    kept = ', '.join(f'{key!r}: {value!r}' for key, value in secrets.items())
    return ("ret = dbus.Dictionary({args[0]: dbus.Dictionary({" + kept
            + "}, signature='sv')}, signature='sa{sv}')")


def ssid_bytes(entry):
    if 'ssidHex' in entry:
        return bytes.fromhex(entry['ssidHex'])
    return entry.get('ssid', '').encode('utf-8')


def main():
    parser = argparse.ArgumentParser(description='Runs a mock NetworkManager on a private bus.')
    parser.add_argument('scenario', help='scenario file (JSON)')
    parser.add_argument('scan', nargs='?', choices=SCAN_BEHAVIOURS,
                        help='how every requested scan behaves, in place of the file\'s choice')
    parser.add_argument('--scan', dest='scan_option', choices=SCAN_BEHAVIOURS,
                        help='the same as the second argument')
    parser.add_argument('--then', nargs=argparse.REMAINDER, default=[],
                        help='command to run once the mock is ready; the mock ends with it')
    arguments = parser.parse_args()
    if not os.environ.get('DBUS_SYSTEM_BUS_ADDRESS'):
        sys.exit('DBUS_SYSTEM_BUS_ADDRESS must name a private bus; see run_with_private_bus.sh')
    with open(arguments.scenario, encoding='utf-8') as file:
        scenario = json.load(file)
    scan = arguments.scan_option or arguments.scan
    if scan:
        for device in scenario.get('devices', []):
            device['scan'] = scan

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    server, _ = dbusmock.DBusTestCase.spawn_server_template(
        'networkmanager', {}, stdout=subprocess.DEVNULL, system_bus=True)
    status = 0
    try:
        bus = dbusmock.DBusTestCase.get_dbus(system_bus=True)
        MockNetworkManager(bus, scenario).set_up()
        loop = GLib.MainLoop()
        for number in (signal.SIGINT, signal.SIGTERM):
            GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number, loop.quit)
        # A parent that talks through a pipe ends the mock by closing it; from a terminal or
        # in the background it runs until stopped.
        if not arguments.then and stat.S_ISFIFO(os.fstat(sys.stdin.fileno()).st_mode):
            GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR,
                              lambda fd, _condition: stdin_open(fd) or loop.quit())
        if arguments.then:
            child = subprocess.Popen(arguments.then)  # pylint: disable=consider-using-with

            def child_ended(_pid, wait_status):
                nonlocal status
                status = os.waitstatus_to_exitcode(wait_status)
                loop.quit()
            GLib.child_watch_add(GLib.PRIORITY_DEFAULT, child.pid, child_ended)
        else:
            print('ready', flush=True)
        loop.run()
    finally:
        server.terminate()
        try:
            server.wait(timeout=5)
        except subprocess.TimeoutExpired:
            server.kill()
    sys.exit(status if status >= 0 else 128 - status)


def stdin_open(fd):
    """Reads what arrived; False once the input has closed."""
    return bool(os.read(fd, 4096))


if __name__ == '__main__':
    main()
