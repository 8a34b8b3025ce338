#!/usr/bin/env node
// Offline check of the T-SQL statements that the test runs execute.
// Reads the statement log files named on the command line (one statement per
// line, repeats allowed), parses each distinct statement with node-sql-parser's
// TransactSQL grammar and flags what that grammar accepts but the server would
// reject. Writes one "FAIL: <reason>: <statement>" line per faulty statement and
// a closing "N passed, N failed" line to stdout; writes no files.
'use strict';

const fs = require('fs');
const { Parser } = require('node-sql-parser');

const parser = new Parser();
const PARSE_OPTIONS = { database: 'transactsql' };

// Styles of CONVERT that the program relies on; any other style is a fault.
const CONVERT_STYLES = new Set([12, 102, 104, 112, 114, 120]);

// Data types allowed as first CONVERT argument, with the number of numeric
// length/precision arguments each may carry in parentheses.
const CONVERT_TYPES = new Map([
  ['char', 1], ['varchar', 1], ['nchar', 1], ['nvarchar', 1],
  ['binary', 1], ['varbinary', 1],
  ['decimal', 2], ['numeric', 2], ['float', 1],
  ['datetime2', 1], ['time', 1], ['datetimeoffset', 1],
  ['datetime', 0], ['smalldatetime', 0], ['date', 0],
  ['int', 0], ['bigint', 0], ['smallint', 0], ['tinyint', 0], ['bit', 0],
  ['real', 0], ['money', 0], ['smallmoney', 0], ['uniqueidentifier', 0],
]);
// Types that also take (max) instead of a length.
const MAX_TYPES = new Set(['varchar', 'nvarchar', 'varbinary']);

// Datepart keywords and abbreviations that DATEADD and DATEDIFF accept.
const DATEPARTS = new Set([
  'year', 'yy', 'yyyy', 'quarter', 'qq', 'q', 'month', 'mm', 'm',
  'dayofyear', 'dy', 'y', 'day', 'dd', 'd', 'week', 'wk', 'ww',
  'weekday', 'dw', 'w', 'hour', 'hh', 'minute', 'mi', 'n',
  'second', 'ss', 's', 'millisecond', 'ms', 'microsecond', 'mcs',
  'nanosecond', 'ns',
]);

const SQLITE_FUNCTIONS = ['date', 'strftime', 'julianday', 'ifnull', 'printf'];
const CHECKED_FUNCTIONS = ['CONVERT', 'DATEADD', 'DATEDIFF'];
const STATEMENT_TYPES = new Set(['select', 'insert', 'update', 'delete']);
// Besides those, the connection set-up and the run's locks: a lock wait in
// milliseconds, and the session-owned application locks.
const PROCEDURES = new Set(['sp_getapplock', 'sp_releaseapplock']);

// Whether a statement of another kind is one of the few the program runs.
function allowedOther(stmt) {
  if (stmt.type === 'exec') {
    return !!stmt.module && !stmt.module.db && PROCEDURES.has(String(stmt.module.table).toLowerCase());
  }
  if (stmt.type === 'set') {
    const e = stmt.expr || [];
    return e.length === 1 && e[0].left && String(e[0].left.value).toLowerCase() === 'lock_timeout' &&
      e[0].right && e[0].right.type === 'number';
  }
  return false;
}

// Splits a statement at single-quoted literals ('' is an escaped quote inside
// one). Returns { numbered, masked, unterminated }: numbered has every ? outside
// literals replaced by @p1, @p2, ...; masked has each literal emptied to '' so
// that text checks never look inside string contents.
function scanStatement(text) {
  let numbered = '';
  let masked = '';
  let inString = false;
  let marker = 0;
  for (const ch of text) {
    if (ch === "'") {
      inString = !inString;
      numbered += ch;
      if (!inString) masked += "''";
      continue;
    }
    if (inString) {
      numbered += ch;
      continue;
    }
    if (ch === '?') {
      marker += 1;
      numbered += '@p' + marker;
    } else {
      numbered += ch;
    }
    masked += ch;
  }
  return { numbered, masked, unterminated: inString };
}

// A word outside string literals, not part of a longer identifier.
function wordPattern(word, follow) {
  return new RegExp('(?:^|[^A-Za-z0-9_@#$])' + word + follow, 'i');
}

function countCalls(masked, name) {
  const re = new RegExp('(?:^|[^A-Za-z0-9_@#$])' + name + '\\s*\\(', 'gi');
  return (masked.match(re) || []).length;
}

// Collects every function-call node of the parse tree, at any depth
// (subselects, INSERT ... SELECT, SET lists, CASE branches).
function collectFunctions(node, out) {
  if (Array.isArray(node)) {
    for (const item of node) collectFunctions(item, out);
  } else if (node !== null && typeof node === 'object') {
    if (node.type === 'function') out.push(node);
    for (const key of Object.keys(node)) collectFunctions(node[key], out);
  }
  return out;
}

// True when some (sub)select of the tree carries a LIMIT clause.
function hasLimit(node) {
  if (Array.isArray(node)) return node.some(hasLimit);
  if (node === null || typeof node !== 'object') return false;
  if (node.limit && Array.isArray(node.limit.value) && node.limit.value.length > 0) return true;
  return Object.keys(node).some((key) => hasLimit(node[key]));
}

function functionName(fn) {
  const name = fn.name;
  if (typeof name === 'string') return name;
  if (name && Array.isArray(name.name) && name.name.length > 0) {
    return String(name.name[name.name.length - 1].value);
  }
  return '';
}

function functionArgs(fn) {
  if (fn.args && Array.isArray(fn.args.value)) return fn.args.value;
  return [];
}

// Name of a bare (unqualified) column reference, else null. Keywords such as
// datepart names and parameterless types come out of the parser this way.
function bareName(node) {
  if (!node || node.type !== 'column_ref' || node.table || node.db || node.schema) return null;
  const col = node.column;
  if (typeof col === 'string') return col;
  if (col && col.expr && typeof col.expr.value === 'string') return col.expr.value;
  return null;
}

function isType(node) {
  const bare = bareName(node);
  if (bare !== null) return CONVERT_TYPES.has(bare.toLowerCase());
  if (!node || node.type !== 'function') return false;
  const name = functionName(node).toLowerCase();
  if (!CONVERT_TYPES.has(name)) return false;
  const args = functionArgs(node);
  if (args.length === 1 && MAX_TYPES.has(name) && (bareName(args[0]) || '').toLowerCase() === 'max') {
    return true;
  }
  return args.length >= 1 && args.length <= CONVERT_TYPES.get(name) &&
    args.every((a) => a.type === 'number' && Number.isInteger(a.value) && a.value > 0);
}

function checkConvert(fn, faults) {
  const args = functionArgs(fn);
  if (args.length < 2 || args.length > 3) {
    faults.push('CONVERT takes 2 or 3 arguments');
    return;
  }
  if (!isType(args[0])) faults.push('CONVERT without a data type as first argument');
  if (args.length === 3) {
    const style = args[2];
    if (style.type !== 'number' || !CONVERT_STYLES.has(style.value)) {
      faults.push('CONVERT style other than 12, 102, 104, 112, 114, 120');
    }
  }
}

function checkDateFunction(fn, name, faults) {
  const args = functionArgs(fn);
  if (args.length !== 3) faults.push(name + ' needs exactly 3 arguments');
  const part = args.length > 0 ? bareName(args[0]) : null;
  if (part === null || !DATEPARTS.has(part.toLowerCase())) {
    faults.push(name + ' without a datepart keyword as first argument');
  }
}

// Returns the list of faults of one statement; an empty list means it passes.
function checkStatement(text) {
  const faults = [];
  const { numbered, masked, unterminated } = scanStatement(text);
  if (unterminated) faults.push('unterminated string literal');

  // Text checks, outside string literals.
  if (masked.includes('||')) faults.push('|| concatenation');
  if (masked.includes('"')) faults.push('double quotes');
  for (const fn of SQLITE_FUNCTIONS) {
    if (wordPattern(fn, '\\s*\\(').test(masked)) faults.push('SQLite function ' + fn);
  }
  if (wordPattern('CURRENT_TIMESTAMP', '\\s*\\(').test(masked)) faults.push('CURRENT_TIMESTAMP()');

  let ast;
  try {
    ast = parser.astify(numbered, PARSE_OPTIONS);
  } catch (err) {
    const offset = err.location && err.location.start ? err.location.start.offset : -1;
    let where = ': ' + String(err.message).split('\n')[0];
    if (offset >= numbered.length) where = ' at end of statement';
    else if (offset >= 0) where = ' at column ' + (offset + 1) + ' near "' + numbered.slice(offset, offset + 24) + '"';
    faults.push('parse error' + where);
    return faults;
  }

  // The grammar turns some texts it does not understand into other statement
  // kinds (e.g. variable assignments); the tree checks below would then see
  // nothing, so such a parse is a fault of its own.
  const statements = Array.isArray(ast) ? ast : [ast];
  if (statements.length === 1 && statements[0] && allowedOther(statements[0])) return faults;
  if (statements.length !== 1 || !statements[0] || !STATEMENT_TYPES.has(statements[0].type)) {
    const kinds = statements.map((s) => (s && s.type) || (s && s.stmt && s.stmt.type) || '?');
    faults.push('not parsed as one SELECT, INSERT, UPDATE or DELETE (got ' + kinds.join(', ') + ')');
    return faults;
  }

  if (hasLimit(ast)) faults.push('LIMIT');

  const functions = collectFunctions(ast, []);
  for (const name of CHECKED_FUNCTIONS) {
    const calls = functions.filter((fn) => functionName(fn).toUpperCase() === name);
    // Every call in the text must be a call node in the tree, or the
    // argument checks would silently skip it.
    if (calls.length !== countCalls(masked, name)) {
      faults.push(name + ' not recognised as a function call by the parser');
    }
    for (const fn of calls) {
      if (name === 'CONVERT') checkConvert(fn, faults);
      else checkDateFunction(fn, name, faults);
    }
  }
  return [...new Set(faults)];
}

// Reads the given files and checks each distinct statement. Returns the exit
// code: 0 when every statement passed and every file was readable, else 1.
function run(files, out) {
  let passed = 0;
  let failed = 0;
  const seen = new Set();
  const statements = [];
  for (const file of files) {
    let content;
    try {
      content = fs.readFileSync(file, 'utf8');
    } catch (err) {
      out('FAIL: cannot read file (' + (err.code || err.message) + '): ' + file);
      failed += 1;
      continue;
    }
    for (const raw of content.split('\n')) {
      const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
      if (line.trim() === '' || seen.has(line)) continue;
      seen.add(line);
      statements.push(line);
    }
  }
  for (const statement of statements) {
    const faults = checkStatement(statement);
    if (faults.length === 0) {
      passed += 1;
    } else {
      failed += 1;
      out('FAIL: ' + faults.join('; ') + ': ' + statement);
    }
  }
  out(passed + ' passed, ' + failed + ' failed');
  return failed === 0 ? 0 : 1;
}

module.exports = { checkStatement, scanStatement, run };

if (require.main === module) {
  const files = process.argv.slice(2);
  if (files.length === 0) {
    process.stderr.write('usage: node check.js FILE...\n');
    process.exitCode = 1;
  } else {
    // A closed pipe (e.g. output cut by head) must not turn into a stack trace.
    process.stdout.on('error', () => {});
    process.exitCode = run(files, (line) => process.stdout.write(line + '\n'));
  }
}
