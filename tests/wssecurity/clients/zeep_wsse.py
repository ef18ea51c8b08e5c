#!/usr/bin/python3
"""Calls Calculator.add through Python zeep with its WS-Security
UsernameToken, text and digest, against a server whose Calculator admits the
role "calc" only (alice has it, bob has not).

    zeep_wsse.py http://127.0.0.1:PORT ALICE_PASSWORD BOB_PASSWORD

Prints one line per case and exits 1 when any case fails.
"""
import datetime
import sys

import zeep
from zeep.exceptions import Fault
from zeep.wsse.username import UsernameToken

BASE, ALICE, BOB = sys.argv[1].rstrip("/"), sys.argv[2], sys.argv[3]
RESULTS = []


def calculator(token):
    client = zeep.Client("%s/tesk/Calculator?wsdl" % BASE, wsse=token)
    binding = next(iter(client.wsdl.bindings))
    return client.create_service(binding, "%s/tesk/Calculator" % BASE)


def case(name, token, want):
    try:
        got = str(calculator(token).add(2, 3))
    except Fault as f:
        got = f.message
    except Exception as e:  # noqa: BLE001 - every failure is a case result
        got = "%s: %s" % (type(e).__name__, e)
    RESULTS.append((name, got == want, got))


now = datetime.datetime.utcnow()
case("text", UsernameToken("alice", ALICE), "5")
case("digest", UsernameToken("alice", ALICE, use_digest=True), "5")
case("digest, zulu time", UsernameToken("alice", ALICE, use_digest=True, zulu_timestamp=True), "5")
case("text, wrong password", UsernameToken("alice", BOB), "wsse:FailedAuthentication")
case("digest, wrong password", UsernameToken("alice", BOB, use_digest=True), "wsse:FailedAuthentication")
case("text, unknown user", UsernameToken("nobody", ALICE), "wsse:FailedAuthentication")
case("text, user without the role", UsernameToken("bob", BOB), "Not authorized")
case("digest, stale Created",
     UsernameToken("alice", ALICE, use_digest=True, created=now - datetime.timedelta(hours=1)),
     "wsse:FailedAuthentication")
fixed = dict(use_digest=True, nonce="zeep-replayed-nonce-%s" % now.timestamp(), created=now)
case("digest, first use of a nonce", UsernameToken("alice", ALICE, **fixed), "5")
case("digest, the same nonce again", UsernameToken("alice", ALICE, **fixed), "wsse:FailedAuthentication")
case("no token", None, "Not authorized")

for name, ok, got in RESULTS:
    print("%s %s%s" % ("ok  " if ok else "FAIL", name, "" if ok else ": got %r" % got))
print("zeep: %d of %d cases passed" % (sum(1 for r in RESULTS if r[1]), len(RESULTS)))
sys.exit(0 if all(r[1] for r in RESULTS) else 1)
