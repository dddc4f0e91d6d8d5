// The line to the server: one request in flight, events queued meanwhile and sent together
// (as many as the server takes in one request, the rest in the next), changes of edits
// coalesced, and the same body sent again when the network fails.

const RETRY_STATUS = new Set([502, 503, 504]);
// How often a failed request is sent again, and the pause before try `attempt` + 1 (the
// uploads' retries follow the same).
export const RETRIES = 5;
export const retryPause = (attempt) => 1000 * (attempt + 1);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class Channel {
  // `onAnswer(answer)` applies an answer; `onSend(events)` may return a function that runs
  // once the request is over (screen masks).
  constructor(sid, settings, { onAnswer, onSend }) {
    this.sid = sid;
    this.settings = settings;
    this.onAnswer = onAnswer;
    this.onSend = onSend;
    this.seq = 0;
    this.queue = []; // {event, onAnswered}
    this.changes = new Map(); // edit id -> newest change event
    this.busy = false;
    this.stopped = false;
  }

  // An edit's text changed: it rides along with the next request, newest text only.
  change(id, text) {
    this.changes.set(id, { t: 'change', id, text });
  }

  // Queues an event and starts a request when none is in flight. Events posted in the same
  // task travel together. `onAnswered(answer)` runs after the answer to the request carrying
  // it has been applied.
  post(event, onAnswered) {
    this.flushChanges();
    this.queue.push({ event, onAnswered });
    this.schedule();
  }

  stop() {
    this.stopped = true;
  }

  flushChanges() {
    for (const event of this.changes.values()) this.queue.push({ event });
    this.changes.clear();
  }

  schedule() {
    if (this.busy || this.stopped || this.queue.length === 0) return;
    this.busy = true;
    queueMicrotask(() => this.send());
  }

  async send() {
    this.flushChanges();
    const sent = this.queue.splice(0, this.settings.maxEventsPerRequest);
    const events = sent.map((item) => item.event);
    const callbacks = sent.map((item) => item.onAnswered).filter(Boolean);
    this.seq += 1;
    const body = JSON.stringify({ sid: this.sid, seq: this.seq, events });
    const finish = this.onSend(events);
    const answer = await this.deliver(body);
    finish?.();
    this.busy = false;
    if (!answer || this.stopped) return;
    this.onAnswer(answer);
    if (this.stopped) return;
    for (const callback of callbacks) callback(answer);
    this.schedule();
  }

  // The answer to `body`, sent again with growing pauses while the network fails;
  // null once the server is given up on.
  async deliver(body) {
    for (let attempt = 0; ; attempt++) {
      const answer = await this.attempt(body);
      if (answer) {
        status(null);
        return answer;
      }
      if (attempt === RETRIES) break;
      status(this.settings.connectionError ?? 'Connection Error');
      await sleep(retryPause(attempt));
      status(this.settings.retrying ?? 'Retrying...');
    }
    status(null);
    this.stop();
    notice('nd-unavailable', this.settings.unavailableMessage ?? 'The server cannot be reached.');
    return null;
  }

  // One try: the parsed answer, or null for a failure worth retrying.
  async attempt(body) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), this.settings.ajaxTimeout ?? 30000);
    try {
      const response = await fetch('events', {
        method: 'POST',
        body,
        headers: { 'Content-Type': 'application/json' },
        credentials: 'same-origin',
        signal: abort.signal,
      });
      if (RETRY_STATUS.has(response.status)) return null;
      if (!response.ok) {
        const message = `${response.status} ${response.statusText}: ${await response.text()}`;
        return { ops: [{ op: 'error', message }] };
      }
      return await response.json();
    } catch {
      return null;
    } finally {
      clearTimeout(timer);
    }
  }
}

// Shows a fixed notice of the connection's state in the element `id`; no text removes it.
function notice(id, text) {
  let el = document.getElementById(id);
  if (!text) {
    el?.remove();
    return;
  }
  if (!el) {
    el = document.createElement('div');
    el.id = id;
    el.setAttribute('role', 'status');
    document.body.append(el);
  }
  el.textContent = text;
}

const status = (text) => notice('nd-status', text);
