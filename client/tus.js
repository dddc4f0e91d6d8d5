// A file sent to the server's resumable uploads below `upload/` (tus 1.0.0: creation, then the
// bytes from the server's offset): when the connection fails, it waits and asks the server how
// much it holds (HEAD), then sends the rest from there, with growing pauses as the event
// channel's retries have; a try that moves the offset on starts the count again.

import { RETRIES, retryPause } from './channel.js';

const VERSION = '1.0.0';
const RETRY_STATUS = new Set([423, 502, 503, 504]); // 423: the broken try still holds the upload

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The protocol's metadata: comma-separated pairs of a key and its value in base64 (of UTF-8).
function metadataOf(pairs) {
  const base64 = (text) => {
    let binary = '';
    for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
    return btoa(binary);
  };
  return Object.entries(pairs)
    .map(([key, value]) => `${key} ${base64(String(value))}`)
    .join(',');
}

// An answer the upload cannot go on after: what the server said (`status`, the XHR's
// `request`), for the dialog to show.
export class Refused extends Error {
  constructor(request) {
    super(`${request.status}`);
    this.request = request;
  }
}

// Sends `file` to the upload control `id` of session `sid`. `onProgress(sent)` tells the bytes
// the server has or is being sent (it may go back after a failure: the caller holds the
// highest). Resolves with the XHR of the final answer (it carries the server's JSON), rejects
// with Refused when the server refuses, or with an Error once the retries are used up.
// `abort()` stops it and removes what the server holds of it.
export function sendResumable(file, { sid, id }, onProgress) {
  let request = null;
  let location = null;
  let aborted = false;

  // One request; resolves with the XHR whatever its status, or null when the network failed.
  function send(method, url, headers, body = null, progress = null) {
    return new Promise((resolve) => {
      if (aborted) return resolve(null);
      request = newRequest(method, url, headers);
      const xhr = request;
      if (progress) xhr.upload.onprogress = (e) => progress(e.loaded);
      xhr.onload = () => resolve(xhr);
      xhr.onerror = xhr.onabort = xhr.ontimeout = () => resolve(null);
      xhr.send(body);
    });
  }

  function newRequest(method, url, headers) {
    const xhr = new XMLHttpRequest();
    xhr.open(method, url);
    xhr.setRequestHeader('Tus-Resumable', VERSION);
    for (const [name, value] of Object.entries(headers)) xhr.setRequestHeader(name, value);
    return xhr;
  }

  const create = () =>
    send('POST', 'upload/', {
      'Upload-Length': String(file.size),
      'Upload-Metadata': metadataOf({ filename: file.name, sid, id }),
    });

  const offsetOf = (xhr) => Number(xhr.getResponseHeader('Upload-Offset'));

  const append = (offset) =>
    send(
      'PATCH',
      location,
      { 'Upload-Offset': String(offset), 'Content-Type': 'application/offset+octet-stream' },
      file.slice(offset),
      (loaded) => onProgress(offset + loaded),
    );

  // The offset the server holds; null when the network failed, a Refused when it will not say.
  async function heldOffset() {
    const xhr = await send('HEAD', location, {});
    if (!xhr || RETRY_STATUS.has(xhr.status)) return null;
    if (xhr.status !== 200) throw new Refused(xhr);
    return offsetOf(xhr);
  }

  async function run() {
    let offset = null; // null: not known until the server is asked
    let known = 0; // the highest offset the server has told
    let failures = 0;
    const learn = (next) => {
      if (next > known) failures = 0;
      known = Math.max(known, next);
      offset = next;
    };
    for (;;) {
      if (aborted) throw new Error('aborted');
      let xhr = null;
      if (!location) {
        xhr = await create();
        if (xhr?.status === 201) {
          if (file.size === 0) return xhr; // complete once made: the answer holds the token
          location = new URL(xhr.getResponseHeader('Location'), new URL('upload/', document.baseURI)).href;
          offset = 0;
          continue;
        }
      } else if (offset === null) {
        const held = await heldOffset();
        if (held !== null) {
          learn(held);
          continue;
        }
      } else {
        xhr = await append(offset);
        if (xhr?.status === 200 || xhr?.status === 201) return xhr;
        if (xhr?.status === 204 || xhr?.status === 409) {
          learn(offsetOf(xhr));
          continue;
        }
        offset = null; // ask again: part of what went may have stayed
      }
      if (xhr && !RETRY_STATUS.has(xhr.status)) throw new Refused(xhr);
      if (aborted) throw new Error('aborted');
      if (failures === RETRIES) throw new Error('the server cannot be reached');
      await sleep(retryPause(failures));
      failures += 1;
    }
  }

  return {
    done: run(),
    abort() {
      aborted = true;
      request?.abort();
      if (location) newRequest('DELETE', location, {}).send(); // its bytes go now, not at its expiry
    },
  };
}
