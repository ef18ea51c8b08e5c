#!/usr/bin/python3
"""zeep reads the InteropBase WSDL that tesk-server serves, with no network
but the loopback, and calls echoString and echoIntegerArray.

    zeep_offline.py TESK_SERVER HOME

The check runs in a network namespace of its own that has only a loopback
interface (unshare -rn), so that a fetch of the SOAP encoding schema from its
namespace's own address fails as it would on a machine without a network.
zeep's transport refuses every other host as well, and the access log must
show that the schema came from the server (GET ...?xsd=soap-encoding).
Prints one line per check; exits 0 when all passed, 77 (skipped) when no
namespace can be made here.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.parse

INNER = "--inside-namespace"


def outside():
    if shutil.which("unshare") is None or shutil.which("ip") is None:
        print("skipped: unshare or ip is not installed")
        return 77
    probe = subprocess.run(["unshare", "-rn", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        print("skipped: no network namespace can be made here: " + probe.stderr.strip())
        return 77
    return subprocess.run(["unshare", "-rn", sys.executable, os.path.abspath(__file__), INNER] + sys.argv[1:]).returncode


def inside(server_bin, home):
    import zeep
    from lxml import etree
    from zeep.transports import Transport

    XSD = "http://www.w3.org/2001/XMLSchema"
    XSI = "http://www.w3.org/2001/XMLSchema-instance"

    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    fetched = []

    class LoopbackOnly(Transport):
        """Takes only documents from this machine's loopback."""

        def load(self, url):
            host = urllib.parse.urlparse(url).hostname or ""
            fetched.append(url)
            if host not in ("127.0.0.1", "localhost", "::1"):
                raise RuntimeError("zeep went to %s" % url)
            return super().load(url)

    work = tempfile.mkdtemp(prefix="tesk-offline-")
    access_log = os.path.join(work, "access.log")
    server = subprocess.Popen([server_bin, "--home", home, "--port", "0", "--threads", "2", "--access-log", access_log],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    failures = []
    try:
        line = server.stdout.readline()
        m = re.match(r"listening on (http://\S+?)/?$", line.strip())
        if not m:
            print("FAIL tesk-server did not start: %r %s" % (line, server.stderr.read()))
            return 1
        base = m.group(1)
        # Only a loopback here: without the server's copy the schema is out of
        # reach (nothing is sent anywhere to find that out).
        links = subprocess.run(["ip", "-o", "link", "show"], capture_output=True, text=True).stdout.splitlines()
        names = [l.split(":")[1].strip() for l in links if l.count(":") >= 2]
        if names != ["lo"]:
            failures.append("the namespace has other interfaces than the loopback: %r" % (names,))

        client = zeep.Client(base + "/tesk/InteropBase?wsdl", transport=LoopbackOnly())

        def int_array(items):
            # zeep takes a SOAP-encoded array as a list of any elements: each
            # item is given with its xsi:type.
            elements = []
            for value in items:
                item = etree.Element("item", nsmap={"xsd": XSD, "xsi": XSI})
                item.set("{%s}type" % XSI, "xsd:int")
                item.text = str(value)
                elements.append(item)
            return client.get_type("{http://soapinterop.org/xsd}ArrayOfint")(elements)

        def values(array):
            if array is None:
                return []
            return [int(x.text if hasattr(x, "text") else x) for x in getattr(array, "_value_1", array)]

        service = client.create_service("{http://soapinterop.org/}InteropTestBinding", base + "/tesk/InteropBase")
        checks = [
            ("echoString", lambda: service.echoString("offline \u00e9t\u00e9 <&>"), "offline \u00e9t\u00e9 <&>"),
            ("echoIntegerArray", lambda: values(service.echoIntegerArray(int_array([3, -1, 2147483647, 0]))),
             [3, -1, 2147483647, 0]),
            ("echoIntegerArray empty", lambda: values(service.echoIntegerArray(int_array([]))), []),
        ]
        for name, call, want in checks:
            try:
                got = call()
            except Exception as e:  # noqa: BLE001 - every failure is a check result
                got = "%s: %s" % (type(e).__name__, e)
            if got != want:
                failures.append("%s gave %r, not %r" % (name, got, want))
            else:
                print("ok   %s %r" % (name, got))
        schema_urls = [u for u in fetched if "xsd=soap-encoding" in u]
        if schema_urls != [base + "/tesk/InteropBase?xsd=soap-encoding"]:
            failures.append("zeep fetched %r" % (fetched,))
        else:
            print("ok   zeep read the SOAP encoding schema from %s" % schema_urls[0])
    finally:
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
    log = open(access_log).read() if os.path.exists(access_log) else ""
    if not re.search(r'"GET /tesk/InteropBase\?xsd=soap-encoding HTTP/1\.1" 200 ', log):
        failures.append("the access log shows no GET of the schema:\n" + log)
    if server.returncode != 0:
        failures.append("tesk-server exited with %d: %s" % (server.returncode, server.stderr.read()))
    shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == INNER:
        sys.exit(inside(sys.argv[2], sys.argv[3]))
    sys.exit(outside())
