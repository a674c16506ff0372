"""What python3-dbusmock's NetworkManager template lacks for joining an open network for a
while, answering as NetworkManager does. Load it onto the template's mock after the devices,
access points and saved connections are in place:

    main.AddTemplate('/path/nm_join_template.py', {'lacksAddAndActivate2': False,
                                                   'activationRefused': ''})

Manager: AddAndActivateConnection2 (options "persist": "volatile" keeps the connection in memory
only: it goes once it is no longer active), AddAndActivateConnection (a saved connection),
ActivateConnection (the device's connection, now on the access point asked for, "/" leaving the
choice to the mock: the strongest of that network), DeactivateConnection (ConnectionNotActive for
one that is not active). lacksAddAndActivate2 leaves AddAndActivateConnection2 out, as
NetworkManager before 1.16; activationRefused makes ActivateConnection fail with that text.
Settings connections keep the template's Delete.

For tests, on the manager's org.zel.Test interface: ZelActivations (one "connection device
specific-object" per ActivateConnection) and ZelJoins (one line per AddAndActivateConnection or
AddAndActivateConnection2: method, device, specific object, every setting as group.key=value and
every option as key=value, sorted).
"""

import dbus

import dbusmock
from dbusmock.templates import networkmanager as nm

TEST_IFACE = 'org.zel.Test'
NOT_ACTIVE = 'org.freedesktop.NetworkManager.ConnectionNotActive'
DEVICE_DISCONNECTED = 30


def describe(value):
    if isinstance(value, (dbus.Array, list)) and all(isinstance(b, (dbus.Byte, int)) for b in value):
        return bytes(int(b) for b in value).decode('utf-8', 'replace')
    if isinstance(value, dbus.Boolean):
        return 'true' if value else 'false'
    return str(value)


def record_join(manager, method, settings, device, specific, options):
    words = []
    for group, values in settings.items():
        for key, value in values.items():
            words.append(f'{group}.{key}={describe(value)}')
    for key, value in options.items():
        words.append(f'option.{key}={describe(value)}')
    manager.zel_joins.append(' '.join([method, str(device), str(specific)] + sorted(words)))


def end_active(manager, active_path):
    """Ends an active connection as NetworkManager does: the device disconnects, and a volatile
    connection's settings go with it."""
    active = dbusmock.get_object(active_path)
    connection = str(active.Get(nm.ACTIVE_CONNECTION_IFACE, 'Connection'))
    for device in active.Get(nm.ACTIVE_CONNECTION_IFACE, 'Devices'):
        device_obj = dbusmock.get_object(device)
        device_obj.Set(nm.WIRELESS_DEVICE_IFACE, 'ActiveAccessPoint', dbus.ObjectPath('/'))
        nm.RemoveActiveConnection(manager, device, active_path)
        device_obj.Set(nm.DEVICE_IFACE, 'State', dbus.UInt32(DEVICE_DISCONNECTED))
    if connection in manager.zel_volatile:
        manager.zel_volatile.discard(connection)
        dbusmock.get_object(connection).ConnectionDelete(dbusmock.get_object(connection))


def strongest_of(device, connection):
    ssid = bytes(dbusmock.get_object(connection).settings['802-11-wireless']['ssid'])
    best, best_strength = '/', -1
    for ap in dbusmock.get_object(device).Get(nm.WIRELESS_DEVICE_IFACE, 'AccessPoints'):
        props = dbusmock.get_object(ap).GetAll(nm.ACCESS_POINT_IFACE)
        if bytes(props['Ssid']) == ssid and int(props['Strength']) > best_strength:
            best, best_strength = str(ap), int(props['Strength'])
    return best


def run_on(manager, connection, device, specific):
    """The device runs `connection` through `specific`, ending whatever ran on it before."""
    device_obj = dbusmock.get_object(device)
    running = str(device_obj.Get(nm.DEVICE_IFACE, 'ActiveConnection'))
    if running != '/':
        end_active(manager, running)
    device_obj.Set(nm.WIRELESS_DEVICE_IFACE, 'ActiveAccessPoint', dbus.ObjectPath(specific))
    return nm.activate_connection(manager, dbus.ObjectPath(connection), device,
                                  dbus.ObjectPath(specific))


def add_and_activate(manager, method, settings, device, specific, options):
    record_join(manager, method, settings, device, specific, options)
    path = dbusmock.get_object(nm.SETTINGS_OBJ).SettingsAddConnection(settings)
    if str(options.get('persist', 'disk')) == 'volatile':
        manager.zel_volatile.add(str(path))
        dbusmock.get_object(path).Set(nm.CSETTINGS_IFACE, 'Unsaved', True)
    return dbus.ObjectPath(path), run_on(manager, path, device, str(specific))


def add_and_activate2(manager, settings, device, specific, options):
    path, active = add_and_activate(manager, 'AddAndActivateConnection2', settings, device,
                                    specific, options)
    return path, active, dbus.Dictionary({}, signature='sv')


def add_and_activate1(manager, settings, device, specific):
    return add_and_activate(manager, 'AddAndActivateConnection', settings, device, specific, {})


def activate(manager, connection, device, specific):
    manager.zel_activations.append(f'{connection} {device} {specific}')
    if manager.zel_refused:
        raise dbus.exceptions.DBusException(manager.zel_refused,
                                            name='org.freedesktop.NetworkManager.PermissionDenied')
    target = str(specific) if str(specific) != '/' else strongest_of(device, connection)
    device_obj = dbusmock.get_object(device)
    running = str(device_obj.Get(nm.DEVICE_IFACE, 'ActiveConnection'))
    if running != '/' and str(dbusmock.get_object(running).Get(
            nm.ACTIVE_CONNECTION_IFACE, 'Connection')) == str(connection):
        # The same connection, moved to another access point of its network.
        device_obj.Set(nm.WIRELESS_DEVICE_IFACE, 'ActiveAccessPoint', dbus.ObjectPath(target))
        return dbus.ObjectPath(running)
    return run_on(manager, str(connection), str(device), target)


def deactivate(manager, active):
    if dbus.ObjectPath(active) not in manager.Get(nm.MANAGER_IFACE, 'ActiveConnections'):
        raise dbus.exceptions.DBusException('The connection was not active.', name=NOT_ACTIVE)
    end_active(manager, str(active))


def load(mock, parameters):
    manager = dbusmock.get_object(nm.MANAGER_OBJ)
    manager.zel_joins = []
    manager.zel_activations = []
    manager.zel_volatile = set()
    manager.zel_refused = str(parameters.get('activationRefused', ''))
    manager.zel_add_and_activate2 = add_and_activate2
    manager.zel_add_and_activate1 = add_and_activate1
    manager.zel_activate = activate
    manager.zel_deactivate = deactivate
    methods = [
        ('AddAndActivateConnection', 'a{sa{sv}}oo', 'oo',
         'ret = self.zel_add_and_activate1(self, args[0], args[1], args[2])'),
        ('ActivateConnection', 'ooo', 'o', 'ret = self.zel_activate(self, *args)'),
        ('DeactivateConnection', 'o', '', 'self.zel_deactivate(self, args[0])'),
    ]
    if not parameters.get('lacksAddAndActivate2', False):
        methods.append(('AddAndActivateConnection2', 'a{sa{sv}}ooa{sv}', 'ooa{sv}',
                        'ret = self.zel_add_and_activate2(self, *args)'))
    for name, in_signature, out_signature, code in methods:
        manager.AddMethod(nm.MANAGER_IFACE, name, in_signature, out_signature, code)
    manager.AddMethod(TEST_IFACE, 'ZelActivations', '', 'as', 'ret = self.zel_activations')
    manager.AddMethod(TEST_IFACE, 'ZelJoins', '', 'as', 'ret = self.zel_joins')
    del mock  # everything lives on the manager object
