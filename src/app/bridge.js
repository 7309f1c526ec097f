// HostBridge: the one way a Penwick page reaches the host. Injected before any page script runs.
(function () {
  'use strict';
  if (location.protocol !== 'penwick:' || window.HostBridge) return;

  let host = null;
  let nextId = 1;
  const waiting = [];          // calls made before the channel was ready
  const pending = new Map();   // call id -> { resolve, reject }
  const listeners = new Map(); // event name -> handlers

  function whenReady(send) {
    if (host) send();
    else waiting.push(send);
  }

  function call(method, ...args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      whenReady(() => host[method](id, ...args));
    });
  }

  // Large texts and byte runs travel beside the channel, whose messages are JSON inside JSON: an
  // answer is fetched from the address the host gives, an argument goes to the host as a blob.
  // Which argument of a command may travel so, the host says when the channel opens.
  const LARGE = 64 * 1024;
  let bytesArguments = Object.freeze({});

  // Whether the text holds half of a surrogate pair alone, which JSON refuses and a blob would
  // change. Only the surrogates are looked at: 10 MiB of text in about 40 ms, where a Unicode-mode
  // regular expression took about 190 ms.
  function hasLoneSurrogate(text) {
    const surrogate = /[\uD800-\uDFFF]/g;
    for (let match = surrogate.exec(text); match; match = surrogate.exec(text)) {
      const at = match.index;
      if (text.charCodeAt(at) >= 0xdc00 || (text.charCodeAt(at + 1) & 0xfc00) !== 0xdc00) return true;
      surrogate.lastIndex = at + 2;
    }
    return false;
  }

  function isByteList(list) {
    for (let i = 0; i < list.length; i++) {
      const value = list[i];
      if (!Number.isInteger(value) || value < 0 || value > 255) return false;
    }
    return true;
  }

  // The blob that carries an argument, or null when it goes inside the JSON (where an argument of
  // the wrong kind also gets its exact error text).
  function carriedBlob(value) {
    if (value instanceof Blob) return value;
    if (value instanceof Uint8Array || value instanceof ArrayBuffer) return new Blob([value]);
    if (typeof value === 'string') {
      if (value.length <= LARGE) return null;
      return hasLoneSurrogate(value) ? null : new Blob([value]);
    }
    if (Array.isArray(value) && value.length > LARGE && isByteList(value)) {
      return new Blob([Uint8Array.from(value)]);
    }
    return null;
  }

  function send(command, args) {
    const key = Object.prototype.hasOwnProperty.call(bytesArguments, command) ? bytesArguments[command] : null;
    const blob =
      key && args != null && typeof args === 'object' && Object.prototype.hasOwnProperty.call(args, key)
        ? carriedBlob(args[key])
        : null;
    if (!blob) {
      const typed = key && args != null && ArrayBuffer.isView(args[key]) && !(args[key] instanceof DataView);
      const plain = typed ? { ...args, [key]: Array.from(args[key]) } : args;
      return call('invoke', command, JSON.stringify(plain == null ? {} : plain));
    }
    const rest = { ...args };
    delete rest[key];
    const address = URL.createObjectURL(blob);
    const done = call('invokeWithBlob', command, JSON.stringify(rest), key, address);
    done.then(
      () => URL.revokeObjectURL(address),
      () => URL.revokeObjectURL(address),
    );
    return done;
  }

  // A call made before the channel is ready waits with its arguments as they were when it was made;
  // arguments that cannot be sent fail that call alone.
  function invoke(command, args) {
    if (host) return send(command, args);
    const kept = args != null && typeof args === 'object' && !Array.isArray(args) ? { ...args } : args;
    return new Promise((resolve, reject) =>
      waiting.push(() => {
        try {
          resolve(send(command, kept));
        } catch (error) {
          reject(error);
        }
      }),
    );
  }

  function fetchTransfer(token) {
    return new Promise((resolve) => {
      const request = new XMLHttpRequest();
      // A page whose policy forbids the fetch gets the answer through the channel after all.
      const throughChannel = () => resolve(call('takeTransfer', token));
      request.open('GET', `${location.protocol}//${location.host}/transfer/${token}`);
      // Read as text, the answer is decoded piece by piece as it arrives rather than all at once at
      // the end (10 MiB held the page for about 140 ms). The host puts one byte order mark before
      // the text, which the decoding takes off, so that the text's own mark stays.
      request.overrideMimeType('text/plain; charset=utf-8');
      request.responseType = 'text';
      request.onload = () => {
        if (request.status === 200) resolve(request.responseText);
        else throughChannel();
      };
      request.onerror = throughChannel;
      request.send();
    });
  }

  function settle(id, envelopeText) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    let envelope;
    try {
      envelope = JSON.parse(envelopeText);
    } catch (error) {
      call.reject(String(error));
      return;
    }
    if (envelope.ok && typeof envelope.transfer === 'string') call.resolve(fetchTransfer(envelope.transfer));
    else if (envelope.ok) call.resolve(envelope.value === undefined ? null : envelope.value);
    else call.reject(envelope.error);
  }

  function deliver(name, payloadText) {
    const handlers = listeners.get(name);
    if (!handlers) return;
    let payload = null;
    try {
      payload = JSON.parse(payloadText);
    } catch (error) {
      return;
    }
    for (const handler of [...handlers]) {
      try {
        handler({ event: name, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined') {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, (channel) => {
      host = channel.objects.penwickHost;
      bytesArguments = Object.freeze({ ...(host.bytesArguments || {}) });
      host.answered.connect(settle);
      host.eventRaised.connect(deliver);
      for (const send of waiting.splice(0)) send();
    });
  }

  const dialogOptions = (options) => JSON.stringify(options == null ? {} : options);

  window.HostBridge = Object.freeze({
    core: Object.freeze({
      invoke: (command, args) => invoke(String(command), args),
    }),
    dialog: Object.freeze({
      open: (options) => call('openDialog', dialogOptions(options)),
      save: (options) => call('saveDialog', dialogOptions(options)),
    }),
    event: Object.freeze({
      listen(name, handler) {
        name = String(name);
        if (!listeners.has(name)) listeners.set(name, new Set());
        listeners.get(name).add(handler);
        // The host holds some events for a page until it listens (a scan request to a new window).
        return call('listen', name).then(() => () => listeners.get(name).delete(handler));
      },
    }),
    // The webview's find-in-page; answers { matches, active } (the active match counts from 1).
    // Print and Save as PDF of a document: { document: { markdown, name, description }, target:
    // "pdf" | "print", path }; answers { pages, refused } once done, with "print-progress" events
    // meanwhile. The document goes beside the channel, as a blob. A PDF's path may be null and
    // follow through setPrintPath.
    page: Object.freeze({
      findText: (text) => call('findText', String(text)),
      printDocument(options) {
        const { document: record = null, ...rest } = options == null ? {} : options;
        const address = URL.createObjectURL(new Blob([JSON.stringify(record)], { type: 'application/json' }));
        const done = call('printDocument', JSON.stringify(rest), address);
        const revoke = () => URL.revokeObjectURL(address);
        done.then(revoke, revoke);
        return done;
      },
      setPrintPath: (path) => call('setPrintPath', String(path)),
      cancelPrint: () => call('cancelPrint'),
    }),
    window: Object.freeze({
      getCurrentWindow: () =>
        Object.freeze({
          setTitle: (title) => call('setTitle', String(title)),
          // The page's document, so that the host knows which file each editor tab holds and which
          // draft keeps its unsaved changes.
          setDocument: (path, dirty, draft) => call('setDocument', path ? String(path) : '', !!dirty, draft ? String(draft) : ''),
        }),
    }),
  });

  // Drag regions (-webkit-app-region: drag) move the window, as on a title bar.
  function inDragRegion(element) {
    for (let node = element; node && node.nodeType === 1; node = node.parentElement) {
      const region = getComputedStyle(node).getPropertyValue('-webkit-app-region').trim();
      if (region === 'drag') return true;
      if (region === 'no-drag') return false;
    }
    return false;
  }

  window.addEventListener(
    'mousedown',
    (event) => {
      if (event.button !== 0 || !inDragRegion(event.target)) return;
      event.preventDefault();
      const startX = event.screenX;
      const startY = event.screenY;
      // Until the host says whether the window manager moves the window, remember where the pointer went.
      let manual = null;
      let offset = null;
      const move = (e) => {
        offset = [e.screenX - startX, e.screenY - startY];
        if (manual) call('dragBy', ...offset);
      };
      const stop = () => {
        window.removeEventListener('mousemove', move, true);
        window.removeEventListener('mouseup', stop, true);
        if (manual !== false) call('endDrag');
      };
      window.addEventListener('mousemove', move, true);
      window.addEventListener('mouseup', stop, true);
      call('startDrag').then((systemMove) => {
        manual = !systemMove;
        if (systemMove) stop();
        else if (offset) call('dragBy', ...offset);
      });
    },
    true,
  );

  connect();
})();
