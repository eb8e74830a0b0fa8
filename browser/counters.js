// The page's counters, the same in every browser, put in from the page's
// side before its own scripts count anything. The function runs in the page:
// the drivers hand its source over, so it uses nothing from this module.
// - the frames: each frame uploads the whole picture to its texture once,
//   with texSubImage2D; and when the first one came, in the page's clock,
//   which starts at navigation;
// - the zero-delay yields: messages posted on a MessagePort, the page's
//   only use of one; and the milliseconds the page's code ran between them.
// late: the frames the page had shown before the counters were in (the
// frames counted start from it); the first frame's time is kept only when
// none had.
function countInPage(late) {
  window.quorvel3Uploads = late;
  window.quorvel3Posts = 0;
  // Without WebGL, WebKit has no WebGLRenderingContext at all.
  if (typeof WebGLRenderingContext === 'function') {
    const proto = WebGLRenderingContext.prototype;
    const upload = proto.texSubImage2D;
    proto.texSubImage2D = function (...args) {
      if (window.quorvel3FirstFrame === undefined && late === 0) window.quorvel3FirstFrame = performance.now();
      window.quorvel3Uploads += 1;
      return upload.apply(this, args);
    };
  }
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (...args) {
    window.quorvel3Posts += 1;
    if (window.quorvel3Woke !== undefined) window.quorvel3Busy += performance.now() - window.quorvel3Woke;
    window.quorvel3Woke = undefined;
    return post.apply(this, args);
  };
  // The time the page's code runs a frame: from the yield's message, which
  // a listener of ours hears before the page's own, to the next yield.
  window.quorvel3Busy = 0;
  const Channel = window.MessageChannel;
  window.MessageChannel = function () {
    const channel = new Channel();
    channel.port1.addEventListener('message', () => { window.quorvel3Woke = performance.now(); });
    return channel;
  };
}

module.exports = { countInPage };
