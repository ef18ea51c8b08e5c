#!/usr/bin/python3
"""The README's examples, run as a newcomer would run them.

Every code block of README.md that follows a marker line is part of an
example:

    <!-- example NAME/FILE -->              the block is the file FILE
    <!-- example NAME run [in=tesk] [expect="TEXT"] -->
                                            bash runs the block in the
                                            example's folder (in=tesk: in
                                            the Tesk source tree); TEXT must
                                            be in what it prints
    <!-- example NAME serve -->             the block starts a server, left
                                            running until the example ends

Each example gets a folder of its own with its files; its blocks run in the
order of the README, with HOME set to a folder of the test's own (so that
~/tesk is an installation of this build) and a Tesk source tree whose build/
is this build. The README's server listens on port 8080: the test runs in a
network namespace of its own, where that port is free. After the README's
steps, the services that the README only builds are deployed and called
here.

    readme_examples.py BUILD_DIR SOURCE_DIR WORK_DIR

Prints one line per step; exits 0 when every step passed, 1 when one failed,
77 (a skip) when no network namespace can be had and port 8080 is taken.
"""
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import threading
import urllib.request
import xml.etree.ElementTree as ET

BUILD, SOURCE, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
README = os.path.join(SOURCE, "README.md")
# The examples the README must keep: the newcomer's C++ service built with
# CMake from a description, a C service built with pkg-config, a service
# written without tesk-gen.
REQUIRED = {"greeter", "adder", "hello"}
NETNS_MARK = "TESK_README_NETNS"


def in_own_network():
    """Re-runs this script in a network namespace of its own; returns only
    when that cannot be done and the script should go on here."""
    if os.environ.get(NETNS_MARK) == "1":
        return
    probe = subprocess.run(["unshare", "-n", "true"], capture_output=True)
    if probe.returncode == 0 and shutil.which("ip"):
        env = dict(os.environ, **{NETNS_MARK: "1"})
        script = 'ip link set lo up && exec "$0" "$@"'
        rc = subprocess.call(["unshare", "-n", "--", "sh", "-c", script, sys.executable] + sys.argv, env=env)
        sys.exit(rc)
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", 8080))
        except OSError:
            print("skip: no network namespace (unshare -n: %s) and port 8080 is taken"
                  % probe.stderr.decode().strip())
            sys.exit(77)


class Block:
    def __init__(self, line, example, kind, lang, text, path=None, options=None):
        self.line, self.example, self.kind, self.lang, self.text = line, example, kind, lang, text
        self.path = path
        self.options = options or {}


def read_examples(path):
    """The marked blocks of the README in their order; a marker that is not
    followed by a fenced block, or that says something unknown, is an error."""
    lines = open(path, encoding="utf-8").read().split("\n")
    blocks = []
    marker = re.compile(r"^<!-- example (.*) -->$")
    i = 0
    while i < len(lines):
        m = marker.match(lines[i])
        if not m:
            if lines[i].startswith("<!-- example"):
                sys.exit("README.md:%d: an example marker reads <!-- example ... --> on a line of its own" % (i + 1))
            i += 1
            continue
        where = i + 1
        words = shlex.split(m.group(1))
        if i + 1 >= len(lines) or not lines[i + 1].startswith("```"):
            sys.exit("README.md:%d: the example marker is not followed by a fenced code block" % where)
        lang = lines[i + 1][3:].strip()
        end = i + 2
        while end < len(lines) and lines[end] != "```":
            end += 1
        if end == len(lines):
            sys.exit("README.md:%d: the example's code block does not end" % where)
        text = "\n".join(lines[i + 2:end]) + "\n"
        if len(words) == 1 and "/" in words[0]:
            name, _, file_path = words[0].partition("/")
            if os.path.isabs(file_path) or ".." in file_path.split("/"):
                sys.exit("README.md:%d: the example's file name %r leaves its folder" % (where, file_path))
            blocks.append(Block(where, name, "file", lang, text, path=file_path))
        elif len(words) >= 2 and words[1] in ("run", "serve"):
            options = {}
            for w in words[2:]:
                key, eq, value = w.partition("=")
                if not eq or key not in ("in", "expect") or (key == "in" and value != "tesk"):
                    sys.exit("README.md:%d: the example marker has an unknown option %r" % (where, w))
                options[key] = value
            blocks.append(Block(where, words[0], words[1], lang, text, options=options))
        else:
            sys.exit("README.md:%d: the example marker %r names neither NAME/FILE nor NAME run|serve"
                     % (where, m.group(1)))
        i = end + 1
    return blocks


FAILURES = []


def report(ok, what, detail=""):
    print(("ok   " if ok else "FAIL ") + what + ("" if ok or not detail else "\n" + detail.rstrip()))
    if not ok:
        FAILURES.append(what)
    return ok


class Server:
    """A server started by a README block or by this test, stopped with
    SIGTERM when the example ends."""

    def __init__(self, args, cwd, env):
        self.proc = subprocess.Popen(args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, start_new_session=True)
        self.lines = []
        self.errors = []
        self.ready = threading.Event()
        self.base = None
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_errors, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line)
            m = re.match(r"listening on (http://\S+?)/?$", line.strip())
            if m and not self.ready.is_set():
                self.base = m.group(1)
                self.ready.set()
        self.ready.set()

    def _read_errors(self):
        for line in self.proc.stderr:
            self.errors.append(line)

    def wait_ready(self, seconds=60):
        self.ready.wait(seconds)
        return self.base is not None

    def output(self):
        return "".join(self.lines) + "".join(self.errors)

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        return self.proc.returncode


def run_example(name, blocks, env, tesk_tree):
    folder = os.path.join(WORK, "examples", name)
    os.makedirs(folder)
    for b in blocks:
        if b.kind == "file":
            target = os.path.join(folder, b.path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "w", encoding="utf-8") as f:
                f.write(b.text)
    servers = []
    try:
        for b in blocks:
            if b.kind == "file":
                continue
            what = "%s: README.md:%d %s" % (name, b.line, b.text.strip().split("\n")[0])
            cwd = tesk_tree if b.options.get("in") == "tesk" else folder
            if b.kind == "run":
                try:
                    p = subprocess.run(["bash", "-euo", "pipefail", "-c", b.text], cwd=cwd, env=env,
                                       capture_output=True, text=True, timeout=280)
                except subprocess.TimeoutExpired:
                    return report(False, what, "did not finish in 280 s")
                out = p.stdout + p.stderr
                if not report(p.returncode == 0, what, "exit status %d:\n%s" % (p.returncode, out)):
                    return False
                expect = b.options.get("expect")
                if expect is not None and not report(expect in p.stdout, what + " prints %r" % expect, out):
                    return False
            else:
                text = b.text.strip()
                args = ["bash", "-c", ("exec " + text) if "\n" not in text else text]
                server = Server(args, cwd, env)
                servers.append(server)
                if not report(server.wait_ready(), what, "no line 'listening on ...':\n" + server.output()):
                    return False
        return after_readme(name, folder, env, servers)
    finally:
        for s in servers:
            rc = s.stop()
            report(rc == 0, "%s: the server stops cleanly on SIGTERM" % name,
                   "exit status %s:\n%s" % (rc, s.output()))


def make_home(folder, wsdl, entry_text):
    """A home as the README's step 5 makes one, for the services the README
    only builds."""
    home = os.path.join(folder, "test-home")
    os.makedirs(os.path.join(home, "wsdls"))
    os.makedirs(os.path.join(home, "logs"))
    if wsdl:
        shutil.copy(wsdl, os.path.join(home, "wsdls"))
    with open(os.path.join(home, "server.wsdd"), "w") as f:
        f.write("<deployment>\n" + entry_text + "</deployment>\n")
    libs = os.path.join(os.environ["HOME"], "tesk", "Tesk", "libs")
    with open(os.path.join(home, "tesk.conf"), "w") as f:
        f.write("WSDDFilePath:%s/server.wsdd\nLogPath:%s/logs/tesk.log\nXMLParser:%s/libtesk_xmlparser.so\n"
                "Transport_http:%s/libtesk_transport.so\n" % (home, home, libs, libs))
    return home


def serve_home(home, env, servers):
    server = Server([os.path.join(env["HOME"], "tesk", "bin", "tesk-server"), "--home", home, "--port", "0",
                     "--threads", "2"], os.path.dirname(home), env)
    servers.append(server)
    if not report(server.wait_ready(), "the installed tesk-server serves " + home, server.output()):
        return None
    return server.base


def after_readme(name, folder, env, servers):
    """What the test does once the README's steps of an example are done."""
    if name == "greeter":
        # "tesk-gen runs again whenever the description changes": a changed
        # description gives a changed WSDL on the next build.
        with open(os.path.join(folder, "Greeter.yaml"), "a") as f:
            f.write("doc: Greets whoever asks.\n")
        p = subprocess.run(["cmake", "--build", "build"], cwd=folder, env=env, capture_output=True, text=True,
                           timeout=280)
        wsdl = os.path.join(folder, "build", "greeter-gen", "Greeter.wsdl")
        report(p.returncode == 0 and "Greets whoever asks." in open(wsdl).read(),
               "greeter: a changed description is generated again by cmake --build", p.stdout + p.stderr)
        return True
    if name == "adder":
        gen = os.path.join(folder, "gen")
        home = make_home(folder, os.path.join(gen, "Adder.wsdl"), open(os.path.join(gen, "Adder.wsdd")).read())
        base = serve_home(home, env, servers)
        if base is None:
            return False
        import zeep
        from zeep.exceptions import Fault
        # The served WSDL names the address the client used (a free port here,
        # not the generated document's 8080).
        client = zeep.Client(base + "/tesk/Adder?wsdl")
        service = client.service
        got = service.add(2, 40)
        report(got == 42, "adder: add(2, 40) through zeep", "gave %r" % (got,))
        try:
            got = service.add(2147483647, 1)
            report(False, "adder: add(2147483647, 1) is a Server fault", "gave %r" % (got,))
        except Fault as e:
            report(e.code is not None and "Server" in e.code, "adder: add(2147483647, 1) is a Server fault",
                   "fault %r %r" % (e.code, e.message))
        return True
    if name == "hello":
        lib = os.path.join(folder, "build", "libhello.so")
        entry = ('<service name="Hello" provider="CPP:RPC">\n'
                 '  <parameter name="className" value="%s"/>\n'
                 '  <parameter name="allowedMethods" value="hello "/>\n</service>\n' % lib)
        home = make_home(folder, None, entry)
        base = serve_home(home, env, servers)
        if base is None:
            return False
        envelope = ('<?xml version="1.0" encoding="utf-8"?>'
                    '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
                    'xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
                    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><SOAP-ENV:Body>'
                    '<ns1:hello xmlns:ns1="http://example.org/Hello"><name xsi:type="xsd:string">World &amp; co'
                    '</name></ns1:hello></SOAP-ENV:Body></SOAP-ENV:Envelope>')
        req = urllib.request.Request(base + "/tesk/Hello", data=envelope.encode(),
                                     headers={"Content-Type": "text/xml; charset=utf-8",
                                              "SOAPAction": '"http://example.org/Hello#hello"'})
        with urllib.request.urlopen(req, timeout=30) as r:
            reply = r.read()
        got = [e.text for e in ET.fromstring(reply).iter() if e.tag == "helloReturn"]
        report(got == ["Hello, World & co"], "hello: hello('World & co') over HTTP", reply.decode(errors="replace"))
        return True
    return report(False, "%s: the test knows no example of this name" % name)


def main():
    in_own_network()
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    blocks = read_examples(README)
    names = []
    for b in blocks:
        if b.example not in names:
            names.append(b.example)
    missing = REQUIRED - set(names)
    if not report(not missing, "README.md has the examples " + ", ".join(sorted(REQUIRED)),
                  "missing: " + ", ".join(sorted(missing))):
        return 1

    home = os.path.join(WORK, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home)
    env.pop("PKG_CONFIG_PATH", None)
    # The README names Debian's python3-zeep: a Python of the machine's own
    # ahead of the system's on PATH (pyenv's shims) would not see it.
    env["PATH"] = os.pathsep.join(p for p in env.get("PATH", "").split(os.pathsep) if ".pyenv" not in p)
    os.environ["HOME"] = home
    # The Tesk source tree as the README's reader has it: build/ is this build.
    tesk_tree = os.path.join(WORK, "tesk-source")
    os.makedirs(tesk_tree)
    os.symlink(BUILD, os.path.join(tesk_tree, "build"))

    for name in names:
        run_example(name, [b for b in blocks if b.example == name], env, tesk_tree)
    print("README examples: %d failed" % len(FAILURES) if FAILURES else "README examples: every step passed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
