#!/usr/bin/env python3
"""A VPN's tun device for the find test: creates it, says "ready", and counts what the system
puts into it until standard input closes; then prints "ipv4 N other M" and the IPv4
destinations seen (at most 20). The device goes when this process ends.

usage: tun_counter.py NAME   (run inside the test's network namespace)
"""
import fcntl
import os
import select
import socket
import struct
import sys

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000


def main():
    name = sys.argv[1].encode()
    tun = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(tun, TUNSETIFF, struct.pack("16sH", name, IFF_TUN | IFF_NO_PI))
    print("ready", flush=True)

    ipv4 = 0
    other = 0
    destinations = []
    stdin = sys.stdin.fileno()
    while True:
        readable, _, _ = select.select([tun, stdin], [], [])
        if tun in readable:
            packet = os.read(tun, 65535)
            if len(packet) >= 20 and packet[0] >> 4 == 4:
                ipv4 += 1
                if len(destinations) < 20:
                    destinations.append(socket.inet_ntoa(packet[16:20]))
            else:
                other += 1
        if stdin in readable and not os.read(stdin, 4096):
            break
    print(f"ipv4 {ipv4} other {other} to {' '.join(destinations)}".rstrip(), flush=True)


if __name__ == "__main__":
    main()
