#!/usr/bin/python3
"""A service written as its author would: a description and one line of
logic (greeter/), built against an installation of this build with
find_package(Tesk) and tesk_add_service(... DESCRIPTION ...), deployed with
the server.wsdd entry tesk-gen wrote, served by the installed tesk-server and
called with zeep through the generated WSDL.

    greeter_install.py BUILD_DIR SOURCE_DIR WORK_DIR
"""
import os
import shutil
import signal
import subprocess
import sys

BUILD, SOURCE, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
prefix = os.path.join(WORK, "prefix")


def run(what, args, **kw):
    p = subprocess.run(args, capture_output=True, text=True, timeout=240, **kw)
    if p.returncode != 0:
        sys.exit("%s failed (%d):\n%s\n%s" % (what, p.returncode, p.stdout, p.stderr))
    return p.stdout


cache = open(os.path.join(BUILD, "CMakeCache.txt")).read()
cxx = [l.split("=", 1)[1] for l in cache.splitlines() if l.startswith("CMAKE_CXX_COMPILER:")][0]
run("cmake --install", ["cmake", "--install", BUILD, "--prefix", prefix])
for f in ("bin/tesk-gen", "lib/cmake/Tesk/TeskGen.cmake"):
    if not os.path.exists(os.path.join(prefix, f)):
        sys.exit("not installed: " + f)
out = os.path.join(WORK, "greeter-build")
run("configuring the Greeter", ["cmake", "-S", os.path.join(SOURCE, "tests", "gen", "greeter"), "-B", out,
                                "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_CXX_COMPILER=" + cxx])
run("building the Greeter", ["cmake", "--build", out])
gen = os.path.join(out, "greeter-gen")
for f in ("libgreeter.so", "greeter-gen/Greeter.wsdl", "greeter-gen/Greeter.wsdd"):
    if not os.path.exists(os.path.join(out, f)):
        sys.exit("the Greeter build made no " + f)

home = os.path.join(WORK, "home")
os.makedirs(os.path.join(home, "wsdls"))
os.makedirs(os.path.join(home, "logs"))
shutil.copy(os.path.join(gen, "Greeter.wsdl"), os.path.join(home, "wsdls"))
with open(os.path.join(home, "server.wsdd"), "w") as f:
    f.write("<deployment>\n" + open(os.path.join(gen, "Greeter.wsdd")).read() + "</deployment>\n")
libs = os.path.join(prefix, "Tesk", "libs")
with open(os.path.join(home, "tesk.conf"), "w") as f:
    f.write("WSDDFilePath:%s/server.wsdd\nLogPath:%s/logs/tesk.log\nXMLParser:%s/libtesk_xmlparser.so\n"
            "Transport_http:%s/libtesk_transport.so\n" % (home, home, libs, libs))

server = subprocess.Popen([os.path.join(prefix, "bin", "tesk-server"), "--home", home, "--port", "0", "--threads", "2"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
try:
    line = server.stdout.readline()
    if not line.startswith("listening on http://"):
        sys.exit("the installed tesk-server did not start: %r %s" % (line, server.stderr.read()))
    base = line.strip()[len("listening on "):].rstrip("/")
    import zeep
    client = zeep.Client(base + "/tesk/Greeter?wsdl")
    # At this server's address, whatever address the WSDL names.
    got = client.create_service("{http://example.org/Greeter}GreeterBinding", base + "/tesk/Greeter").greet("World")
    if got != "Hello, World":
        sys.exit("greet('World') gave %r" % (got,))
    print("ok   the Greeter, built against the installation, answers %r" % got)
finally:
    server.send_signal(signal.SIGTERM)
    try:
        server.wait(timeout=30)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
