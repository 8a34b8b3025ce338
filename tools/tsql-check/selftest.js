#!/usr/bin/env node
// Self-test of the T-SQL statement checker: statements that must pass, one
// faulty statement per rule (with the rule it must be flagged for), marker
// numbering, and the command-line contract (distinct lines, summary line,
// exit codes). Writes its input files into a temporary folder and removes it.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { checkStatement, scanStatement } = require('./check.js');

const GOOD = [
  'SELECT CONVERT(char(11), CURRENT_TIMESTAMP, 104) + CONVERT(char(8), CURRENT_TIMESTAMP, 114)',
  'SELECT MNDSTO FROM ZTAZENTRAL.ZTA112MND WHERE UPPER(MNDSCH) = ?',
  'UPDATE MANDANT1.O1001AbrKreis SET AkrAdt = ? WHERE AkrNum = ?',
  'SELECT TOP 1 ZuoKst FROM MANDANT1.Zta311Zuo WHERE ZuoPnr = ? AND CONVERT(char(10), ZuoGvo, 102) <= ?',
  'INSERT INTO MANDANT1.Zta331Zk1 (Zk1Abr, Zk1Bdt, Zk1Dat) VALUES (?, CONVERT(datetime, ?, 102), CURRENT_TIMESTAMP)',
  'INSERT INTO MANDANT1.Zta331Zk1 (Zk1Bdt) VALUES (DATEADD(month, 1, CONVERT(datetime, ?, 102)))',
  'SELECT DATEDIFF(day, CONVERT(datetime, ?, 102), CONVERT(datetime, ?, 102))',
  'SELECT COALESCE(MIN(Zk1Lfn), -1), COALESCE(MAX(Zk1Lfn), 0) FROM MANDANT1.Zta331Zk1 WHERE Zk1Abr = ? AND Zk1Lfn < 1000',
  'UPDATE MANDANT1.Zta331Zk1 SET Zk1Std = Zk1Std + ?, Zk1Tge = Zk1Tge + ? WHERE Zk1Abr = ? AND CONVERT(char(10), Zk1Bdt, 102) = ?',
  'SELECT DISTINCT Lu1Flg FROM MANDANT1.Zta171Lu1 WHERE Lu1Num = ? AND Lu1Flg > 0 ORDER BY Lu1Flg',
  'SELECT AbrAkr, AbrNum FROM MANDANT1.Zta330Abr WHERE AbrAkr = ? AND AbrVon < (SELECT AbrVon FROM MANDANT1.Zta330Abr WHERE AbrAkr = ? AND AbrNum = ?) AND AbrSts <> 8 ORDER BY AbrVon DESC',
  'DELETE FROM MANDANT1.Zta331Zk1 WHERE Zk1Abr = ? AND Zk1Lfn = ? AND Zk1Pnr = ?',
  "SELECT x FROM t WHERE a = 'it''s ? not a marker'",
  "INSERT INTO MANDANT1.Zta331Zk4 SELECT * FROM MANDANT1.Zta331Zk3 WHERE Zk3Stz = 'ZR'",
  'SELECT CASE WHEN a IS NULL THEN 0 ELSE 1 END FROM t',
  "SELECT REPLICATE(' ', 5 - LEN(?)) + ?",
  // Near misses of the rules: names containing "date", texts inside literals,
  // every allowed style, abbreviated dateparts, parameterless types.
  'SELECT ZkbDat, ZkbDtm FROM MANDANT1.Zta331Zkb WHERE ZkbDat IS NOT NULL',
  "SELECT a FROM t WHERE b = 'x || y' AND c = 'say \"hi\"' AND d = 'date(a) LIMIT 1 strftime('''",
  'SELECT CONVERT(char(6), a, 12), CONVERT(char(8), a, 112), CONVERT(char(19), a, 120), CONVERT(date, a, 102) FROM t',
  'SELECT CONVERT(int, a), CONVERT(varchar(max), a), CONVERT(decimal(10, 2), a) FROM t',
  'SELECT DATEADD(dd, -1, a), DATEADD(yy, 1, a), DATEDIFF(mm, a, b), DATEDIFF(WEEK, a, b) FROM t',
  'SELECT CONVERT(char(10), DATEADD(day, 1, BakDtm), 102) FROM ZTAZENTRAL.Zta133Bak WHERE CONVERT(char(10), BakDtm, 102) = ?',
  'SELECT a, SUM(b) FROM t WHERE c IN (1, 2) GROUP BY a HAVING SUM(b) > 0 ORDER BY a',
  'SELECT GETDATE(), SYSDATETIME(), ZkbDat FROM t WHERE ZkbDat < CURRENT_TIMESTAMP',
  'SET LOCK_TIMEOUT 10000',
  "EXEC sp_getapplock @Resource = ?, @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0",
  "EXEC sp_releaseapplock @Resource = ?, @LockOwner = 'Session'",
  "SELECT APPLOCK_MODE('public', ?, 'Session')",
];

// Each bad statement with the reason it must be reported for.
const BAD = [
  ['SELECT a || b FROM t', '|| concatenation'],
  ['SELECT a FROM t LIMIT 1', 'LIMIT'],
  ['SELECT a FROM t WHERE b IN (SELECT c FROM u LIMIT 1)', 'LIMIT'],
  ['SELECT "x" FROM t', 'double quotes'],
  ["SELECT strftime('%Y', a) FROM t", 'SQLite function strftime'],
  ['SELECT ifnull(a, 0) FROM t', 'SQLite function ifnull'],
  ['SELECT date(a) FROM t', 'SQLite function date'],
  ['SELECT DATE (a) FROM t', 'SQLite function date'],
  ['SELECT julianday(a) FROM t', 'SQLite function julianday'],
  ["SELECT printf('%d', a) FROM t", 'SQLite function printf'],
  ['SELECT CONVERT(char(10), a, 103) FROM t', 'CONVERT style other than'],
  ['SELECT CONVERT(char(10), a, ?) FROM t', 'CONVERT style other than'],
  ['SELECT a FROM t WHERE b = (SELECT CONVERT(char(10), c, 101) FROM u)', 'CONVERT style other than'],
  ['SELECT CONVERT(a, char(10)) FROM t', 'CONVERT without a data type'],
  ["SELECT CONVERT('char', a) FROM t", 'CONVERT without a data type'],
  ['SELECT CONVERT(int(4), a) FROM t', 'CONVERT without a data type'],
  ['SELECT CONVERT(char(a), b) FROM t', 'CONVERT without a data type'],
  ['SELECT CONVERT(char(0), b) FROM t', 'CONVERT without a data type'],
  ['SELECT CONVERT(char(10)) FROM t', 'CONVERT takes 2 or 3 arguments'],
  ['SELECT a FROM t /* CONVERT(a, b) */', 'CONVERT not recognised as a function call'],
  ['SELECT DATEADD(1, a) FROM t', 'DATEADD needs exactly 3 arguments'],
  ['SELECT DATEADD(foo, 1, a) FROM t', 'DATEADD without a datepart keyword'],
  ["SELECT DATEADD('day', 1, a) FROM t", 'DATEADD without a datepart keyword'],
  ['SELECT DATEADD(t.day, 1, a) FROM t', 'DATEADD without a datepart keyword'],
  ['SELECT DATEDIFF(day, a) FROM t', 'DATEDIFF needs exactly 3 arguments'],
  ['SELECT DATEDIFF(days, a, b) FROM t', 'DATEDIFF without a datepart keyword'],
  ['UPDATE t SET a = DATEADD(month, a) WHERE b = ?', 'DATEADD needs exactly 3 arguments'],
  ['SELECT CURRENT_TIMESTAMP()', 'CURRENT_TIMESTAMP()'],
  ['INSERT INTO t (a) VALUES (current_timestamp ())', 'CURRENT_TIMESTAMP()'],
  ['DELETE MANDANT1.Zta331Zk1 WHERE a = 1', 'parse error'],
  ["SELECT a FROM t WHERE b = 'open", 'unterminated string literal'],
  ['SELECT a FROM t WHERE b = ?; SELECT 1', 'not parsed as one SELECT, INSERT, UPDATE or DELETE'],
  ['EXEC sp_who', 'not parsed as one SELECT, INSERT, UPDATE or DELETE'],
  ['SET NOCOUNT ON', 'not parsed as one SELECT, INSERT, UPDATE or DELETE'],
];

// Marker numbering: [statement, text handed to the parser].
const MARKERS = [
  ['SELECT a FROM t WHERE b = ? AND c = ?', 'SELECT a FROM t WHERE b = @p1 AND c = @p2'],
  ["SELECT a FROM t WHERE b = 'x?' AND c = ?", "SELECT a FROM t WHERE b = 'x?' AND c = @p1"],
  ["SELECT a FROM t WHERE b = 'it''s?' AND c = ? AND d = ''", "SELECT a FROM t WHERE b = 'it''s?' AND c = @p1 AND d = ''"],
  ['SELECT 1', 'SELECT 1'],
];

let passed = 0;
let failed = 0;

function expect(ok, what) {
  if (ok) {
    passed += 1;
  } else {
    failed += 1;
    process.stdout.write('FAIL: ' + what + '\n');
  }
}

for (const statement of GOOD) {
  const faults = checkStatement(statement);
  expect(faults.length === 0, 'good statement flagged (' + faults.join('; ') + '): ' + statement);
}

for (const [statement, reason] of BAD) {
  const faults = checkStatement(statement);
  expect(faults.some((f) => f.startsWith(reason)),
    'bad statement not flagged for "' + reason + '" (got: ' + faults.join('; ') + '): ' + statement);
}

for (const [statement, numbered] of MARKERS) {
  const got = scanStatement(statement).numbered;
  expect(got === numbered, 'markers numbered as "' + got + '" instead of "' + numbered + '"');
}

// Command-line contract, run as the test suite runs it.
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tsql-check-'));
const good = path.join(dir, 'good.sql');
const bad = path.join(dir, 'bad.sql');
const empty = path.join(dir, 'empty.sql');
fs.writeFileSync(good, [GOOD[1], GOOD[2], '', GOOD[1], GOOD[2] + '\r', GOOD[1], ''].join('\n'));
fs.writeFileSync(bad, [GOOD[1], BAD[0][0], BAD[0][0], BAD[1][0]].join('\n') + '\n');
fs.writeFileSync(empty, '');

function cli(files) {
  const r = spawnSync(process.execPath, [path.join(__dirname, 'check.js'), ...files], { encoding: 'utf8' });
  return { code: r.status, lines: (r.stdout || '').split('\n').filter((l) => l !== '') };
}

const CLI_CASES = [
  // [files, exit code, expected stdout lines]
  [[good], 0, ['2 passed, 0 failed']],
  [[good, good], 0, ['2 passed, 0 failed']],
  [[empty], 0, ['0 passed, 0 failed']],
  [[bad], 1, ['FAIL: || concatenation: ' + BAD[0][0], 'FAIL: LIMIT: ' + BAD[1][0], '1 passed, 2 failed']],
  [[path.join(dir, 'missing.sql')], 1, null],
  [[good, path.join(dir, 'missing.sql')], 1, null],
];

for (const [files, code, lines] of CLI_CASES) {
  const r = cli(files);
  const what = 'check.js ' + files.map((f) => path.basename(f)).join(' ');
  expect(r.code === code, what + ': exit code ' + r.code + ' instead of ' + code);
  if (lines !== null) {
    expect(JSON.stringify(r.lines) === JSON.stringify(lines),
      what + ': printed ' + JSON.stringify(r.lines) + ' instead of ' + JSON.stringify(lines));
  } else {
    const last = r.lines[r.lines.length - 1] || '';
    expect(/^\d+ passed, [1-9]\d* failed$/.test(last), what + ': last line "' + last + '" does not count a failure');
  }
}

fs.rmSync(dir, { recursive: true, force: true });

process.stdout.write(passed + ' passed, ' + failed + ' failed\n');
process.exitCode = failed === 0 ? 0 : 1;
