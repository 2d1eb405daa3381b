#pragma once

class QThreadPool;

// The worker threads of work that waits: the database, files, the network, printers and
// serial ports. Qt's global pool has one thread per core, so on a two-core PC two tasks held
// by a locked row or a silent printer would leave every other load queued behind them; this
// pool is sized for waiting, not for computing (see docs/ARCHITECTURE.md, Threading).
// CPU-bound work (PDF layout, image decoding) may stay on the global pool.
QThreadPool& poolAttente();

// Waits until every task of the waiting pool has ended, at most `delaiMs` (-1: no limit).
// For test fixtures and shutdown: the GUI never calls it.
bool attendreFinTaches(int delaiMs = -1);
