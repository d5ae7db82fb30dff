#!/usr/bin/env python3
"""The link's round trip as bench/run-delayed prints it: the median time of 21 TCP
connects to HOST PORT (a connect waits for the server's SYN-ACK: one round trip), in ms."""
import socket
import statistics
import sys
import time

times = []
for _ in range(21):
    start = time.perf_counter()
    with socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=5):
        times.append(time.perf_counter() - start)
print(f"{statistics.median(times) * 1000:.2f}")
