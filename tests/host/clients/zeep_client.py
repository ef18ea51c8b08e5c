#!/usr/bin/python3
"""Calls every operation of the sample services through Python zeep, reading
the WSDL documents that tesk-server serves, once per binding a WSDL offers
(SOAP 1.1 and SOAP 1.2), and checks that each value comes back as it was sent.

    zeep_client.py http://127.0.0.1:PORT

Prints one line per case ("ok" or "FAIL" with what came back) and exits 1
when any case fails.
"""
import datetime
import decimal
import os
import sys

import zeep
from lxml import etree
from zeep.exceptions import Fault
from zeep.transports import Transport

BASE = sys.argv[1].rstrip("/")
RESULTS = []
SOAP_ENCODING = "http://schemas.xmlsoap.org/soap/encoding/"
XSD = "http://www.w3.org/2001/XMLSchema"
XSI = "http://www.w3.org/2001/XMLSchema-instance"
INTEROP_XSD = "http://soapinterop.org/xsd"


class OfflineTransport(Transport):
    """Serves the SOAP encoding schema, which zeep imports for every WSDL with
    SOAP-encoded arrays, from a local copy: the tests run without a network."""

    def load(self, url):
        if url.rstrip("/") == SOAP_ENCODING.rstrip("/"):
            with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "soap-encoding.xsd"), "rb") as f:
                return f.read()
        return super().load(url)


def record(name, ok, detail):
    RESULTS.append((name, ok, detail))


def check(name, call, want):
    try:
        got = call()
    except Exception as e:  # noqa: BLE001 - every failure is a case result
        record(name, False, "%s: %s" % (type(e).__name__, e))
        return
    ok = want(got) if callable(want) else got == want
    record(name, ok, repr(got))


def check_fault(name, call, text, code=None):
    """A fault whose message holds text (and whose code ends in code, the
    local name SOAP 1.1 or 1.2 gives it), with a detail element."""
    try:
        got = call()
    except Fault as f:
        ok = text in (f.message or "")
        if code is not None:
            ok = ok and (f.code or "").split(":")[-1] == code and f.detail is not None
        record(name, ok, "fault: %r code %r detail %r" % (f.message, f.code, f.detail))
        return
    except Exception as e:  # noqa: BLE001
        record(name, False, "%s: %s" % (type(e).__name__, e))
        return
    record(name, False, "no fault, got %r" % (got,))


def services(name):
    """(binding kind, service proxy, client) for every binding of the WSDL."""
    try:
        client = zeep.Client("%s/tesk/%s?wsdl" % (BASE, name), transport=OfflineTransport())
    except Exception as e:  # noqa: BLE001
        record(name + " WSDL", False, "%s: %s" % (type(e).__name__, e))
        return []
    out = []
    for qname, binding in client.wsdl.bindings.items():
        proxy = client.create_service(qname, "%s/tesk/%s" % (BASE, name))
        out.append((type(binding).__name__, proxy, client))
    if not out:
        record(name + " WSDL", False, "no binding")
    return out


def encoded_array(client, array_type, item_type, items):
    """A SOAP-encoded array argument. zeep reads such an array type as a list of
    arbitrary elements, so the items are given as elements with their xsi:type
    (item_type "xsd:int", say, or a function that fills the item itself)."""
    elements = []
    for value in items:
        item = etree.Element("item", nsmap={"xsd": XSD, "xsi": XSI, "s": INTEROP_XSD})
        if callable(item_type):
            item_type(item, value)
        else:
            item.set("{%s}type" % XSI, item_type)
            item.text = str(value)
        elements.append(item)
    return client.get_type("{%s}%s" % (INTEROP_XSD, array_type))(elements)


def struct_item(item, value):
    item.set("{%s}type" % XSI, "s:SOAPStruct")
    for field, kind in (("varString", "xsd:string"), ("varInt", "xsd:int"), ("varFloat", "xsd:float")):
        child = etree.SubElement(item, field)
        child.set("{%s}type" % XSI, kind)
        child.text = str(value[field])


def values(seq):
    """A returned array as a plain list, whatever wrapper zeep puts around it."""
    if seq is None:
        return []
    for attr in ("_value_1", "item", "string", "int", "float"):
        if hasattr(seq, attr) and not isinstance(seq, (list, str)):
            seq = getattr(seq, attr)
            break
    return list(seq)


def same_struct(got, want):
    return (got is not None and got.varString == want["varString"] and got.varInt == want["varInt"]
            and abs(float(got.varFloat) - want["varFloat"]) < 1e-6)


def calculator(name):
    for kind, svc, _ in services(name):
        tag = "%s %s " % (name, kind)
        check(tag + "add", lambda: svc.add(2, 3), 5)
        check(tag + "sub", lambda: svc.sub(2, 3), -1)
        check(tag + "mul", lambda: svc.mul(6, 7), 42)
        check(tag + "div", lambda: svc.div(7, 2), 3)
        check_fault(tag + "div by zero", lambda: svc.div(1, 0), "Division by zero")
        check_fault(tag + "add overflow", lambda: svc.add(2147483647, 1), "Integer overflow")


def interop_base():
    struct = {"varString": "struct <&>", "varInt": 7, "varFloat": 1.5}
    when = datetime.datetime(2026, 12, 20, 10, 11, 12, tzinfo=datetime.timezone.utc)
    for kind, svc, client in services("InteropBase"):
        tag = "InteropBase %s " % kind
        SOAPStruct = client.get_type("{http://soapinterop.org/xsd}SOAPStruct")
        check(tag + "echoString", lambda: svc.echoString("Hello <&> w\u00f6rld"), "Hello <&> w\u00f6rld")
        check(tag + "echoStringArray",
              lambda: values(svc.echoStringArray(encoded_array(client, "ArrayOfstring", "xsd:string",
                                                               ["a", "b c", "<&>"]))),
              ["a", "b c", "<&>"])
        check(tag + "echoInteger", lambda: svc.echoInteger(-42), -42)
        check(tag + "echoIntegerArray",
              lambda: values(svc.echoIntegerArray(encoded_array(client, "ArrayOfint", "xsd:int", [1, -2, 3]))),
              lambda got: [int(x) for x in got] == [1, -2, 3])
        check(tag + "echoFloat", lambda: svc.echoFloat(1.5), lambda got: abs(float(got) - 1.5) < 1e-6)
        check(tag + "echoFloatArray",
              lambda: values(svc.echoFloatArray(encoded_array(client, "ArrayOffloat", "xsd:float", [1.5, -2.25]))),
              lambda got: [float(x) for x in got] == [1.5, -2.25])
        check(tag + "echoStruct", lambda: svc.echoStruct(SOAPStruct(**struct)),
              lambda got: same_struct(got, struct))
        check(tag + "echoStructArray",
              lambda: values(svc.echoStructArray(encoded_array(client, "ArrayOfSOAPStruct", struct_item,
                                                               [struct, struct]))),
              lambda got: len(got) == 2 and all(same_struct(s, struct) for s in got))
        check(tag + "echoVoid", lambda: svc.echoVoid(), None)
        check(tag + "echoBase64", lambda: svc.echoBase64(b"\x00\x01binary\xff"), b"\x00\x01binary\xff")
        check(tag + "echoDate", lambda: svc.echoDate(when), lambda got: got == when)
        # zeep passes hexBinary as its text form.
        check(tag + "echoHexBinary", lambda: svc.echoHexBinary("DEADBEEF"),
              lambda got: str(got).upper() == "DEADBEEF")
        check(tag + "echoDecimal", lambda: svc.echoDecimal(decimal.Decimal("123.456")),
              lambda got: decimal.Decimal(str(got)) == decimal.Decimal("123.456"))
        check(tag + "echoBoolean", lambda: svc.echoBoolean(True), True)
        # Line ends and tabs survive the trip; an empty array is an empty array.
        check(tag + "echoString CR LF TAB", lambda: svc.echoString("a\r\nb\tc\r"), "a\r\nb\tc\r")
        check(tag + "echoStringArray empty",
              lambda: values(svc.echoStringArray(encoded_array(client, "ArrayOfstring", "xsd:string", []))), [])
        # zeep sends an int parameter's text as it is given: the server refuses it.
        check_fault(tag + "echoInteger type mismatch", lambda: svc.echoInteger("12abc"),
                    "type mismatch: xsd:int expected in element 'inputInteger'", "Client")


def echo_doc():
    struct = {"varString": "doc", "varInt": -3, "varFloat": 0.25}
    for kind, svc, client in services("EchoDoc"):
        tag = "EchoDoc %s " % kind
        SOAPStruct = client.get_type("{http://soapinterop.org/xsd}SOAPStruct")
        check(tag + "echoString", lambda: svc.echoString("literal <&>"), "literal <&>")
        check(tag + "echoStruct", lambda: svc.echoStruct(SOAPStruct(**struct)),
              lambda got: same_struct(got, struct))
        check(tag + "echoString nil", lambda: svc.echoString(None), None)
        check(tag + "echoString CR LF TAB", lambda: svc.echoString("x\r\ny\tz"), "x\r\ny\tz")
        # A value of the wrong type: a Client fault (Sender in SOAP 1.2), its
        # message and code read by zeep from the shape of each version.
        bad = {"varString": "s", "varInt": "abc", "varFloat": 1.0}
        check_fault(tag + "echoStruct type mismatch", lambda: svc.echoStruct(SOAPStruct(**bad)),
                    "type mismatch: xsd:int expected in element 'varInt'",
                    "Sender" if "12" in kind else "Client")


calculator("Calculator")
calculator("CCalculator")
interop_base()
echo_doc()

failed = [r for r in RESULTS if not r[1]]
for name, ok, detail in RESULTS:
    print("%-4s %s%s" % ("ok" if ok else "FAIL", name, "" if ok else ": " + detail))
print("zeep: %d of %d cases passed" % (len(RESULTS) - len(failed), len(RESULTS)))
sys.exit(1 if failed or not RESULTS else 0)
