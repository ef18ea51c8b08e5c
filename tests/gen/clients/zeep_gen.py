#!/usr/bin/python3
"""Calls every operation of the generated AllTypes services through Python
zeep, reading the WSDL documents tesk-gen wrote as tesk-server serves them,
once per binding (SOAP 1.1 and SOAP 1.2), and checks that each value comes
back exactly as it was sent.

    zeep_gen.py http://127.0.0.1:PORT SERVICE...

Document/literal services are called with every kind of value. zeep sends
SOAP-encoded arrays only as untyped lists of elements, so RPC services are
called with the basic values, structs without arrays, nil and the fault; the
SOAP::Lite and gSOAP clients cover their arrays.

Prints one line per case ("ok", or "FAIL" with what came back) and exits 1
when any case fails.
"""
import datetime
import decimal
import os
import sys

import zeep
from lxml import etree
from zeep import xsd
from zeep.exceptions import Fault
from zeep.plugins import HistoryPlugin
from zeep.transports import Transport

BASE = sys.argv[1].rstrip("/")
SERVICES = sys.argv[2:]
SOAP_ENCODING = "http://schemas.xmlsoap.org/soap/encoding/"
XSI_NIL = "{http://www.w3.org/2001/XMLSchema-instance}nil"
RESULTS = []


class OfflineTransport(Transport):
    """The SOAP encoding schema, which zeep imports for SOAP-encoded arrays,
    from a local copy: the tests run without a network."""

    def load(self, url):
        if url.rstrip("/") == SOAP_ENCODING.rstrip("/"):
            here = os.path.dirname(os.path.abspath(__file__))
            with open(os.path.join(here, "..", "..", "host", "clients", "soap-encoding.xsd"), "rb") as f:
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
    try:
        ok = want(got) if callable(want) else got == want
    except Exception as e:  # noqa: BLE001
        ok = False
        got = "%r (%s: %s)" % (got, type(e).__name__, e)
    record(name, ok, repr(got))


def items(v):
    """An array as a list, whether zeep unwrapped its items or not."""
    if v is None:
        return []
    if not isinstance(v, (list, str)) and hasattr(v, "item"):
        return list(v.item or [])
    return list(v)


UTC = datetime.timezone.utc
WHEN = datetime.datetime(2026, 12, 20, 10, 11, 12, tzinfo=UTC)
BASICS = {
    "vInt": -2147483648, "vBoolean": True, "vUnsignedInt": 4294967295, "vShort": -32768,
    "vUnsignedShort": 65535, "vByte": -128, "vUnsignedByte": 255, "vLong": -9223372036854775808,
    "vInteger": 123456789012, "vUnsignedLong": 18446744073709551615, "vFloat": -0.15625,
    "vDouble": 1.25e300, "vDecimal": decimal.Decimal("-123.456"), "vString": "Hello <&> w\u00f6rld \"'",
    "vAnyURI": "http://example.org/a?b=1&c=2", "vQName": "xsd:int", "vHexBinary": "00FF10",
    "vBase64Binary": b"\x00\x01bin\xff", "vDateTime": WHEN, "vDate": datetime.date(2026, 12, 20),
    "vTime": datetime.time(10, 11, 12), "vDuration": datetime.timedelta(days=1, seconds=3723),
}


def same(want, got):
    """want and got are the same value, as zeep hands values back."""
    if isinstance(want, dict):
        return got is not None and all(same(v, getattr(got, k)) for k, v in want.items())
    if isinstance(want, list):
        got = items(got)
        return len(want) == len(got) and all(same(a, b) for a, b in zip(want, got))
    if isinstance(want, decimal.Decimal):
        return decimal.Decimal(str(got)) == want
    if isinstance(want, datetime.time):  # the reply says UTC
        return (got.hour, got.minute, got.second) == (want.hour, want.minute, want.second)
    if isinstance(want, str) and want == BASICS["vHexBinary"]:
        return str(got).upper() == want
    if isinstance(want, float):
        return float(got) == want
    return got == want


def nil_reply(history):
    """Whether the last reply's result element says xsi:nil."""
    body = history.last_received["envelope"].find("{*}Body")
    wrapper = body[0]
    return len(wrapper) == 1 and wrapper[0].get(XSI_NIL) in ("true", "1")


def reply_nils(history):
    """The local names of the last reply's elements that say xsi:nil."""
    body = history.last_received["envelope"].find("{*}Body")
    return {etree.QName(e).localname for e in body.iter() if e.get(XSI_NIL) in ("true", "1")}


def basic_cases(tag, svc):
    for field, value in BASICS.items():
        op = "echo" + field[1:]
        check(tag + op, lambda op=op, value=value: getattr(svc, op)(value), lambda got, value=value: same(value, got))
    for op, value in [("echoInt", 2147483647), ("echoBoolean", False), ("echoLong", 9007199254740993),
                      ("echoFloat", 3.4028234663852886e38), ("echoDouble", 0.1)]:
        check(tag + op + " " + repr(value), lambda op=op, value=value: getattr(svc, op)(value),
              lambda got, value=value: same(value, got))
    # zeep reads an empty text element as None.
    check(tag + "echoString ''", lambda: svc.echoString(""), lambda got: got in ("", None))


def fault_cases(tag, svc):
    check(tag + "check", lambda: svc.check(5), 5)
    try:
        got = svc.check(-2)
        record(tag + "check fault", False, "no fault, got %r" % (got,))
    except Fault as f:
        record(tag + "check fault", f.message == "negative: -2", "fault: %r" % f.message)
        detail = etree.tostring(f.detail).decode() if f.detail is not None else ""
        record(tag + "fault detail", "below zero" in detail and "-2" in detail, "detail: %r" % detail)
    except Exception as e:  # noqa: BLE001
        record(tag + "check fault", False, "%s: %s" % (type(e).__name__, e))


def document(name, tag, svc, client, history):
    T = lambda n: client.get_type("{http://tesk.example.org/gen/%s/types}%s" % (name, n))  # noqa: E731
    basic_cases(tag, svc)
    check(tag + "echoBasics", lambda: svc.echoBasics(T("Basics")(**BASICS)), lambda got: same(BASICS, got))
    lists = {"ints": [1, -2, 3], "strings": ["a", "b c", "<&>"], "doubles": [1.5, -0.25], "longs": [-9223372036854775808],
             "dates": [WHEN, WHEN], "uris": ["urn:a", "http://b/"]}
    wrapped = {k: {"item": v} for k, v in lists.items()}
    check(tag + "echoLists", lambda: svc.echoLists(T("Lists")(**wrapped)),
          lambda got: all(same(v, getattr(got, k)) for k, v in lists.items()))
    empty = {"ints": [], "strings": [], "doubles": [], "longs": [], "dates": [], "uris": []}
    check(tag + "echoLists empty", lambda: svc.echoLists(T("Lists")(**{k: {"item": []} for k in empty})),
          lambda got: all(items(getattr(got, k)) == [] for k in empty))
    check(tag + "echoIntArray", lambda: svc.echoIntArray({"item": [7, -8, 2147483647]}), [7, -8, 2147483647])
    check(tag + "echoStringArray", lambda: svc.echoStringArray({"item": ["x", "y z"]}), ["x", "y z"])
    inner = {"x": 1, "label": "one"}
    outer = {"name": "outer", "inner": inner, "items": {"item": [inner, {"x": 2, "label": "two"}]},
             "tags": {"item": ["t1"]}, "note": "a note", "extra": {"x": 3, "label": "three"}}
    check(tag + "echoOuter", lambda: svc.echoOuter(T("Outer")(**outer)),
          lambda got: got.name == "outer" and same(inner, got.inner) and [i.x for i in items(got.items)] == [1, 2]
          and items(got.tags) == ["t1"] and got.note == "a note" and same({"x": 3, "label": "three"}, got.extra))
    nils = dict(outer, tags=xsd.Nil, note=xsd.Nil, extra=xsd.Nil)
    # zeep reads a nil struct as one with empty fields: the reply itself is checked.
    check(tag + "echoOuter nil fields", lambda: (svc.echoOuter(T("Outer")(**nils)), reply_nils(history))[1],
          lambda got: {"tags", "extra"} <= got)
    check(tag + "echoOuter nil text field", lambda: (svc.echoOuter(T("Outer")(**nils)), reply_nils(history))[1],
          lambda got: "note" in got)
    check(tag + "echoOuterArray", lambda: svc.echoOuterArray({"item": [T("Outer")(**outer)] * 2}),
          lambda got: len(items(got)) == 2 and all(o.name == "outer" and same(inner, o.inner) for o in items(got)))
    check(tag + "echoOptString nil", lambda: (svc.echoOptString(xsd.Nil), nil_reply(history))[1], True)
    check(tag + "echoOptString", lambda: svc.echoOptString("x"), "x")
    check(tag + "echoOptInner nil", lambda: (svc.echoOptInner(xsd.Nil), nil_reply(history))[1], True)
    check(tag + "echoOptInner", lambda: svc.echoOptInner(T("Inner")(**inner)), lambda got: same(inner, got))
    check(tag + "echoOptArray nil", lambda: (svc.echoOptArray(xsd.Nil), nil_reply(history))[1], True)
    check(tag + "echoOptArray", lambda: svc.echoOptArray({"item": [5]}), [5])
    check(tag + "combine", lambda: svc.combine(3, "x", {"item": [1.5, 2]}), "3|x|1.5|2")
    check(tag + "ping", lambda: svc.ping(), None)
    fault_cases(tag, svc)


def rpc(name, tag, svc, client):
    T = lambda n: client.get_type("{http://tesk.example.org/gen/%s/types}%s" % (name, n))  # noqa: E731
    basic_cases(tag, svc)
    check(tag + "echoBasics", lambda: svc.echoBasics(T("Basics")(**BASICS)), lambda got: same(BASICS, got))
    inner = {"x": -1, "label": "one <&>"}
    check(tag + "echoOptInner", lambda: svc.echoOptInner(T("Inner")(**inner)), lambda got: same(inner, got))
    check(tag + "echoOptString", lambda: svc.echoOptString("x"), "x")
    check(tag + "ping", lambda: svc.ping(), None)
    fault_cases(tag, svc)


for name in SERVICES:
    history = HistoryPlugin()
    try:
        client = zeep.Client("%s/tesk/%s?wsdl" % (BASE, name), transport=OfflineTransport(), plugins=[history])
    except Exception as e:  # noqa: BLE001
        record(name + " WSDL", False, "%s: %s" % (type(e).__name__, e))
        continue
    bindings = list(client.wsdl.bindings.items())
    record(name + " bindings", len(bindings) == 2, repr([q for q, _ in bindings]))
    for qname, binding in bindings:
        svc = client.create_service(qname, "%s/tesk/%s" % (BASE, name))
        tag = "%s %s " % (name, type(binding).__name__)
        if "Doc" in name:
            document(name, tag, svc, client, history)
        else:
            rpc(name, tag, svc, client)

failed = 0
for name, ok, detail in RESULTS:
    if ok:
        print("ok   %s" % name)
    else:
        failed += 1
        print("FAIL %s: %s" % (name, detail))
print("zeep: %d of %d cases passed" % (sum(1 for r in RESULTS if r[1]), len(RESULTS)))
sys.exit(1 if failed or not RESULTS else 0)
