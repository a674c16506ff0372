#!/usr/bin/python3
"""Counts the UDP datagrams that reach 0.0.0.0:PORT (7001 by default) beside whatever else
listens there (address reuse: every listener gets each broadcast). Prints "ready" once bound
and "count N" when its standard input closes, then exits."""

import os
import select
import socket
import sys


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 7001
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('0.0.0.0', port))
    listener.setblocking(False)
    print('ready', flush=True)

    count = 0
    stdin = sys.stdin.fileno()
    while True:
        readable, _, _ = select.select([listener, stdin], [], [])
        if listener in readable:
            try:
                while True:
                    listener.recv(2048)
                    count += 1
            except BlockingIOError:
                pass
        elif stdin in readable and not os.read(stdin, 4096):
            break
    print(f'count {count}', flush=True)


if __name__ == '__main__':
    main()
