#!/usr/bin/python3
"""tesk-server under load and abuse: the figures behind the host's deadlines,
worker pool and reply buffers. Starts the server on a free port against the
default home of a build, runs one case and prints what it measured.

    bench/http/abuse.py [--build DIR] [--arg=--threads=2 ...] CASE

Cases:
  hol     head of line: one connection sends a large request (an echoString
          whose element carries a long attribute, --large-mib MiB) while sixteen
          kept-alive connections send Calculator adds; prints the large
          request's time and the slowest add issued while it ran
  slow    200 clients sending one byte a second (100 of them trickle their
          request head, 100 a request body); prints how many the server has cut
          after 5, 10, 15 and 30 seconds
  fds     1000 clients that go away at once (250 each: in the middle of the
          request head, in the middle of a 1 MiB body, after the first bytes
          of a 1 MiB reply, and after sending a request without reading its
          reply); prints the server's descriptor count before, then after 0.5,
          1, 2, 5 and 35 seconds
  stress  64 and 256 connections of echoString(64 KiB) and
          echoIntegerArray(1000), each reply read slowly and compared byte for
          byte with the reply to the same request on a quiet server (but for
          the processing time InteropBase reports); prints requests, wrong
          statuses and wrong bodies
"""
import argparse
import os
import random
import re
import selectors
import socket
import subprocess
import sys
import threading
import time

ENV = ('<?xml version="1.0" encoding="utf-8"?><SOAP-ENV:Envelope '
       'xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
       'xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
       'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
       'xmlns:enc="http://schemas.xmlsoap.org/soap/encoding/"><SOAP-ENV:Body>%s'
       '</SOAP-ENV:Body></SOAP-ENV:Envelope>')


# The processing-time handler of InteropBase writes how long each request took.
PROCESSING_TIME = re.compile(rb'(<(\w+:)?ProcessingTime[^>]*>)\d+<')


def comparable(body):
    return PROCESSING_TIME.sub(rb'\g<1>0<', body)


def add_body():
    return (ENV % ('<ns1:add xmlns:ns1="http://tesk.example.org/Calculator"><a xsi:type="xsd:int">2</a>'
                   '<b xsi:type="xsd:int">3</b></ns1:add>')).encode()


def echo_string_body(n, attribute=0):
    attr = (' junk="%s"' % ('a' * attribute)) if attribute else ''
    return (ENV % ('<ns1:echoString xmlns:ns1="http://soapinterop.org/"><inputString xsi:type="xsd:string"%s>'
                   '%s</inputString></ns1:echoString>' % (attr, 'x' * n))).encode()


def echo_int_array_body(n):
    items = ''.join('<item xsi:type="xsd:int">%d</item>' % (i * 7 - 3000) for i in range(n))
    return (ENV % ('<ns1:echoIntegerArray xmlns:ns1="http://soapinterop.org/"><inputIntegerArray '
                   'xsi:type="enc:Array" enc:arrayType="xsd:int[%d]">%s</inputIntegerArray>'
                   '</ns1:echoIntegerArray>' % (n, items))).encode()


def post(service, action, body, extra=b''):
    return (b'POST /tesk/%s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n'
            b'SOAPAction: "%s"\r\n%sContent-Length: %d\r\n\r\n' % (service.encode(), action.encode(), extra,
                                                                    len(body))) + body


def add_request():
    return post('Calculator', 'http://tesk.example.org/Calculator#add', add_body())


class Server:
    def __init__(self, build, args):
        self.proc = subprocess.Popen([os.path.join(build, 'bin', 'tesk-server'), '--home',
                                      os.path.join(build, 'home'), '--port', '0'] + args,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.proc.stdout.readline().decode()
        if not line.startswith('listening on http://'):
            sys.exit('tesk-server did not start: %s %s' % (line, self.proc.stderr.read().decode()))
        self.port = int(line.strip().rstrip('/').rsplit(':', 1)[1])

    def fds(self):
        return len(os.listdir('/proc/%d/fd' % self.proc.pid))

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(60)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def connect(port):
    s = socket.create_connection(('127.0.0.1', port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_response(s, slow=False, timeout=120):
    """(status, body) of one response; slow: small reads with pauses."""
    s.settimeout(timeout)
    data = b''
    while b'\r\n\r\n' not in data:
        chunk = s.recv(65536)
        if not chunk:
            return 0, b''
        data += chunk
    head, _, rest = data.partition(b'\r\n\r\n')
    lines = head.split(b'\r\n')
    status = int(lines[0].split()[1])
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(b':')
        if name.strip().lower() == b'content-length':
            length = int(value.strip())
    body = rest
    while len(body) < length:
        chunk = s.recv(4096 if slow else 1 << 20)
        if not chunk:
            break
        body += chunk
        if slow:
            time.sleep(0.0005)
    return status, body[:length]


def exchange(port, req):
    s = connect(port)
    try:
        s.sendall(req)
        return read_response(s)
    finally:
        s.close()


# ---- head of line --------------------------------------------------------

def case_hol(server, opts):
    large = post('InteropBase', 'http://soapinterop.org/#echoString',
                 echo_string_body(16, attribute=opts.large_mib << 20))
    # Sixteen connections opened one after the other, so that they spread over
    # the server's I/O threads; the large request goes on one in the middle.
    conns = []
    for _ in range(17):
        c = connect(server.port)
        c.sendall(add_request())
        read_response(c)
        conns.append(c)
        time.sleep(0.005)
    big = conns.pop(8)
    done = threading.Event()
    worst = [0.0]
    count = [0]

    def adder(c):
        while True:
            t0 = time.monotonic()
            if done.is_set():
                break
            c.sendall(add_request())
            status, _ = read_response(c)
            # Counted when it was sent while the large request ran.
            worst[0] = max(worst[0], time.monotonic() - t0)
            count[0] += 1
            time.sleep(0.01)

    t0 = time.monotonic()
    big.sendall(large)
    threads = [threading.Thread(target=adder, args=(c,)) for c in conns]
    for t in threads:
        t.start()
    status, _ = read_response(big)
    large_time = time.monotonic() - t0
    done.set()
    for t in threads:
        t.join()
    print('large request (%d MiB attribute): status %d in %.0f ms; %d adds meanwhile, slowest %.1f ms'
          % (opts.large_mib, status, large_time * 1000, count[0], worst[0] * 1000))


# ---- slow clients --------------------------------------------------------

def case_slow(server, opts):
    head = add_request()
    split = head.index(b'\r\n\r\n') + 4
    clients = []
    for i in range(200):
        s = connect(server.port)
        s.setblocking(False)
        # Even: the head a byte a second. Odd: the head at once, the body a byte a second.
        pending = head if i % 2 == 0 else head[split:]
        if i % 2 == 1:
            s.sendall(head[:split])
        clients.append([s, pending, False])
    start = time.monotonic()
    marks = [5, 10, 15, 30]
    while marks:
        for c in clients:
            if c[2]:
                continue
            try:
                c[0].send(c[1][:1])
                c[1] = c[1][1:] or head
                data = c[0].recv(4096)
                if data == b'' or data.startswith(b'HTTP/1.1 4'):
                    c[2] = True
            except BlockingIOError:
                pass
            except OSError:
                c[2] = True
        time.sleep(max(0.0, 1.0 - (time.monotonic() - start) % 1.0))
        elapsed = time.monotonic() - start
        if elapsed >= marks[0]:
            cut = sum(1 for c in clients if c[2])
            print('after %2d s: %3d of 200 slow clients cut (head %d, body %d)' % (
                marks[0], cut, sum(1 for i, c in enumerate(clients) if c[2] and i % 2 == 0),
                sum(1 for i, c in enumerate(clients) if c[2] and i % 2 == 1)))
            marks.pop(0)
    for c in clients:
        c[0].close()


# ---- descriptors ---------------------------------------------------------

def case_fds(server, opts):
    for _ in range(16):  # every I/O thread has served a connection (and opened its event loop)
        exchange(server.port, add_request())
    baseline = server.fds()
    big = post('InteropBase', 'http://soapinterop.org/#echoString', echo_string_body(1 << 20))
    kinds = [i % 4 for i in range(1000)]
    random.Random(1).shuffle(kinds)
    socks = []
    for kind in kinds:
        s = connect(server.port)
        if kind == 0:
            s.sendall(big[:20])                      # in the middle of the head
        elif kind == 1:
            s.setblocking(False)                     # in the middle of the body
            try:
                s.send(big[:len(big) // 2])
            except BlockingIOError:
                pass
        else:
            s.sendall(big)                           # 2: reads a little of the reply; 3: reads nothing
        socks.append((kind, s))
    peak = server.fds()
    # Every client but those reading the start of their reply goes at once,
    # while the server still reads bodies and runs echoes.
    for kind, s in socks:
        if kind != 2:
            s.close()
    for kind, s in socks:
        if kind == 2:
            s.settimeout(60)
            s.recv(1000)
            s.close()
    t0 = time.monotonic()
    out = []
    back = None
    for mark in (0.5, 1, 2, 5, 35):
        while time.monotonic() - t0 < mark:
            if back is None and server.fds() <= baseline:
                back = time.monotonic() - t0
            time.sleep(0.01)
        out.append('%gs: %d' % (mark, server.fds()))
        if back is not None and mark >= 5:
            break
    print('descriptors: baseline %d, with 1000 clients %d; after they went away %s; back to baseline %s'
          % (baseline, peak, ', '.join(out), 'after %.2f s' % back if back is not None else 'never'))


# ---- stress --------------------------------------------------------------

def case_stress(server, opts):
    reqs = [post('InteropBase', 'http://soapinterop.org/#echoString', echo_string_body(64 * 1024)),
            post('InteropBase', 'http://soapinterop.org/#echoIntegerArray', echo_int_array_body(1000))]
    expected = []
    for r in reqs:
        status, body = exchange(server.port, r)
        if status != 200:
            sys.exit('quiet server answered %d' % status)
        expected.append(comparable(body))
    for conns in (64, 256):
        stop = time.monotonic() + opts.seconds
        counts = {'requests': 0, 'status': 0, 'body': 0}
        lock = threading.Lock()

        def client(k):
            s = connect(server.port)
            i = k
            while time.monotonic() < stop:
                which = i % 2
                i += 1
                try:
                    s.sendall(reqs[which])
                    status, body = read_response(s, slow=(k % 4 == 0))
                except OSError:
                    status, body = 0, b''
                with lock:
                    counts['requests'] += 1
                    if status != 200:
                        counts['status'] += 1
                    elif comparable(body) != expected[which]:
                        counts['body'] += 1
                if status == 0:
                    s.close()
                    s = connect(server.port)
            s.close()

        threads = [threading.Thread(target=client, args=(k,)) for k in range(conns)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print('%3d connections, %d s: %d requests, %d wrong status, %d wrong body'
              % (conns, opts.seconds, counts['requests'], counts['status'], counts['body']))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--build', default='build')
    p.add_argument('--arg', action='append', default=[], help='a tesk-server option (repeatable)')
    p.add_argument('--large-mib', type=int, default=4)
    p.add_argument('--seconds', type=int, default=10)
    p.add_argument('case', choices=['hol', 'slow', 'fds', 'stress'])
    opts = p.parse_args()
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    args = []
    for a in opts.arg:
        args += a.split('=', 1) if a.startswith('--') and '=' in a else [a]
    server = Server(opts.build, args)
    try:
        globals()['case_' + opts.case](server, opts)
    finally:
        server.stop()


if __name__ == '__main__':
    main()
