#!/usr/bin/env node
// Calls every operation of the sample services through node-soap (the npm
// package "soap"), reading the WSDL documents that tesk-server serves, and
// checks that each value comes back as it was sent. EchoDoc is called through
// both of its ports, SOAP 1.1 and SOAP 1.2 (node-soap writes a SOAP 1.2
// envelope only when told to with forceSoap12Headers).
//
//   node nodesoap_client.js SOAP_PACKAGE_DIR http://127.0.0.1:PORT
//
// Prints one line per case ("ok" or "FAIL" with what came back) and exits 1
// when any case fails.
'use strict';

const [soapDir, baseArg] = process.argv.slice(2);
if (!soapDir || !baseArg) {
  console.error('usage: nodesoap_client.js SOAP_PACKAGE_DIR http://127.0.0.1:PORT');
  process.exit(2);
}
const soap = require(soapDir);
const BASE = baseArg.replace(/\/+$/, '');
const TIMEOUT_MS = 30000;
const results = [];

function record(name, ok, detail) {
  results.push({ name, ok, detail });
}

// node-soap gives an element that carries xsi:type as {attributes, $value}.
function plain(v) {
  if (v !== null && typeof v === 'object' && !Array.isArray(v) && '$value' in v) return v.$value;
  return v;
}

// The items of a returned SOAP-encoded array, as a list.
function items(v) {
  if (v === undefined || v === null || v.item === undefined) return [];
  return (Array.isArray(v.item) ? v.item : [v.item]).map(plain);
}

function sameStruct(got, want) {
  if (!got) return false;
  return String(plain(got.varString)) === want.varString && Number(plain(got.varInt)) === want.varInt &&
    Math.abs(Number(plain(got.varFloat)) - want.varFloat) < 1e-6;
}

function show(v) {
  try {
    return JSON.stringify(v);
  } catch (e) {
    return String(v);
  }
}

// One call: fn() gives the promise of the reply's result object; want judges it.
async function check(name, fn, want) {
  let got;
  try {
    [got] = await fn();
  } catch (e) {
    record(name, false, `${e.message}${e.body ? ' body: ' + e.body : ''}`);
    return;
  }
  let ok = false;
  try {
    ok = want(got);
  } catch (e) {
    ok = false;
  }
  record(name, ok, show(got));
}

// A fault whose message holds text; with code, its code must end in it.
// SOAP 1.1 faults carry faultcode and faultstring, SOAP 1.2 ones Code/Value
// and Reason/Text.
async function checkFault(name, fn, text, code) {
  try {
    const [got] = await fn();
    record(name, false, `no fault, got ${show(got)}`);
  } catch (e) {
    const fault = e.root && e.root.Envelope && e.root.Envelope.Body && e.root.Envelope.Body.Fault;
    let message = e.message;
    let faultCode = '';
    if (fault && fault.faultstring !== undefined) {
      message = String(plain(fault.faultstring));
      faultCode = String(plain(fault.faultcode));
    } else if (fault && fault.Reason !== undefined) {
      message = String(plain(fault.Reason.Text));
      faultCode = String(plain(fault.Code.Value));
    }
    const ok = message.includes(text) && (code === undefined || faultCode.endsWith(':' + code));
    record(name, ok, `fault: ${message} code ${faultCode}`);
  }
}

// What comes back of a text with line ends from a client that writes CR as
// it is: an XML parser reads it as a line feed.
function crlf(sent) {
  return sent.replace(/\r\n/g, '\n').replace(/\r/g, '\n');
}

async function client(name, options = {}) {
  try {
    return await soap.createClientAsync(`${BASE}/tesk/${name}?wsdl`,
                                        { endpoint: `${BASE}/tesk/${name}`, ...options });
  } catch (e) {
    record(`${name} WSDL`, false, e.message);
    return null;
  }
}

const callOptions = { timeout: TIMEOUT_MS };

async function calculator(name) {
  const c = await client(name);
  if (!c) return;
  const cases = [['add', 2, 3, 5], ['sub', 2, 3, -1], ['mul', 6, 7, 42], ['div', 7, 2, 3], ['div', -7, 2, -3]];
  for (const [op, a, b, want] of cases) {
    await check(`${name} ${op}(${a},${b})`, () => c[`${op}Async`]({ a, b }, callOptions),
                (got) => Number(plain(got[`${op}Return`])) === want);
  }
  await checkFault(`${name} div by zero`, () => c.divAsync({ a: 1, b: 0 }, callOptions), 'Division by zero');
  await checkFault(`${name} add overflow`, () => c.addAsync({ a: 2147483647, b: 1 }, callOptions),
                   'Integer overflow');
}

async function interopBase() {
  const c = await client('InteropBase');
  if (!c) return;
  const tag = 'InteropBase ';
  const ret = (got) => got['return'];
  const first = { varString: 'struct <&>', varInt: 7, varFloat: 1.5 };
  const second = { varString: 'second', varInt: -8, varFloat: 0.25 };
  const raw = Buffer.from([0x00, 0x01, 0x62, 0x69, 0x6e, 0x61, 0x72, 0x79, 0xff]);
  const call = (op, args) => () => c[`${op}Async`](args, callOptions);

  await check(tag + 'echoString', call('echoString', { inputString: 'Hello <&> w\u00f6rld' }),
              (got) => plain(ret(got)) === 'Hello <&> w\u00f6rld');
  await check(tag + 'echoStringArray', call('echoStringArray', { inputStringArray: { item: ['a', 'b c', '<&>'] } }),
              (got) => show(items(ret(got))) === show(['a', 'b c', '<&>']));
  await check(tag + 'echoInteger', call('echoInteger', { inputInteger: -42 }),
              (got) => Number(plain(ret(got))) === -42);
  await check(tag + 'echoIntegerArray', call('echoIntegerArray', { inputIntegerArray: { item: [1, -2, 3] } }),
              (got) => show(items(ret(got)).map(Number)) === show([1, -2, 3]));
  await check(tag + 'echoFloat', call('echoFloat', { inputFloat: 1.5 }),
              (got) => Math.abs(Number(plain(ret(got))) - 1.5) < 1e-6);
  await check(tag + 'echoFloatArray', call('echoFloatArray', { inputFloatArray: { item: [1.5, -2.25] } }),
              (got) => show(items(ret(got)).map(Number)) === show([1.5, -2.25]));
  await check(tag + 'echoStruct', call('echoStruct', { inputStruct: first }), (got) => sameStruct(ret(got), first));
  await check(tag + 'echoStructArray', call('echoStructArray', { inputStructArray: { item: [first, second] } }),
              (got) => {
                const list = Array.isArray(ret(got).item) ? ret(got).item : [ret(got).item];
                return list.length === 2 && sameStruct(list[0], first) && sameStruct(list[1], second);
              });
  // An operation without parts: node-soap writes the RPC wrapper only for null arguments.
  await check(tag + 'echoVoid', call('echoVoid', null), (got) => got === null || Object.keys(got).length === 0);
  // node-soap passes base64Binary, hexBinary, dateTime and decimal as their text forms.
  await check(tag + 'echoBase64', call('echoBase64', { inputBase64: raw.toString('base64') }),
              (got) => Buffer.from(String(plain(ret(got))), 'base64').equals(raw));
  await check(tag + 'echoDate', call('echoDate', { inputDate: '2026-12-20T10:11:12Z' }),
              (got) => new Date(plain(ret(got))).getTime() === Date.UTC(2026, 11, 20, 10, 11, 12));
  await check(tag + 'echoHexBinary', call('echoHexBinary', { inputHexBinary: 'DEADBEEF' }),
              (got) => String(plain(ret(got))).toUpperCase() === 'DEADBEEF');
  await check(tag + 'echoDecimal', call('echoDecimal', { inputDecimal: '123.456' }),
              (got) => Number(plain(ret(got))) === 123.456);
  for (const value of [true, false]) {
    await check(`${tag}echoBoolean(${value})`, call('echoBoolean', { inputBoolean: value }),
                (got) => plain(ret(got)) === value);
  }
  // An empty array, line ends and tabs come back as they went.
  await check(tag + 'echoStringArray empty', call('echoStringArray', { inputStringArray: { item: [] } }),
              (got) => items(ret(got)).length === 0);
  // (node-soap drops blanks at the end of a text it reads, so none is sent.)
  const text = 'a\r\nb\tc';
  await check(tag + 'echoString CR LF TAB', call('echoString', { inputString: text }),
              (got) => [text, crlf(text)].includes(plain(ret(got))));
  // node-soap sends an int's text as it is given: the server refuses it.
  await checkFault(tag + 'echoInteger type mismatch', call('echoInteger', { inputInteger: '12abc' }),
                   "type mismatch: xsd:int expected in element 'inputInteger'", 'Client');
}

// The methods of one port, with a promise for each.
function portMethod(c, port, op) {
  const fn = c.EchoDoc[port][op];
  return (args) => new Promise((resolve, reject) => {
    fn(args, (err, result) => (err ? reject(err) : resolve([result])), callOptions);
  });
}

async function echoDoc() {
  const fields = { varString: 'doc <&>', varInt: -3, varFloat: 0.25 };
  for (const [port, label, options] of [['EchoDocPort', 'SOAP 1.1', {}],
                                        ['EchoDocSoap12Port', 'SOAP 1.2', { forceSoap12Headers: true }]]) {
    const c = await client('EchoDoc', options);
    if (!c) return;
    const tag = `EchoDoc ${label} `;
    await check(tag + 'echoString', () => portMethod(c, port, 'echoString')({ input: 'literal <&>' }),
                (got) => got['return'] === 'literal <&>');
    await check(tag + 'echoStruct', () => portMethod(c, port, 'echoStruct')({ input: fields }),
                (got) => sameStruct(got['return'], fields));
    await check(tag + 'echoString nil', () => portMethod(c, port, 'echoString')({ input: null }),
                (got) => got === null || got['return'] === null || got['return'] === undefined);
    const text = 'x\r\ny\tz';
    await check(tag + 'echoString CR LF TAB', () => portMethod(c, port, 'echoString')({ input: text }),
                (got) => [text, crlf(text)].includes(got['return']));
    await checkFault(tag + 'echoStruct type mismatch',
                     () => portMethod(c, port, 'echoStruct')({ input: { varString: 's', varInt: 'abc', varFloat: 1 } }),
                     "type mismatch: xsd:int expected in element 'varInt'",
                     label === 'SOAP 1.2' ? 'Sender' : 'Client');
  }
}

async function main() {
  await calculator('Calculator');
  await calculator('CCalculator');
  await interopBase();
  await echoDoc();
  const failed = results.filter((r) => !r.ok);
  for (const r of results) console.log(`${r.ok ? 'ok  ' : 'FAIL'} ${r.name}${r.ok ? '' : ': ' + r.detail}`);
  console.log(`node-soap: ${results.length - failed.length} of ${results.length} cases passed`);
  process.exit(failed.length > 0 || results.length === 0 ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAIL client: ${e.stack || e}`);
  process.exit(1);
});
