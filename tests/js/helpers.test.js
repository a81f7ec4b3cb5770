// Shared text and number helpers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { buildCsv, calcByteLen, comma, escapeHtml, hostOf } from '../../ui/core/helpers.js';

test('escapeHtml', () => {
  const cases = [
    { name: 'null', input: null, want: '' },
    { name: 'undefined', input: undefined, want: '' },
    { name: 'zero', input: 0, want: '0' },
    { name: 'all five characters', input: `<a href="x">'&'</a>`, want: '&lt;a href=&quot;x&quot;&gt;&#039;&amp;&#039;&lt;/a&gt;' },
    { name: 'already escaped text is escaped again', input: '&amp;', want: '&amp;amp;' },
  ];
  for (const c of cases) assert.equal(escapeHtml(c.input), c.want, c.name);
});

test('comma', () => {
  const cases = [
    { name: 'grouping', input: 1234567, want: '1,234,567' },
    { name: 'empty text', input: '', want: '0' },
    { name: 'null', input: null, want: '0' },
    { name: 'numeric text', input: '98000', want: '98,000' },
    { name: 'three decimals, rounded', input: 1.23456, want: '1.235' },
    { name: 'no number', input: 'abc', want: 'NaN' },
  ];
  for (const c of cases) assert.equal(comma(c.input), c.want, c.name);
});

test('comma writes what the ko-KR formatter writes', () => {
  // comma groups by hand (the formatter is slow to create at page start); it must not drift from it.
  const intl = new Intl.NumberFormat('ko-KR', { maximumFractionDigits: 3 });
  const values = [0, -0, -1234567.891, 1.0005, 2.0015, 8.0005, 0.0005, -0.0005, 0.0004999, 999.9995, 999999.9996,
    0.1 + 0.2, 123.4565, 1e-7, -1e-7, 5e-324, 9.999e20, 1e21, 2 ** 53 + 2, Infinity, -Infinity];
  for (const v of values) assert.equal(comma(v), intl.format(v), String(v));
});

// The marketplaces' byte count is written again in the cloud stand-in; both read this table.
const byteLengthCases = JSON.parse(fs.readFileSync(new URL('../fixtures/cases/option_byte_length.json', import.meta.url), 'utf8'));

test('calcByteLen', () => {
  assert.ok(byteLengthCases.length > 0);
  for (const c of byteLengthCases) assert.equal(calcByteLen(c.input), c.expected, c.name);
  // Texts the stand-in never receives: no text at all, and a UTF-16 unit that is half a pair.
  const pageOnly = [
    { name: 'missing', input: undefined, want: 0 },
    { name: 'null', input: null, want: 0 },
    { name: 'a lone surrogate counts 2', input: '\ud800', want: 2 },
  ];
  for (const c of pageOnly) assert.equal(calcByteLen(c.input), c.want, c.name);
});

test('buildCsv', () => {
  const csv = buildCsv(['a', 'b"c'], [['say "hi"', null], [1, undefined]]);
  assert.equal(csv, '\uFEFF"a","b""c"\r\n"say ""hi""",""\r\n"1",""');
});

test('CSV cells for Excel and for a warehouse system that imports the file', () => {
  const cases = [
    // value, Excel form, import form
    ['123456789012', '="123456789012"', '123456789012'],
    ['0123', '="0123"', '0123'],
    ['12345', '12345', '12345'],
    ['=HYPERLINK("x")', "'=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"],
    ['@SUM(A1)', "'@SUM(A1)", "'@SUM(A1)"],
    ['-5', '-5', '-5'],
    [7, '7', '7'],
  ];
  for (const [value, excel, imported] of cases) {
    const quoted = (text) => `"${text.replace(/"/g, '""')}"`;
    assert.equal(buildCsv(['h'], [[value]]), `\uFEFF"h"\r\n${quoted(excel)}`, `excel ${value}`);
    assert.equal(buildCsv(['h'], [[value]], 'import'), `\uFEFF"h"\r\n${quoted(imported)}`, `import ${value}`);
  }
});

test('hostOf', () => {
  assert.equal(hostOf('https://erp.example.com'), 'erp.example.com');
  assert.equal(hostOf('http://127.0.0.1:18600'), '127.0.0.1');
  assert.equal(hostOf(''), '');
});
