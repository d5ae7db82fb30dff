#!/usr/bin/env python3
"""scripts/headless with the real program: the VNC port listens on 127.0.0.1 only and
asks for a password (RFB security type 2, never 1 "None"), the X display needs its
cookie, the password is shown only when it is made, and closing the window or stopping
the script leaves nothing running.
Usage: headless_test.py HEADLESS_SCRIPT DUOGRID DUOGRID_ADMIN"""
import glob
import os
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

script, program, admin = sys.argv[1:4]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)
    return condition


def descendants(pid):
    """Every process below pid, read from /proc."""
    children = {}
    for stat_file in glob.glob("/proc/[0-9]*/stat"):
        try:
            fields = open(stat_file).read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(stat_file.split("/")[2]))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def listeners(port):
    """(file, address) of every listening TCP socket on the port, IPv4 and IPv6."""
    found = []
    for name in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(name) as f:
            for line in f.readlines()[1:]:
                local, state = line.split()[1], line.split()[3]
                address, hex_port = local.split(":")
                if state == "0A" and int(hex_port, 16) == port:
                    found.append((name, address))
    return found


def security_types(port, version):
    """The security types the server offers a client speaking `version`."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.recv(12)
        s.sendall(version)
        if version == b"RFB 003.003\n":  # the server decides: one 32-bit type
            return [int.from_bytes(s.recv(4), "big")]
        count = s.recv(1)[0]
        return list(s.recv(count))


def start(env):
    process = subprocess.Popen([script, program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, start_new_session=True)
    lines = []
    deadline = time.time() + 60
    while time.time() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        lines.append(line)
        if line.startswith("Closing the window"):
            break
    return process, "".join(lines)


def wait_gone(process, pids, timeout=30):
    try:
        code = process.wait(timeout)
    except subprocess.TimeoutExpired:
        code = None
    deadline = time.time() + 10
    while time.time() < deadline and any(alive(p) for p in pids):
        time.sleep(0.1)
    return code


def session_files(tmp):
    return glob.glob(os.path.join(tmp, "duogrid-headless.*"))


with tempfile.TemporaryDirectory() as tmp:
    runtime = os.path.join(tmp, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, HOME=tmp, TMPDIR=tmp, XDG_RUNTIME_DIR=runtime,
               DUOGRID_ENGINE_CONFIG=os.path.join(tmp, "engine.conf"))
    for key in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"):
        env.pop(key, None)
    subprocess.run([admin, "alias", "set", "DB", "--path", os.path.join(tmp, "DB")], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([admin, "demo", "DB"], env=env, check=True, stdout=subprocess.DEVNULL)
    password_file = os.path.join(runtime, "duogrid", "vnc-password")

    # First run: the password is made and shown; the VNC port is local and asks for it.
    process, out = start(env)
    print(out, end="")
    check("A VNC password was made for you: " in out, "the new password is shown")
    port = int(out.split("127.0.0.1 port ")[1].split()[0]) if "127.0.0.1 port " in out else 0
    display = out.split("X display ")[1].split(",")[0] if "X display " in out else ""
    check(port > 0 and display.startswith(":"), "the port and the display are named")
    # Viewers read "host:N" as display N (port 5900 + N); only "host::port" names a port.
    viewer_addresses = [word.strip("();,") for word in out.split() if word.startswith("127.0.0.1:")]
    check(viewer_addresses and all(a == f"127.0.0.1::{port}" for a in viewer_addresses),
          f"every viewer address is 127.0.0.1::{port}: {viewer_addresses}")
    mode = os.stat(password_file).st_mode if os.path.exists(password_file) else 0
    check(stat.S_IMODE(mode) == 0o600, f"password file mode 0600 (it is {oct(stat.S_IMODE(mode))})")
    check(os.stat(os.path.dirname(password_file)).st_mode & 0o077 == 0, "the password's folder is private")

    bound = listeners(port)
    check(bound == [("/proc/net/tcp", "0100007F")], f"port {port} listens on 127.0.0.1 only: {bound}")
    for version in (b"RFB 003.008\n", b"RFB 003.003\n"):
        types = security_types(port, version) if port else []
        check(types == [2], f"{version.strip().decode()} is offered VNC password authentication only: {types}")

    authority = (glob.glob(os.path.join(tmp, "duogrid-headless.*", "xauthority")) or [""])[0]
    x_env = dict(env, DISPLAY=display)
    no_cookie = subprocess.run(["xprop", "-root"], env=dict(x_env, XAUTHORITY="/dev/null"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(no_cookie.returncode != 0, "the X display refuses a client without its cookie")
    check(not listeners(6000 + int(display[1:] or 0)), "the X display has no TCP port")

    # The user closes the window: the script ends with the program's code, nothing is left.
    pids = descendants(process.pid)
    check(len(pids) >= 4, f"Xvfb, openbox, x11vnc and the program run: {len(pids)} processes")
    x_env["XAUTHORITY"] = authority
    shown = subprocess.run(["timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Form1$"],
                           env=x_env, stdout=subprocess.DEVNULL)
    check(shown.returncode == 0, "the program's window is shown on the display")
    # Asked again until it ends: a window just shown may not be managed yet, and then
    # the window manager does not hear the first request.
    for _ in range(60):
        subprocess.run(["wmctrl", "-c", "Form1"], env=x_env, stderr=subprocess.DEVNULL)
        try:
            process.wait(1)
            break
        except subprocess.TimeoutExpired:
            pass
    code = wait_gone(process, pids)
    check(code == 0, f"the script ends with the program's exit code 0 (it gave {code})")
    check(not [p for p in pids if alive(p)], "every process it started has ended")
    check(not listeners(port), "the VNC port is closed")
    check(not session_files(tmp), "the session's folder is removed")

    # Second run: the same password, not shown again; stopping the script stops it all.
    with open(password_file, "rb") as f:
        stored = f.read()
    process, out = start(env)
    check("password was made" not in out and "Closing the window" in out, "a second run starts without a new password")
    pids = descendants(process.pid)
    os.kill(process.pid, signal.SIGTERM)
    code = wait_gone(process, pids)
    check(code == 143, f"the script stopped by SIGTERM ends with 143 (it gave {code})")
    check(not [p for p in pids if alive(p)], "every process has ended after SIGTERM")
    with open(password_file, "rb") as f:
        check(f.read() == stored, "the password file is kept")

    # A password file that others may read is not used.
    os.chmod(password_file, 0o644)
    refused = subprocess.run([script, program], env=env, capture_output=True, text=True, timeout=60)
    check(refused.returncode == 1 and "chmod 600" in refused.stderr, "a password file readable by others is refused")
    check(not session_files(tmp), "nothing is started with it")

    for process_left in descendants(os.getpid()):
        os.kill(process_left, signal.SIGKILL)

print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
