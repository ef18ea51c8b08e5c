#!/usr/bin/env python3
"""The WSDLs of the default home, used by a real client (python zeep).

zeep reads each service's WSDL from the home, builds every request from it and
parses every reply with it; the requests are answered by the service library
the home's server.wsdd names, through service_call (the harness), instead of a
server. So the test shows that the WSDLs, the services and their wire format
fit together for a schema-driven client.

    zeep_roundtrip.py SERVICE_CALL HOME SOAP_ENCODING_XSD

zeep resolves the SOAP encoding namespace that the RPC/encoded WSDLs refer to
by fetching it; here it comes from a local copy. Exit status 77 (skipped) when
zeep is not installed.
"""
import datetime
import decimal
import re
import subprocess
import sys

try:
    import requests
    import zeep
    import zeep.cache
    import zeep.exceptions
    import zeep.transports
    from lxml import etree
except ImportError as e:  # pragma: no cover
    print("skipped:", e)
    sys.exit(77)

SERVICE_CALL, HOME, SOAP_ENCODING = sys.argv[1:4]
ENVELOPES = ("http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/2003/05/soap-envelope")


def deployed_services():
    """name -> (library, provider, untyped) from the home's descriptor."""
    services = {}
    for s in etree.parse(HOME + "/server.wsdd").iter("service"):
        params = {p.get("name"): p.get("value") for p in s.findall("parameter")}
        services[s.get("name")] = (params["className"], s.get("provider"),
                                   params.get("untypedParameters") == "accept")
    return services


SERVICES = deployed_services()


class HarnessTransport(zeep.transports.Transport):
    """Answers each POST with the service library instead of a server."""

    def post(self, address, message, headers):
        service = address.rstrip("/").rsplit("/", 1)[1]
        library, provider, untyped = SERVICES[service]
        action = headers.get("SOAPAction", "")
        m = re.search(r'action="([^"]*)"', headers.get("Content-Type", ""))
        if m:
            action = m.group(1)
        operation = re.split(r"[#/]", action.strip('"'))[-1]
        if not operation:  # the action names no operation: the body's first element does
            body = etree.fromstring(message).find("{*}Body")
            operation = etree.QName(body[0]).localname
        args = [SERVICE_CALL, library, provider, operation] + (["untyped"] if untyped else [])
        done = subprocess.run(args, input=message, capture_output=True, check=False)
        if done.returncode != 0:
            raise AssertionError("%s %s failed: %s" % (service, operation, done.stderr.decode()))
        response = requests.Response()
        response._content = done.stdout
        response.headers["Content-Type"] = "text/xml; charset=utf-8"
        response.status_code = 500 if b":Fault>" in done.stdout else 200
        response.encoding = "utf-8"
        return response


def client(service, port=None):
    cache = zeep.cache.InMemoryCache()
    with open(SOAP_ENCODING, "rb") as f:
        cache.add("http://schemas.xmlsoap.org/soap/encoding/", f.read())
    c = zeep.Client(HOME + "/wsdls/" + service + ".wsdl", transport=HarnessTransport(cache=cache))
    return c, (c.bind(service, port) if port else c.service)


failures = []


def check(what, got, expected):
    ok = got == expected
    print("%-4s %s: %r" % ("ok" if ok else "FAIL", what, got))
    if not ok:
        failures.append("%s: got %r, expected %r" % (what, got, expected))


def check_fault(what, call, text):
    try:
        got = call()
    except zeep.exceptions.Fault as f:
        check(what, f.message, text)
        return
    check(what, got, "a fault " + text)


# ---- the two calculators -----------------------------------------------------
for name in ("Calculator", "CCalculator"):
    _, svc = client(name)
    check(name + " add", svc.add(2, 3), 5)
    check(name + " sub", svc.sub(3, 10), -7)
    check(name + " mul", svc.mul(-6, 7), -42)
    check(name + " div", svc.div(7, -2), -3)
    check_fault(name + " div by zero", lambda: svc.div(1, 0), "Division by zero")
    check_fault(name + " overflow", lambda: svc.add(2147483647, 1), "Integer overflow")

# ---- InteropBase -------------------------------------------------------------
c, svc = client("InteropBase")
xsd = "{http://soapinterop.org/xsd}"
SOAPStruct = c.get_type(xsd + "SOAPStruct")


def struct_tuple(s):
    return (s.varString, s.varInt, s.varFloat)


check("echoString", svc.echoString("a <b> & 'c' \u00e9"), "a <b> & 'c' \u00e9")
check("echoInteger", svc.echoInteger(-42), -42)
check("echoFloat", svc.echoFloat(1.5), 1.5)
check("echoDecimal", svc.echoDecimal(decimal.Decimal("123.25")), decimal.Decimal("123.25"))
check("echoBoolean", svc.echoBoolean(True), True)
check("echoBase64", svc.echoBase64(b"\x00\x01\xfe\xff"), b"\x00\x01\xfe\xff")
check("echoHexBinary", svc.echoHexBinary("01FF7a").upper(), "01FF7A")
when = datetime.datetime(2001, 6, 20, 10, 30, 5, tzinfo=datetime.timezone.utc)
check("echoDate", svc.echoDate(when), when)
check("echoVoid", svc.echoVoid(), None)
check("echoStruct", struct_tuple(svc.echoStruct(SOAPStruct(varString="x & y", varInt=7, varFloat=2.5))),
      ("x & y", 7, 2.5))
check("echoStringArray", list(svc.echoStringArray(c.get_type(xsd + "ArrayOfstring")(["one", "t&o"]))),
      ["one", "t&o"])
check("echoIntegerArray", list(svc.echoIntegerArray(c.get_type(xsd + "ArrayOfint")([1, -2, 3]))), [1, -2, 3])
check("echoFloatArray", list(svc.echoFloatArray(c.get_type(xsd + "ArrayOffloat")([1.5, -0.25]))), [1.5, -0.25])
structs = [SOAPStruct(varString="s%d" % i, varInt=i, varFloat=i / 2) for i in range(3)]
check("echoStructArray",
      [struct_tuple(s) for s in svc.echoStructArray(c.get_type(xsd + "ArrayOfSOAPStruct")(structs))],
      [("s%d" % i, i, i / 2) for i in range(3)])
# Line ends and tabs come back as sent. (An empty array zeep does not write
# with the SOAP encoding schema as published, whose array content is a group
# that zeep takes for required; tests/host/clients/ sends one.)
check("echoString CR LF TAB", svc.echoString("a\r\nb\tc\r"), "a\r\nb\tc\r")

# ---- EchoDoc, both bindings --------------------------------------------------
for port in ("EchoDocPort", "EchoDocSoap12Port"):
    c, svc = client("EchoDoc", port)
    s = c.get_type("{http://soapinterop.org/xsd}SOAPStruct")
    check(port + " echoString", svc.echoString("hello <world> & \u00e9"), "hello <world> & \u00e9")
    check(port + " echoStruct", struct_tuple(svc.echoStruct(s(varString="v", varInt=-3, varFloat=0.5))),
          ("v", -3, 0.5))
    check(port + " echoString nil", svc.echoString(None), None)
    # zeep does not read xsi:nil on a struct: the nil return comes back as a
    # struct without fields.
    check(port + " echoStruct nil", struct_tuple(svc.echoStruct(None)), (None, None, None))

if failures:
    print("\n".join(failures))
    sys.exit(1)
