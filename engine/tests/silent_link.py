#!/usr/bin/env python3
# A TCP link on 127.0.0.1 to the test server's Unix socket (its folder: the argument).
# Prints its pid and port. Stopped with SIGSTOP it is a link gone silent: connections stay
# open and nothing crosses; a new one is taken by the kernel and never answered.
import glob, os, socket, sys, threading

server = glob.glob(os.path.join(sys.argv[1], ".s.PGSQL.*"))[0]
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print(os.getpid(), listener.getsockname()[1], flush=True)


def pump(source, sink):
    try:
        while data := source.recv(65536):
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


while True:
    client, _ = listener.accept()
    upstream = socket.socket(socket.AF_UNIX)
    upstream.connect(server)
    threading.Thread(target=pump, args=(client, upstream), daemon=True).start()
    threading.Thread(target=pump, args=(upstream, client), daemon=True).start()
