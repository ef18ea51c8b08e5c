#!/usr/bin/python3
"""The Counter service through python zeep, from the WSDL tesk-server serves:
one client counts 1, 2, 3 in its session (its HTTP session sends the cookie
TESK_SESSION back), a second client starts a session of its own at 1.

    counter_zeep.py http://127.0.0.1:PORT

Exit status 0 when every count is right, 1 otherwise, 77 without zeep.
"""
import sys

try:
    import zeep
except ImportError as e:  # pragma: no cover
    print("skipped:", e)
    sys.exit(77)

BASE = sys.argv[1].rstrip("/")


def counter():
    client = zeep.Client(BASE + "/tesk/Counter?wsdl")
    return client.create_service("{http://tesk.example.org/Counter}CounterBinding", BASE + "/tesk/Counter")


first, second = counter(), counter()
got = [first.increment(), first.increment(), first.increment(), first.get(),
       second.increment(), first.get(), second.get()]
want = [1, 2, 3, 3, 1, 3, 1]
print("counts:", got)
sys.exit(0 if got == want else 1)
