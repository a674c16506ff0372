#!/usr/bin/python3
"""Stands in for a full-tunnel VPN client: opens the tun device vpn0 through /dev/net/tun, gives
it 10.8.0.2/24 and the routes 0.0.0.0/1 and 128.0.0.0/1 (as common VPN clients do, so that they
win over any default route), and counts what the system sends into it. Prints "ready" once the
routes are in place and "count N packets M" (N: UDP datagrams to port 7001 or 9, M: IPv4
packets of any kind) when its standard input closes; the device goes with it."""

import fcntl
import os
import select
import struct
import subprocess
import sys

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000


def main():
    name = 'vpn0'
    tun = os.open('/dev/net/tun', os.O_RDWR | os.O_NONBLOCK)
    fcntl.ioctl(tun, TUNSETIFF, struct.pack('16sH', name.encode(), IFF_TUN | IFF_NO_PI))
    for command in (['ip', 'address', 'add', '10.8.0.2/24', 'dev', name],
                    ['ip', 'link', 'set', name, 'up'],
                    ['ip', 'route', 'add', '0.0.0.0/1', 'dev', name],
                    ['ip', 'route', 'add', '128.0.0.0/1', 'dev', name]):
        subprocess.run(command, check=True)
    print('ready', flush=True)

    ours = 0
    packets = 0
    stdin = sys.stdin.fileno()
    while True:
        readable, _, _ = select.select([tun, stdin], [], [])
        if tun in readable:
            try:
                while True:
                    packet = os.read(tun, 65536)
                    if len(packet) < 20 or packet[0] >> 4 != 4:
                        continue
                    packets += 1
                    header = (packet[0] & 0x0F) * 4
                    if packet[9] == 17 and len(packet) >= header + 4:
                        port = struct.unpack('!H', packet[header + 2:header + 4])[0]
                        if port in (7001, 9):
                            ours += 1
            except BlockingIOError:
                pass
        elif stdin in readable and not os.read(stdin, 4096):
            break
    print(f'count {ours} packets {packets}', flush=True)


if __name__ == '__main__':
    main()
