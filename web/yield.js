// emscripten_sleep, as SDL calls it once a frame with 0 to hand control back
// to the browser, without the 4 ms floor that browsers put under nested
// setTimeout(0): a message posted to a channel of our own comes back as soon
// as the browser has done what was waiting (events, drawing), and no later.
// Longer sleeps still go through setTimeout.
mergeInto(LibraryManager.library, {
  $yieldToBrowser: function(func) {
    if (!yieldToBrowser.channel) {
      var waiting = [];
      var channel = new MessageChannel();
      channel.port1.onmessage = function() {
        waiting.shift()();
      };
      yieldToBrowser.channel = channel;
      yieldToBrowser.waiting = waiting;
    }
    yieldToBrowser.waiting.push(func);
    yieldToBrowser.channel.port2.postMessage(0);
  },

  emscripten_sleep__deps: ['$safeSetTimeout', '$yieldToBrowser', '$callUserCallback',
    '$runtimeKeepalivePush', '$runtimeKeepalivePop'],
  emscripten_sleep: function(ms) {
    Asyncify.handleSleep(function(wakeUp) {
      if (ms > 0) {
        safeSetTimeout(wakeUp, ms);
        return;
      }
      runtimeKeepalivePush();
      yieldToBrowser(function() {
        runtimeKeepalivePop();
        callUserCallback(wakeUp);
      });
    });
  },
});
