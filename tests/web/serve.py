#!/usr/bin/env python3
# Serves a folder with Python's own http.server on 127.0.0.1 (a free port) and
# runs one command against it: every "{root}" in the command's arguments becomes
# the server's address ("http://127.0.0.1:PORT/"). The server stops when the
# command ends; a command still running after the time given is killed, so
# nothing outlives the test that started it.
#
# usage: serve.py FOLDER [--seconds N] -- COMMAND [ARGUMENT...]
# Exit status: the command's; 124 when it ran out of time, 2 on a usage error.
import functools
import http.server
import os
import signal
import subprocess
import sys
import threading


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main(argv):
    if "--" not in argv or argv.index("--") < 1 or argv.index("--") == len(argv) - 1:
        print("usage: serve.py FOLDER [--seconds N] -- COMMAND [ARGUMENT...]", file=sys.stderr)
        return 2
    split = argv.index("--")
    own, command = argv[:split], argv[split + 1:]
    folder = os.path.abspath(own[0])
    seconds = float(own[own.index("--seconds") + 1]) if "--seconds" in own else 300.0

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    root = "http://127.0.0.1:%d/" % server.server_address[1]
    # The command and the browsers it starts get a process group of their own,
    # ended whole however the command ends, so that no browser is left running.
    child = subprocess.Popen([a.replace("{root}", root) for a in command], start_new_session=True)

    def end_group():
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass

    def stopped(signum, frame):
        end_group()
        sys.exit(128 + signum)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, stopped)
    try:
        status = child.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        end_group()
        child.wait()
        print("serve.py: %s ran out of its %g s" % (command[0], seconds), file=sys.stderr)
        status = 124
    end_group()
    server.shutdown()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
