// The run's guard in the database: its own run key, one run per billing
// circle at a time, and the removal of what runs of the circle that did not
// complete left behind.
//
// A run holds the circle's lock (db.h: a file lock beside the embedded
// engine's files, a session-owned application lock on SQL Server) and a run
// row in Zta331Zk3 (see retro/work_tables.h) from start-up to its end. The
// lock decides at once: a second start while a live process holds it is
// refused before it writes anything, and a holder that died holds nothing,
// so its run row is taken over at once. The run row is what other hosts and
// the report read; its heartbeat decides only where the lock cannot be had. The row's key is the run key (Billing::timestamp): the
// server time, moved on by a second for as long as another run holds that
// key, so no two runs share the key of their work rows. A run of the same
// schema and circle that finds another run row of the circle alive is
// refused. A run row stays alive through its heartbeat, which the run
// refreshes at least every kHeartbeatSeconds; a row whose heartbeat is
// older than kStaleMinutes belongs to a run that was killed. Whatever host
// a run was started on, the guard is the same rows of the same database.
#ifndef LUG_RUN_RUN_GUARD_H_
#define LUG_RUN_RUN_GUARD_H_

#include <string>

#include "tables/billing.h"

const int kHeartbeatSeconds = 60;
const int kStaleMinutes = 15;

// Runs and previews of one schema: every run holds this lock of the schema
// shared from start-up to its end, a preview holds it alone. A preview
// writes everything in one transaction that it rolls back at its end, and
// the rows it writes stay locked until then; a run beside it would wait on
// them and stop. So a preview starts only while no run of the schema is
// under way (it is refused at once otherwise), and a run that starts while
// a preview is under way waits for its end (HandOverWaitMillis).
const char* const kPreviewLock = "vorschau";

// The name of a circle's lock (dbTakeLock), held by its run for the life of
// the process: its bytes in hexadecimal, a plain name for any circle text.
std::string CircleLock(const std::string& circle);

// Start-up: takes the guard for billing->circle with the key
// billing->timestamp (moved on while taken). True: the run holds it
// (billing->guarded; the guard keeps billing for EndRunGuard, TouchRunGuard
// and its exit handler, so it must live until the process ends). False:
// another run of the circle is alive, or a preview cannot go on beside
// the runs of the schema (or a run waited in vain for a preview of it);
// the refusal is logged and nothing was kept.
// A preview (billing->preview) is a run of the circle to the guard; it
// also holds the schema alone, and its run row is its first write, from
// which on the connection commits nothing (db.h: dbHoldUntilRollback).
// A failed statement stops the run (60).
bool TakeRunGuard(Billing* billing);

// Beginning of the billing: removes what the other runs of the circle that
// did not complete (aborted without their own clean-up, or killed: their
// heartbeat is stale) left behind: their recomputed rows, their difference
// images and, when it was an interim run, its transfer records, which
// would otherwise count as an earlier interim run; also recomputed rows
// under a key that no run holds. Aborts (60) on a failed statement.
void RemoveLeftovers(const Billing& billing);

// After the numbering: sets billing->ownRecords, stores the run number in the run row and removes the
// difference images that earlier runs wrote for the same billing and run
// number (of the filter person only, with a filter), which this run's
// difference step writes afresh. Aborts (60) on a failed statement.
void RecordRunNumber(Billing* billing);

// Ends the guard. A preview: rolls back everything it wrote and lets its
// locks go (0, or -1 when the rollback failed). completed (a completed
// run, or one refused after taking the guard): deletes the run row; a
// failure (its line logged) returns its status and keeps the guard, so
// that the abort that has to follow ends it. Otherwise (an abort): removes what the run wrote that never reached
// payroll, as RemoveLeftovers does for a run that did not complete, and its
// run row; when a delete fails the row stays, marked aborted, for the next
// run of the circle. The held billing's guarded flag is cleared then, except inside a held
// transaction (db.h), where the guard ends only when the caller has
// committed it.
int EndRunGuard(bool completed);

// Refreshes the heartbeat of the run row; stops the run (60) when the
// update fails. When the row is gone (the run was taken for dead), the run
// logs it and ends without writing anything more: no status, no clean-up
// of what is no longer its own. Called through the database layer's
// keep-alive while the guard is held.
void TouchRunGuard();

// An aborted run's status (of its circle): stored and committed, tried again (bounded)
// while another connection's lock makes the write wait out. 0 or the last
// failure's status.
int StoreAbortStatus(const std::string& circle, int16_t status);

// The run key after key: the same dd.mm.yyyy hh:mi:ss form one second
// later; empty when key is not of that form.
std::string NextRunKey(const std::string& key);

// How long a run waits for another circle's hand-over of the schema, and at
// start-up for a preview of the schema (LUG_EXPORT_LOCK_WAIT_MS, default 10
// minutes): longer than a hand-over of a large billing, far shorter than
// the heartbeat's stale limit.
const int kHandOverWaitMillis = 10 * 60 * 1000;
int HandOverWaitMillis();

#endif  // LUG_RUN_RUN_GUARD_H_
