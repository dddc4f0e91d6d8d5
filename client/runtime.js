// The browser side of the toolkit: renders what the server creates and changes, and posts what
// the visitor does. The contract with the server is client/PROTOCOL.md.

import { element, errorBox, uploadDialog } from './boxes.js';
import { Channel } from './channel.js';
import {
  CLICKABLE,
  Component,
  Refusal,
  applyProps,
  build,
  checkProps,
  checkTree,
  nameOf,
} from './components.js';

const RESIZE_DELAY = 200;
const TIMER_PROPS = ['enabled', 'interval', 'gen'];

class Runtime {
  constructor({ sid, settings }) {
    this.sid = sid;
    this.settings = settings ?? {};
    this.comps = new Map();
    this.appearing = new Set(); // forms that became visible while ops were applied
    this.channel = new Channel(sid, this.settings, {
      onAnswer: (answer) => this.answer(answer),
      onSend: (events) => this.mask(events),
    });
    this.post = (event, onAnswered) => this.channel.post(event, onAnswered);
    this.change = (id, text) => this.channel.change(id, text);
  }

  start(ops) {
    this.sizeDialogFrames();
    this.apply(ops);
    document.getElementById('nd-loading')?.remove();
    const page = [...this.comps.values()].find((c) => c.type === 'form' && !c.frame)?.el;
    this.post(pageSize(page));
    this.activateAppeared();
    document.addEventListener('click', (e) => this.clicked(e, 'click'));
    document.addEventListener('dblclick', (e) => this.clicked(e, 'dblclick'));
    if (page) this.reportResizes(page);
  }

  // A dialog's frame is the server's: it counts the frame in the dialog's size.
  sizeDialogFrames() {
    const root = document.documentElement.style;
    root.setProperty('--nd-dialog-border', `${this.settings.dialogBorder}px`);
    root.setProperty('--nd-dialog-title-bar-height', `${this.settings.dialogTitleBarHeight}px`);
  }

  // The page's area changes with the window and when scrollbars come or go.
  reportResizes(page) {
    let reported = pageSize(page);
    let resizeTimer = 0;
    new ResizeObserver(() => {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(() => {
        if (!page.isConnected) return; // the page has been replaced
        const size = pageSize(page);
        if (size.width === reported.width && size.height === reported.height) return;
        reported = size;
        this.post(size);
      }, RESIZE_DELAY);
    }).observe(page);
  }

  answer(answer) {
    if (typeof answer.page === 'string') {
      this.replacePage(answer.page);
      return;
    }
    this.apply(answer.ops ?? []);
    this.activateAppeared();
  }

  // Applies the operations in order. One that is refused (OPERATIONS does not name it, or it
  // carries a type or a property the runtime does not know) changes nothing and the next ones
  // still apply.
  apply(ops) {
    for (const op of ops) {
      try {
        const run = OPERATIONS.get(op.op);
        if (!run) throw new Refusal('no such operation');
        run.call(this, op);
      } catch (error) {
        if (error instanceof Refusal) {
          console.error(`netdisk runtime: refused "${op.op}"${this.about(op)}: ${error.message}`);
        } else {
          console.error('netdisk runtime: cannot apply', op, error);
        }
      }
    }
  }

  // The component an operation concerns, as a refusal names it.
  about(op) {
    const c = this.comps.get(op.id) ?? op.c;
    if (c) return ` of ${nameOf(c)}`;
    return 'id' in op ? ` of component ${op.id}` : '';
  }

  activateAppeared() {
    for (const form of this.appearing) {
      if (!form.dead) this.post({ t: 'activate', id: form.id });
    }
    this.appearing.clear();
  }

  // The operations of OPERATIONS, each checking what it is given before it changes anything.
  opCreate({ c }) {
    checkTree(c);
    this.create(c, this.comps.get(c.p?.parent) ?? null);
  }

  opSet({ id, p }) {
    const c = this.comps.get(id);
    if (!c) return;
    checkProps(c.type, p);
    const wasVisible = c.p.visible !== false;
    if ('parent' in p && p.parent !== c.parent?.id) this.reparent(c, this.comps.get(p.parent));
    applyProps(c, p, this);
    if (c.type === 'form' && !wasVisible && c.p.visible !== false) this.appearing.add(c);
    if (c.type === 'timer' && TIMER_PROPS.some((key) => key in p)) this.restartTimer(c);
  }

  opRemove({ id }) {
    const c = this.comps.get(id);
    if (!c) return;
    this.forget(c);
    if (c.parent) c.parent.kids = c.parent.kids.filter((kid) => kid !== c);
    if (c.frame) c.frame.close();
    else c.el?.remove();
  }

  opRows(op) {
    this.comps.get(op.id)?.grid?.receive(op);
  }

  opFocus({ id }) {
    this.comps.get(id)?.el?.focus();
  }

  // Scrolls the dialog that shows a control so the control is in view as far as it can be.
  opReveal({ id }) {
    const c = this.comps.get(id);
    let form = c?.parent;
    while (form && form.type !== 'form') form = form.parent;
    if (form?.frame) c.el?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  opUpload({ id }) {
    const c = this.comps.get(id);
    if (!c) return;
    const showPage = (html) => this.replacePage(html);
    uploadDialog(c, { sid: this.sid, settings: this.settings, post: this.post, showPage });
  }

  opError({ message }) {
    errorBox(message, this.settings);
  }

  create(tree, parent) {
    const c = new Component(tree, parent);
    this.comps.set(c.id, c);
    parent?.kids.push(c);
    build(c, this);
    if (c.el && parent) parent.client.append(c.el);
    applyProps(c, c.p, this);
    for (const kid of tree.kids ?? []) this.create(kid, c);
    if (c.type === 'form' && c.p.visible !== false) this.appearing.add(c);
    if (c.type === 'timer') this.restartTimer(c);
  }

  // Shows a control inside another parent, above that parent's other children.
  reparent(c, parent) {
    if (!parent) return;
    if (c.parent) c.parent.kids = c.parent.kids.filter((kid) => kid !== c);
    parent.kids.push(c);
    c.parent = parent;
    if (c.el) parent.client.append(c.el);
  }

  // Drops a component and everything in it from the registry and stops their timers.
  forget(c) {
    this.comps.delete(c.id);
    c.dead = true;
    clearTimeout(c.timeout);
    c.kids.forEach((kid) => this.forget(kid));
  }

  // Counts a timer's interval afresh; a tick in flight schedules the next one when answered.
  restartTimer(c) {
    clearTimeout(c.timeout);
    if (c.dead || c.ticking || c.p.enabled === false) return;
    c.timeout = setTimeout(() => {
      c.ticking = true;
      this.post({ t: 'timer', id: c.id }, () => {
        c.ticking = false;
        this.restartTimer(c);
      });
    }, c.p.interval ?? 1000);
  }

  clicked(event, type) {
    const el = event.target.closest('[data-cid]');
    const c = el && this.comps.get(Number(el.dataset.cid));
    if (!c || !CLICKABLE.has(c.type) || el.closest('[aria-disabled="true"]')) return;
    this.post({ t: type, id: c.id });
  }

  // Covers the targets of the screen masks attached to controls whose click is being sent;
  // returns what uncovers them.
  mask(events) {
    const clicked = new Set(events.filter((e) => e.t === 'click').map((e) => e.id));
    const masks = [...this.comps.values()]
      .filter((c) => c.type === 'screenmask' && c.p.enabled !== false && clicked.has(c.p.attach))
      .map((c) => this.cover(c));
    return () => masks.forEach((m) => m.remove());
  }

  cover(maskComponent) {
    const mask = element('div', 'nd-mask');
    mask.append(element('div', 'nd-mask-message', maskComponent.p.message ?? ''));
    const target = this.comps.get(maskComponent.p.target)?.el;
    if (target) {
      const box = target.getBoundingClientRect();
      for (const side of ['left', 'top', 'width', 'height']) mask.style[side] = `${box[side]}px`;
    } else {
      mask.classList.add('nd-mask-page');
    }
    document.body.append(mask);
    return mask;
  }

  replacePage(html) {
    this.channel.stop();
    [...this.comps.values()].forEach((c) => this.forget(c));
    document.open();
    document.write(html);
    document.close();
  }
}

// The operations the server sends (client/PROTOCOL.md), by name: the runtime applies no other.
const OPERATIONS = new Map([
  ['create', Runtime.prototype.opCreate],
  ['set', Runtime.prototype.opSet],
  ['remove', Runtime.prototype.opRemove],
  ['rows', Runtime.prototype.opRows],
  ['focus', Runtime.prototype.opFocus],
  ['reveal', Runtime.prototype.opReveal],
  ['upload', Runtime.prototype.opUpload],
  ['error', Runtime.prototype.opError],
]);

// The page's area: the browser window without its scrollbars, never narrower than the page's
// minimum width.
function pageSize(page) {
  const area = page ?? document.documentElement;
  return { t: 'resize', width: area.clientWidth, height: area.clientHeight };
}

const boot = JSON.parse(document.getElementById('nd-boot').textContent);
new Runtime(boot).start(boot.ops ?? []);
