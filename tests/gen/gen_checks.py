#!/usr/bin/python3
"""The checks of tesk-gen that need no server:

  - refused descriptions and WSDLs: each gives exit status 1 and its message;
  - determinism: the same description gives the same bytes, wherever it lies
    and whatever folder tesk-gen runs in;
  - the shipped sample WSDLs (samples/home/wsdls) are what tesk-gen writes
    from the descriptions beside the sample services;
  - WSDL -> description -> WSDL gives the same document again.

    gen_checks.py TESK_GEN SOURCE_DIR

Prints one line per case and exits 1 when any case fails.
"""
import filecmp
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

TESK_GEN = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
RESULTS = []

GOOD = """service: Good
namespace: http://example.org/Good
style: rpc
operations:
  greet:
    params: [name: string]
    result: string
"""


def record(name, ok, detail=""):
    RESULTS.append((name, ok, detail))


def run(args, cwd=None):
    p = subprocess.run([TESK_GEN] + args, cwd=cwd, capture_output=True, text=True, timeout=60)
    return p.returncode, p.stdout, p.stderr


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


# ---- refused descriptions ------------------------------------------------------
# (case, description text, the message's place and text)
REFUSED = [
    ("not YAML", "service: [unclosed\n", "bad.yaml:2:1: "),
    ("not a mapping", "- a\n- b\n", "bad.yaml:1:1: a description is a mapping"),
    ("unknown key", GOOD + "stlye: rpc\n", "bad.yaml:8:1: unknown key 'stlye' in description"),
    ("no namespace", GOOD.replace("namespace: http://example.org/Good\n", ""), "needs 'namespace'"),
    ("unknown style", GOOD.replace("style: rpc", "style: rpc/literal"),
     "bad.yaml:3:8: style 'rpc/literal' is none of rpc (rpc/encoded) and document (document/literal wrapped)"),
    ("unknown language", GOOD + "language: cobol\n", "language 'cobol' is none of c++ and c"),
    ("unknown type", GOOD.replace("[name: string]", "[name: strnig]"),
     "bad.yaml:6:14: operation 'greet', parameter 'name': unknown type 'strnig'"),
    ("type without reader", GOOD.replace("[name: string]", "[name: gYear]"),
     "type 'gYear' is not supported: the engine has no reader for it"),
    ("array of arrays", GOOD.replace("[name: string]", "[name: \"int[][]\"]"), "arrays of arrays are not supported"),
    ("boolean array", GOOD.replace("[name: string]", "[name: \"boolean[]\"]"),
     "arrays of boolean are not supported: the engine reads no such arrays"),
    ("nillable int", GOOD.replace("[name: string]", "[name: \"int?\"]"),
     "type 'int?' cannot be nillable: only texts (string, anyURI, QName), structs and arrays can be nil"),
    ("keyword name", GOOD.replace("[name: string]", "[class: string]"),
     "operation 'greet': parameter 'class' is a word of C or C++"),
    ("bad name", GOOD.replace("greet:", "greet-all:"), "operation 'greet-all' is no name"),
    ("reserved name", GOOD.replace("greet:", "invoke:"), "operation 'invoke' is taken by the generated code"),
    ("duplicate operation", GOOD + "  greet:\n    params: [x: int]\n", "operation 'greet' is declared twice"),
    ("duplicate parameter", GOOD.replace("[name: string]", "[name: string, name: int]"),
     "operation 'greet' has two parameters named 'name'"),
    ("undeclared fault", GOOD + "    faults: [Oops]\n", "names fault 'Oops', which faults does not declare"),
    ("recursive struct", GOOD + "types:\n  Node:\n    - next: Node\n",
     "struct 'Node' holds itself (Node -> Node): recursive structs are not supported"),
    ("empty struct", GOOD + "types:\n  Empty: []\n", "struct 'Empty' has no fields"),
    ("ArrayOf name", GOOD + "types:\n  ArrayOfThings:\n    - x: int\n", "names starting with ArrayOf are the arrays' own"),
    ("relative namespace", GOOD.replace("http://example.org/Good", "Good"), "namespace 'Good' is no absolute URI"),
    ("no operations", "service: S\nnamespace: urn:s\nstyle: rpc\noperations: {}\n", "operations is a mapping"),
    ("reply name taken", GOOD + "  greetResponse: {}\n",
     "operations 'greet' and 'greetResponse': the reply of the first has the second's name"),
]

with tempfile.TemporaryDirectory() as tmp:
    for case, text, message in REFUSED:
        path = write(tmp, "bad.yaml", text)
        rc, out, err = run([path, "--out", os.path.join(tmp, "out")])
        record("refused: " + case, rc == 1 and message in err and err.startswith(path) and out == "",
               "exit %d, stderr %r" % (rc, err))
    path = write(tmp, "good.yaml", GOOD)
    rc, out, err = run([path, "--out", os.path.join(tmp, "out")])
    record("accepted: the good description", rc == 0 and err == "", "exit %d, stderr %r" % (rc, err))

# ---- the type table ----------------------------------------------------------------
# Every line of include/TeskXsdTypes.def: a type with readers is accepted as a
# parameter and read with its reader, one without readers is refused.
TABLE = os.path.join(SOURCE, "include", "TeskXsdTypes.def")
LINE = re.compile(r'^TESK_XSD_TYPE(_NO_READER)?\(\s*(\w+),\s*"(\w*)",[^,]+,\s*(\w*)')
with tempfile.TemporaryDirectory() as tmp:
    lines = [m.groups() for m in map(LINE.match, open(TABLE)) if m]
    record("type table: lines read", len(lines) > 20, "%d lines" % len(lines))
    for no_reader, tag, name, reader in lines:
        if not name:
            continue
        path = write(tmp, "t.yaml", GOOD.replace("[name: string]", "[name: %s]" % name))
        out = os.path.join(tmp, "out-" + name)
        rc, _, err = run([path, "--out", out])
        if no_reader:
            record("type table: %s refused" % name, rc == 1 and "the engine has no reader for it" in err,
                   "exit %d, stderr %r" % (rc, err))
            continue
        code = open(os.path.join(out, "GoodService.cpp")).read() if rc == 0 else ""
        record("type table: %s read with getElementAs%s" % (name, reader),
               rc == 0 and ("getElementAs%s(" % reader) in code, "exit %d, stderr %r" % (rc, err))

# ---- refused WSDLs: a generated one with one construct changed -----------------------
# (case, sample, text replaced, by what, message)
REFUSED_WSDL = [
    ("not XML", "Calculator", "</definitions>", "", "not well-formed XML"),
    ("rpc/literal", "Calculator", 'use="encoded" namespace="http://tesk.example.org/Calculator" '
     'encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"', 'use="literal"',
     "rpc/literal (operation 'add') is not supported"),
    ("soap:header", "Calculator", '<input><soap:body', '<input><soap:header message="tns:addRequest" part="a" '
     'use="encoded"/><soap:body', "soap:header in operation 'add' is not supported"),
    ("one-way", "Calculator", '<output message="tns:addResponse"/>', '', "operation 'add' is not request-response"),
    ("xsd:choice", "EchoDoc", '<xsd:element name="varFloat" type="xsd:float"/>', '<xsd:choice/>',
     "complexType 'SOAPStruct': xsd:choice in a sequence is not supported"),
    ("optional element", "EchoDoc", '<xsd:element name="varInt" type="xsd:int"/>',
     '<xsd:element name="varInt" type="xsd:int" minOccurs="0"/>', "optional elements are not supported"),
    ("enumeration", "EchoDoc", '<xsd:complexType name="SOAPStruct">',
     '<xsd:simpleType name="Color"><xsd:restriction base="xsd:string"/></xsd:simpleType>'
     '<xsd:complexType name="SOAPStruct">', "xsd:simpleType 'Color' is not supported"),
    ("unknown type", "EchoDoc", '<xsd:element name="varInt" type="xsd:int"/>',
     '<xsd:element name="varInt" type="xsd:gYear"/>', "type xsd:gYear is not supported: the engine has no reader"),
    ("two services", "Calculator", "</definitions>", '<service name="Other"/></definitions>',
     "the document has 2 services; one is supported"),
]
with tempfile.TemporaryDirectory() as tmp:
    for case, sample, old, new, message in REFUSED_WSDL:
        text = open(os.path.join(SOURCE, "samples", "home", "wsdls", sample + ".wsdl")).read()
        if old not in text:
            record("refused WSDL: " + case, False, "the sample has no %r" % old)
            continue
        path = write(tmp, "bad.wsdl", text.replace(old, new, 1))
        rc, out, err = run(["--from-wsdl", path])
        record("refused WSDL: " + case, rc == 1 and message in err and err.startswith(path + ":") and out == "",
               "exit %d, stderr %r" % (rc, err))

# ---- determinism ------------------------------------------------------------------
ALLTYPES = os.path.join(SOURCE, "tests", "gen", "services", "AllTypes.yaml")
with tempfile.TemporaryDirectory() as tmp:
    for lang in ("", "C"):
        desc = os.path.join(SOURCE, "tests", "gen", "services", "AllTypes%s.yaml" % lang)
        other = os.path.join(tmp, "elsewhere", os.path.basename(desc))
        os.makedirs(os.path.dirname(other), exist_ok=True)
        shutil.copy(desc, other)
        a, b = os.path.join(tmp, "a" + lang), os.path.join(tmp, "b" + lang)
        run([desc, "--out", a, "--library", "/lib/x.so"])
        run([os.path.basename(other), "--out", b, "--library", "/lib/x.so"], cwd=os.path.dirname(other))
        names = sorted(os.listdir(a))
        same = names == sorted(os.listdir(b)) and all(filecmp.cmp(os.path.join(a, n), os.path.join(b, n), False)
                                                      for n in names)
        record("deterministic: AllTypes%s, %d files" % (lang, len(names)), same and len(names) == 5, repr(names))
        rc, out, _ = run(["--outputs", desc])
        record("--outputs AllTypes%s names the files written" % lang, rc == 0 and sorted(out.split()) == names,
               repr(out))

# ---- the shipped sample WSDLs --------------------------------------------------------
with tempfile.TemporaryDirectory() as tmp:
    descriptions = sorted(glob.glob(os.path.join(SOURCE, "services", "*", "*.yaml")))
    record("sample descriptions found", len(descriptions) >= 4, repr(descriptions))
    for desc in descriptions:
        rc, _, err = run([desc, "--out", tmp])
        name = os.path.splitext(os.path.basename(desc))[0]
        shipped = os.path.join(SOURCE, "samples", "home", "wsdls", name + ".wsdl")
        same = rc == 0 and os.path.exists(shipped) and filecmp.cmp(os.path.join(tmp, name + ".wsdl"), shipped, False)
        record("shipped %s.wsdl is what tesk-gen writes" % name, same,
               err or "differs: run tesk-gen %s --out DIR and copy DIR/%s.wsdl to samples/home/wsdls" % (desc, name))

# ---- WSDL -> description -> WSDL ------------------------------------------------------
with tempfile.TemporaryDirectory() as tmp:
    descs = sorted(glob.glob(os.path.join(SOURCE, "services", "*", "*.yaml")) +
                   glob.glob(os.path.join(SOURCE, "tests", "gen", "services", "*.yaml")))
    for desc in descs:
        name = os.path.splitext(os.path.basename(desc))[0]
        first = os.path.join(tmp, "first-" + name)
        run([desc, "--out", first])
        wsdl = os.path.join(first, name + ".wsdl")
        lang = "c" if "language: c\n" in open(desc).read() else "c++"
        back = os.path.join(tmp, "back-" + name)
        rc, _, err = run(["--from-wsdl", wsdl, "--language", lang, "--out", back])
        same = rc == 0 and filecmp.cmp(wsdl, os.path.join(back, name + ".wsdl"), False)
        record("round trip: %s.wsdl -> %s.yaml -> %s.wsdl" % (name, name, name), same, err or "the WSDLs differ")

failed = [r for r in RESULTS if not r[1]]
for name, ok, detail in RESULTS:
    print("%-4s %s%s" % ("ok" if ok else "FAIL", name, "" if ok else ": " + detail))
print("gen_checks: %d passed, %d failed" % (len(RESULTS) - len(failed), len(failed)))
sys.exit(1 if failed or not RESULTS else 0)
