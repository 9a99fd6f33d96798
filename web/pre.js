// Runs before the program: arguments from the query string, the saved game's folder mounted
// from IndexedDB and loaded before main(), saves copied back after each write and on pagehide
// (and none left half done in the back/forward cache), and the page's side of the program's
// end.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  var query = new URLSearchParams(typeof location !== 'undefined' ? location.search : '');
  Module.arguments = query.getAll('arg');
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir('/data');
    FS.mount(IDBFS, {}, '/data');
    addRunDependency('sorvel-saves');
    FS.syncfs(true, function (error) {
      if (error) console.error('sorvel: the saved game could not be read from IndexedDB: ' + error);
      removeRunDependency('sorvel-saves');
    });
  });

  // Every IndexedDB transaction of the page, open until it completes or aborts: none may stay
  // open while the page sits in the back/forward cache (WebKit keeps a cached page's
  // transaction open, and no other page of the game finishes one of its own after that).
  var transactions = new Set();
  if (typeof IDBDatabase !== 'undefined') {
    var transaction = IDBDatabase.prototype.transaction;
    IDBDatabase.prototype.transaction = function () {
      var t = transaction.apply(this, arguments);
      transactions.add(t);
      var done = function () { transactions.delete(t); };
      t.addEventListener('complete', done);
      t.addEventListener('abort', done);
      t.addEventListener('error', done);
      return t;
    };
  }

  // One sync at a time; a request during a sync runs one more afterwards. While the page is
  // in the back/forward cache no sync runs: requests wait for the page to be shown again.
  var syncing = false, again = false, waiters = [], cached = false, generation = 0;
  Module.sorvelSyncSaves = function (done) {
    if (done) waiters.push(done);
    if (syncing || cached) { again = true; return; }
    syncing = true;
    var mine = generation;
    FS.syncfs(false, function (error) {
      if (mine !== generation) return;  // given up when the page went into the cache
      syncing = false;
      if (error) console.error('sorvel: saving to IndexedDB failed: ' + error);
      Module.sorvelSyncCount = (Module.sorvelSyncCount || 0) + 1;
      if (again) { again = false; Module.sorvelSyncSaves(); return; }
      var ready = waiters; waiters = [];
      ready.forEach(function (f) { f(); });
    });
  };
  // Going into the back/forward cache: the sync under way is given up (its transactions
  // aborted, which writes nothing of it) and the database closed; the files stay in memory
  // and are written when the page is shown again. Only a page the browser then drops from
  // its cache loses the saves since its last finished sync.
  function enterCache() {
    cached = true;
    if (syncing) { syncing = false; again = true; generation++; }
    transactions.forEach(function (t) { try { t.abort(); } catch (e) { /* finished */ } });
    transactions.clear();
    if (typeof IDBFS !== 'undefined') {
      Object.keys(IDBFS.dbs).forEach(function (name) {
        closed.add(IDBFS.dbs[name]);
        IDBFS.dbs[name].close();
      });
      IDBFS.dbs = {};
    }
  }
  function leaveCache() {
    cached = false;
    if (again || waiters.length) { again = false; Module.sorvelSyncSaves(); }
  }
  // A sync given up goes on when the page is shown again, with the database it had: that
  // step reports an error to nobody instead of throwing on the closed connection.
  var closed = new WeakSet();
  Module.preRun.push(function () {
    var reconcile = IDBFS.reconcile;
    IDBFS.reconcile = function (src, dst, callback) {
      if (closed.has(src.db) || closed.has(dst.db)) return callback(new Error('given up'));
      return reconcile.apply(this, arguments);
    };
  });
  Module.sorvelExited = function (status) {
    window.sorvelExitCode = status;
    if (Module.onSorvelExit) Module.onSorvelExit(status);
  };
  Module.sorvelFirstFrame = function () {
    window.sorvelFirstFrameMs = performance.now();
  };
  // While the page is hidden, a timer per due reminder lets the Notification API show it.
  var reminderTimer = null;
  Module.sorvelScheduleReminders = function () {
    if (reminderTimer) clearTimeout(reminderTimer);
    var seconds = Module._sorvel_next_reminder();
    if (seconds < 0) return;
    reminderTimer = setTimeout(function () {
      reminderTimer = null;
      if (!document.hidden) return;  // the game polls them itself while shown
      Module._sorvel_poll_reminders();
      Module.sorvelSyncSaves();
      Module.sorvelScheduleReminders();
    }, Math.min(seconds * 1000 + 500, 2147483647));
  };
  if (typeof window !== 'undefined') {
    window.addEventListener('pagehide', function (event) {
      if (Module._sorvel_pagehide && Module.calledRun) Module._sorvel_pagehide();
      if (event.persisted) enterCache();
    });
    window.addEventListener('pageshow', function (event) {
      if (!event.persisted) return;
      leaveCache();
      if (Module._sorvel_pageshow && Module.calledRun && !document.hidden) Module._sorvel_pageshow();
    });
  }
})();
