// The runtime calls proc_exit with main's status once the streams are flushed. The page's build
// reports the status to the page (Module.onExit) instead of throwing, as a console program's
// runtime would end its process.
mergeInto(LibraryManager.library, {
  proc_exit: function (status) {
    Module['onExit'](status);
  },
});
