"""A web server that never stops answering: after the request, a status line and then header
lines ("headers") or a body under a huge Content-Length ("body") for as long as the peer reads.
Writes the number of connections it holds to STATE_FILE whenever that number changes.

    hostile_http_server.py ADDRESS headers|body STATE_FILE
"""
import os
import socket
import sys
import threading

address, kind, state_file = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()
open_connections = 0


def record(change):
    global open_connections
    with lock:
        open_connections += change
        temporary = state_file + ".new"
        with open(temporary, "w") as state:
            state.write(f"{open_connections}\n")
        os.replace(temporary, state_file)


def serve(connection):
    record(+1)
    try:
        connection.recv(4096)
        if kind == "headers":
            connection.sendall(b"HTTP/1.1 200 OK\r\n")
            chunk = b"X-Filler: " + b"a" * 40 + b"\r\n"
        else:
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n")
            chunk = b"b" * 1024
        chunk *= 64
        while True:
            connection.sendall(chunk)
    except OSError:
        pass
    finally:
        connection.close()
        record(-1)


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind((address, 80))
listener.listen(16)
record(0)
while True:
    connection, _ = listener.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
