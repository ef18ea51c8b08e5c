#!/usr/bin/python3
"""scripts/run on a build with nothing left to build, as the README's "Run it"
says: it rebuilds nothing, prints only the server's own lines (no line of
the build, none of its own) and serves the default home.

    run_second_start.py SOURCE_DIR

Runs only where scripts/run builds: SOURCE_DIR/build, which must be built
already (scripts/test builds it before the tests run). Prints the time from
start to the first answer; exits 0 when every check passed.
"""
import os
import re
import signal
import subprocess
import sys
import threading
import time
import urllib.request

SOURCE = os.path.abspath(sys.argv[1])
LOG = os.path.join(SOURCE, "build", "run-build.log")
# What the build and its tools print: none of it may reach the terminal.
BUILD_LINE = re.compile(r"^(\[ *\d+%\]|-- |Built target|Scanning|Consolidate|make|gmake|cmake|scripts/run:|installing:)")

started = time.monotonic()
proc = subprocess.Popen([os.path.join(SOURCE, "scripts", "run")], env=dict(os.environ, TESK_PORT="0"),
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
lines = []
ready = threading.Event()
base = []


def read():
    for line in proc.stdout:
        lines.append(line)
        m = re.match(r"listening on (http://\S+?)/?$", line.strip())
        if m and not base:
            base.append(m.group(1))
            ready.set()
    ready.set()


reader = threading.Thread(target=read, daemon=True)
reader.start()
failures = []
try:
    ready.wait(120)
    if not base:
        failures.append("scripts/run did not start the server:\n" + "".join(lines))
    else:
        with urllib.request.urlopen(base[0] + "/tesk/Calculator?wsdl", timeout=30) as r:
            wsdl = r.read().decode()
        elapsed = time.monotonic() - started
        print("scripts/run served the default home %.2f s after it started" % elapsed)
        if "Calculator" not in wsdl:
            failures.append("the default home serves no Calculator WSDL")
finally:
    if proc.poll() is None:
        proc.send_signal(signal.SIGINT)  # scripts/run is tesk-server by now
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()

reader.join(30)  # every line the server printed, up to its end
printed = [l for l in lines if BUILD_LINE.match(l)]
if printed:
    failures.append("lines that are not the server's:\n" + "".join(printed))
log = open(LOG).read() if os.path.exists(LOG) else ""
rebuilt = [l for l in log.splitlines() if re.search(r"Building|Linking|Default home:", l)]
if rebuilt:
    failures.append("scripts/run rebuilt what was built:\n" + "\n".join(rebuilt[:20]))
if proc.returncode != 0:
    failures.append("the server's exit status after SIGINT: %d\n%s" % (proc.returncode, "".join(lines)))
for f in failures:
    print("FAIL " + f)
if not failures:
    print("ok   a second scripts/run rebuilds nothing and prints only the server's lines:")
    sys.stdout.write("".join("     " + l for l in lines))
sys.exit(1 if failures else 0)
