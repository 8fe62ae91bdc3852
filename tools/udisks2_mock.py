'''A stand-in for udisks2 (a python-dbusmock template) on a test's private bus.

Objects, as udisks2 lays them out:
  drives/JL_STICK with block_devices/sdb (its partition table), sdb1 (a file
  system mounted at "/media/u/JL STICK") and sdb2 (a file system, not
  mounted); drives/OTHER with sdc1 (mounted); block_devices/loop0 (mounted,
  no drive). Filesystem.Unmount, Drive.Eject and Drive.PowerOff succeed and
  are recorded: org.freedesktop.DBus.Mock.GetCalls on each object lists
  them. A test makes one refuse by replacing it (Mock.AddMethod).

Run: python3 -m dbusmock --template tools/udisks2_mock.py, with
DBUS_SYSTEM_BUS_ADDRESS naming the private bus.
'''

import dbus
from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

BLOCK = 'org.freedesktop.UDisks2.Block'
FILESYSTEM = 'org.freedesktop.UDisks2.Filesystem'
DRIVE = 'org.freedesktop.UDisks2.Drive'

DRIVES = {
    'JL_STICK': ('JL', 'DEVI'),
    'OTHER': ('Generic', 'Flash Disk'),
}
# (kernel name, drive or None, mount point: None no file system, '' not mounted)
BLOCKS = [
    ('sdb', 'JL_STICK', None),
    ('sdb1', 'JL_STICK', '/media/u/JL STICK'),
    ('sdb2', 'JL_STICK', ''),
    ('sdc1', 'OTHER', '/media/u/OTHER'),
    ('loop0', None, '/snap/core/1'),
]


def bytestring(text):
    return dbus.Array([dbus.Byte(b) for b in text.encode() + b'\0'], signature='y')


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {'Version': dbus.String('2.9.4')})
    for name, (vendor, model) in DRIVES.items():
        mock.AddObject(f'{MAIN_OBJ}/drives/{name}', DRIVE,
                       {'Vendor': dbus.String(vendor), 'Model': dbus.String(model),
                        'Removable': dbus.Boolean(True), 'Ejectable': dbus.Boolean(True)},
                       [('Eject', 'a{sv}', '', ''), ('PowerOff', 'a{sv}', '', '')])
    for name, drive, mount in BLOCKS:
        path = f'{MAIN_OBJ}/block_devices/{name}'
        mock.AddObject(path, BLOCK,
                       {'Device': bytestring('/dev/' + name),
                        'Drive': dbus.ObjectPath(f'{MAIN_OBJ}/drives/{drive}' if drive else '/')},
                       [])
        if mount is None:
            continue
        block = mockobject.objects[path]
        block.AddProperties(FILESYSTEM, {
            'MountPoints': dbus.Array([bytestring(mount)] if mount else [], signature='ay')})
        block.AddMethods(FILESYSTEM, [
            ('Unmount', 'a{sv}', '',
             f"self.props['{FILESYSTEM}']['MountPoints'] = dbus.Array([], signature='ay')"),
        ])
