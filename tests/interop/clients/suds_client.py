#!/usr/bin/python3
"""Calls every operation of the sample services through Python suds, reading
the WSDL documents that tesk-server serves, and checks that each value comes
back as it was sent. suds speaks SOAP 1.1 only, so EchoDoc is called through
its SOAP 1.1 port.

    suds_client.py http://127.0.0.1:PORT

Prints one line per case ("ok" or "FAIL" with what came back) and exits 1
when any case fails.
"""
import base64
import datetime
import decimal
import sys

from suds import WebFault
from suds.client import Client

BASE = sys.argv[1].rstrip("/")
RESULTS = []
STRUCT = "{http://soapinterop.org/xsd}SOAPStruct"


def record(name, ok, detail):
    RESULTS.append((name, ok, detail))


def check(name, call, want):
    try:
        got = call()
    except Exception as e:  # noqa: BLE001 - every failure is a case result
        record(name, False, "%s: %s" % (type(e).__name__, e))
        return
    try:
        ok = want(got) if callable(want) else got == want
    except Exception as e:  # noqa: BLE001 - a reply of the wrong shape
        ok = False
        got = "%r (%s: %s)" % (got, type(e).__name__, e)
    record(name, ok, repr(got))


def check_fault(name, call, text, code=None):
    """A fault whose faultstring holds text, and whose faultcode is code
    (qualified) when code is given."""
    try:
        got = call()
    except WebFault as f:
        message = getattr(f.fault, "faultstring", "") or ""
        faultcode = getattr(f.fault, "faultcode", "") or ""
        ok = text in message and (code is None or faultcode.endswith(":" + code))
        record(name, ok, "fault: %r code %r" % (message, faultcode))
        return
    except Exception as e:  # noqa: BLE001
        record(name, False, "%s: %s" % (type(e).__name__, e))
        return
    record(name, False, "no fault, got %r" % (got,))


def client(name, port=None):
    """A client made from the served WSDL; calls go to this server, not to the
    address the WSDL names."""
    try:
        c = Client("%s/tesk/%s?wsdl" % (BASE, name), location="%s/tesk/%s" % (BASE, name),
                   cache=None, timeout=30)
        if port:
            c.set_options(port=port)
        return c
    except Exception as e:  # noqa: BLE001
        record(name + " WSDL", False, "%s: %s" % (type(e).__name__, e))
        return None


def crlf(sent):
    """What comes back of a text with line ends: suds writes a CR as it is,
    which an XML parser reads as a line feed (a CR survives only as a
    character reference), so the server receives and echoes LFs."""
    return sent.replace("\r\n", "\n").replace("\r", "\n")


def same_struct(got, want):
    return (got is not None and got.varString == want["varString"] and int(got.varInt) == want["varInt"]
            and abs(float(got.varFloat) - want["varFloat"]) < 1e-6)


def make_struct(c, type_name, fields):
    s = c.factory.create(type_name)
    for key, value in fields.items():
        setattr(s, key, value)
    return s


def calculator(name):
    c = client(name)
    if c is None:
        return
    svc = c.service
    for op, a, b, want in (("add", 2, 3, 5), ("sub", 2, 3, -1), ("mul", 6, 7, 42), ("div", 7, 2, 3),
                           ("div", -7, 2, -3)):
        check("%s %s(%d,%d)" % (name, op, a, b), lambda: getattr(svc, op)(a, b), want)
    check_fault(name + " div by zero", lambda: svc.div(1, 0), "Division by zero")
    check_fault(name + " add overflow", lambda: svc.add(2147483647, 1), "Integer overflow")


def interop_base():
    c = client("InteropBase")
    if c is None:
        return
    svc = c.service
    tag = "InteropBase "
    first = {"varString": "struct <&>", "varInt": 7, "varFloat": 1.5}
    second = {"varString": "second", "varInt": -8, "varFloat": 0.25}
    raw = b"\x00\x01binary\xff"
    when = datetime.datetime(2026, 12, 20, 10, 11, 12, tzinfo=datetime.timezone.utc)

    check(tag + "echoString", lambda: svc.echoString("Hello <&> w\u00f6rld"), "Hello <&> w\u00f6rld")
    check(tag + "echoStringArray", lambda: list(svc.echoStringArray(["a", "b c", "<&>"])), ["a", "b c", "<&>"])
    check(tag + "echoInteger", lambda: svc.echoInteger(-42), -42)
    check(tag + "echoIntegerArray", lambda: svc.echoIntegerArray([1, -2, 3]),
          lambda got: [int(x) for x in got] == [1, -2, 3])
    check(tag + "echoFloat", lambda: svc.echoFloat(1.5), lambda got: abs(float(got) - 1.5) < 1e-6)
    check(tag + "echoFloatArray", lambda: svc.echoFloatArray([1.5, -2.25]),
          lambda got: [float(x) for x in got] == [1.5, -2.25])
    check(tag + "echoStruct", lambda: svc.echoStruct(make_struct(c, STRUCT, first)),
          lambda got: same_struct(got, first))
    check(tag + "echoStructArray",
          lambda: svc.echoStructArray([make_struct(c, STRUCT, s) for s in (first, second)]),
          lambda got: len(got) == 2 and same_struct(got[0], first) and same_struct(got[1], second))
    check(tag + "echoVoid", lambda: svc.echoVoid(), None)
    # suds hands base64Binary and hexBinary over as their text forms.
    check(tag + "echoBase64", lambda: svc.echoBase64(base64.b64encode(raw).decode()),
          lambda got: base64.b64decode(str(got)) == raw)
    check(tag + "echoDate", lambda: svc.echoDate(when), lambda got: got == when)
    check(tag + "echoHexBinary", lambda: svc.echoHexBinary("DEADBEEF"), lambda got: str(got).upper() == "DEADBEEF")
    check(tag + "echoDecimal", lambda: svc.echoDecimal(decimal.Decimal("123.456")),
          lambda got: decimal.Decimal(str(got)) == decimal.Decimal("123.456"))
    check(tag + "echoBoolean(true)", lambda: svc.echoBoolean(True), True)
    check(tag + "echoBoolean(false)", lambda: svc.echoBoolean(False), False)
    # An empty array comes back empty. (suds leaves an empty list out of the
    # request altogether; an empty array object of the WSDL's type it sends.)
    check(tag + "echoStringArray empty",
          lambda: svc.echoStringArray(c.factory.create("{http://soapinterop.org/xsd}ArrayOfstring")),
          lambda got: not got)
    check(tag + "echoString CR LF TAB", lambda: svc.echoString("a\r\nb\tc\r"), crlf("a\r\nb\tc\r"))
    # suds sends an int's text as it is given: the server refuses it.
    check_fault(tag + "echoInteger type mismatch", lambda: svc.echoInteger("12abc"),
                "type mismatch: xsd:int expected in element 'inputInteger'", "Client")


def echo_doc():
    c = client("EchoDoc", port="EchoDocPort")
    if c is None:
        return
    tag = "EchoDoc "
    fields = {"varString": "doc <&>", "varInt": -3, "varFloat": 0.25}
    check(tag + "echoString", lambda: c.service.echoString("literal <&>"), "literal <&>")
    check(tag + "echoStruct", lambda: c.service.echoStruct(make_struct(c, STRUCT, fields)),
          lambda got: same_struct(got, fields))
    check(tag + "echoString nil", lambda: c.service.echoString(None), None)
    check(tag + "echoString CR LF TAB", lambda: c.service.echoString("x\r\ny\tz"), crlf("x\r\ny\tz"))
    bad = {"varString": "s", "varInt": "abc", "varFloat": 1.0}
    check_fault(tag + "echoStruct type mismatch", lambda: c.service.echoStruct(make_struct(c, STRUCT, bad)),
                "type mismatch: xsd:int expected in element 'varInt'", "Client")


calculator("Calculator")
calculator("CCalculator")
interop_base()
echo_doc()

failed = [r for r in RESULTS if not r[1]]
for name, ok, detail in RESULTS:
    print("%-4s %s%s" % ("ok" if ok else "FAIL", name, "" if ok else ": " + detail))
print("suds: %d of %d cases passed" % (len(RESULTS) - len(failed), len(RESULTS)))
sys.exit(1 if failed or not RESULTS else 0)
