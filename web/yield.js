// The page's emscripten_sleep. SDL calls it with 0 once a frame, from its
// present, to hand control back to the browser. It counts the frame for the
// page (Module.frames: one step a frame until the ant leaves) and comes back
//  - while the page is shown, as soon as the browser has done what was
//    waiting (events, drawing) and no later: a message posted to a channel
//    of our own, without the 4 ms floor browsers put under nested
//    setTimeout(0);
//  - while the tab is hidden, through setTimeout, which the browser slows
//    there as it does for every page: nobody looks, so the walk need not
//    burn a core. Shown again, the waiting frame goes on at once.
// Longer sleeps go through setTimeout. The build configures this file:
// @QUORVEL3_WEB_FastYield@ is false in a page built to yield through
// setTimeout(0) alone, as Emscripten's own emscripten_sleep does.
mergeInto(LibraryManager.library, {
  $yieldToBrowser__deps: ['$callUserCallback', '$runtimeKeepalivePush', '$runtimeKeepalivePop'],
  $yieldToBrowser: function(resume, ms) {
    var y = yieldToBrowser;
    if (!y.channel) {
      y.channel = new MessageChannel();
      y.channel.port1.onmessage = function() {
        if (y.wake) y.wake();
      };
      document.addEventListener('visibilitychange', function() {
        if (@QUORVEL3_WEB_FastYield@ && !document.hidden && y.timer) {
          clearTimeout(y.timer);
          y.timer = 0;
          y.channel.port2.postMessage(0);
        }
      });
    }
    runtimeKeepalivePush();
    y.wake = function() {
      y.wake = null;
      y.timer = 0;
      runtimeKeepalivePop();
      callUserCallback(resume);
    };
    var later = function() {
      if (y.wake) y.wake();
    };
    if (ms > 0) {
      setTimeout(later, ms);
    } else if (@QUORVEL3_WEB_FastYield@ && !document.hidden) {
      y.channel.port2.postMessage(0);
    } else {
      // A frame's yield the timer's way, that a shown tab cuts short.
      y.timer = setTimeout(later, 0);
    }
  },

  emscripten_sleep__deps: ['$yieldToBrowser'],
  emscripten_sleep: function(ms) {
    // Called again when the program's stack is rewound after the yield;
    // this function runs only on the way out, once a frame.
    Asyncify.handleSleep(function(wakeUp) {
      if (ms === 0) Module['frames'] = (Module['frames'] || 0) + 1;
      yieldToBrowser(wakeUp, ms);
    });
  },
});
