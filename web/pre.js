// Runs before the program: arguments from the query string, the saved game's folder mounted
// from IndexedDB and loaded before main(), saves copied back after each write and on pagehide,
// and the page's side of the program's end.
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

  // One sync at a time; a request during a sync runs one more afterwards.
  var syncing = false, again = false, waiters = [];
  Module.sorvelSyncSaves = function (done) {
    if (done) waiters.push(done);
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      if (error) console.error('sorvel: saving to IndexedDB failed: ' + error);
      Module.sorvelSyncCount = (Module.sorvelSyncCount || 0) + 1;
      if (again) { again = false; Module.sorvelSyncSaves(); return; }
      var ready = waiters; waiters = [];
      ready.forEach(function (f) { f(); });
    });
  };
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
    window.addEventListener('pagehide', function () {
      if (Module._sorvel_pagehide && Module.calledRun) Module._sorvel_pagehide();
    });
  }
})();
