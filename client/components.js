// Components as elements: building each type and applying its properties. The types and the
// properties are those of the tables below (the names of src/ui/Protocol.h); the runtime
// refuses any other before it changes anything.

import { Frame, element, messageBox } from './boxes.js';
import { Grid } from './grid.js';
import { applyFont, place } from './style.js';

const GEOMETRY = ['parent', 'left', 'top', 'width', 'height', 'anchors', 'autosize'];
const SIZE = ['width', 'height', 'designWidth', 'designHeight'];
const NON_VISUAL = new Set(['timer', 'screenmask', 'fileupload']);
export const CLICKABLE = new Set(['label', 'image', 'button', 'speedbutton', 'panel']);

export class Component {
  constructor({ id, type, name, p }, parent) {
    this.id = id;
    this.type = type;
    this.name = name;
    this.p = { ...p };
    this.parent = parent;
    this.kids = [];
    this.el = null;
    this.client = null; // where children go
  }
}

// What the runtime refuses: a component type or a property these tables do not know.
export class Refusal extends Error {}

// A component as a refusal names it: its name, type and id.
export const nameOf = (c) => `${c.name} (${c.type} ${c.id})`;

// Throws a Refusal unless every component of `tree` is of a known type and has only known
// properties.
export function checkTree(tree) {
  checkProps(tree.type, tree.p ?? {});
  for (const kid of tree.kids ?? []) {
    try {
      checkTree(kid);
    } catch (error) {
      if (error instanceof Refusal) throw new Refusal(`in ${nameOf(kid)}: ${error.message}`);
      throw error;
    }
  }
}

// Throws a Refusal unless `type` is known and has every property of `p`.
export function checkProps(type, p) {
  if (!Object.hasOwn(SETTERS, type)) throw new Refusal(`no component type "${type}"`);
  const unknown = Object.keys(p).filter((key) => !setterOf(type, key));
  if (unknown.length) {
    throw new Refusal(`a ${type} has no property ${unknown.map((key) => `"${key}"`).join(', ')}`);
  }
}

// Builds the element of a component of a known type; `ui` gives the settings and posts events.
export function build(c, ui) {
  if (NON_VISUAL.has(c.type)) return;
  c.el = BUILDERS[c.type](c, ui);
  c.el.dataset.cid = c.id;
  if (c.type !== 'form' && c.type !== 'messagebox') c.el.dataset.name = c.name;
  c.client ??= c.el;
}

const BUILDERS = {
  form(c, ui) {
    if (c.p.kind !== 'dialog') {
      const el = element('div', 'nd-page');
      el.dataset.form = c.name;
      document.body.append(el);
      return el;
    }
    c.frame = new Frame(c.name, {
      modal: Boolean(c.p.modal),
      onCloseTool: () => ui.post({ t: 'close', id: c.id }),
    });
    c.frame.client.classList.add('nd-scrolls');
    c.client = element('div', 'nd-area');
    c.frame.client.append(c.client);
    return c.frame.root;
  },
  messagebox(c, ui) {
    const answer = (button) => () => ui.post({ t: 'answer', id: c.id, button });
    const captions = { Yes: ui.settings.yes ?? 'Yes', No: ui.settings.no ?? 'No' };
    const buttons = (c.p.buttons ?? ['Yes', 'No']).map((name) => ({
      name,
      caption: captions[name] ?? name,
      action: answer(name),
    }));
    const over = ui.comps.get(c.p.over);
    c.frame = messageBox('MessageBox', {
      caption: over?.p.caption || document.title,
      text: c.p.html ?? '',
      html: true,
      buttons,
      onClose: answer('No'),
    });
    return c.frame.root;
  },
  label: () => element('div', 'nd-c nd-label'),
  edit(c, ui) {
    const el = element('input', 'nd-c nd-edit');
    el.addEventListener('input', () => {
      c.p.text = el.value;
      ui.change(c.id, el.value);
    });
    return el;
  },
  image: () => element('img', 'nd-c nd-image'),
  button: (c) => Object.assign(element('button', `nd-c nd-button nd-${c.type}`), { type: 'button' }),
  speedbutton: (c) => BUILDERS.button(c),
  panel(c) {
    const el = element('div', 'nd-c nd-panel');
    c.captionEl = element('span', 'nd-panel-caption');
    el.append(c.captionEl);
    return el;
  },
  progressbar(c) {
    const el = element('div', 'nd-c nd-progress');
    c.fill = element('div', 'nd-progress-fill');
    c.barText = element('span', 'nd-progress-text');
    el.append(c.fill, c.barText);
    return el;
  },
  grid(c, ui) {
    c.grid = new Grid(c, ui.post, ui.settings);
    return c.grid.el;
  },
  htmlframe: () => {
    const frame = element('iframe', 'nd-c nd-frame');
    frame.addEventListener('load', () => addFrameBase(frame.contentDocument));
    return frame;
  },
  urlframe: () => element('iframe', 'nd-c nd-frame'),
};

// An HTML frame's document is laid out as its content is designed for: from the frame's
// top-left corner, without the browser's default margins around paragraphs and headings. A
// document taller than the frame scrolls; what is wider than the frame is cut off at its right
// edge. The rules weigh nothing, so the document's own styles win over them.
const FRAME_BASE = `
:where(html) { overflow-x: hidden; overflow-y: auto; }
:where(body, p, h1, h2, h3, h4, h5, h6, ul, ol, dl, dd, blockquote, pre, figure, form) {
  margin: 0;
}`;

function addFrameBase(doc) {
  if (!doc?.head) return;
  const style = doc.createElement('style');
  style.textContent = FRAME_BASE;
  doc.head.prepend(style);
}

function setEnabled(el, enabled) {
  if (el instanceof HTMLButtonElement || el instanceof HTMLInputElement) {
    el.disabled = !enabled;
    return;
  }
  if (enabled) el.removeAttribute('aria-disabled');
  else el.setAttribute('aria-disabled', 'true');
}

function showCaption(c) {
  if (c.p.html) c.el.innerHTML = c.p.caption ?? '';
  else c.el.textContent = c.p.caption ?? '';
}

function showButton(c) {
  const caption = element('span', 'nd-button-caption');
  caption.innerHTML = c.p.caption ?? '';
  const glyph = c.p.glyph ? element('img', 'nd-glyph') : null;
  if (glyph) {
    glyph.src = c.p.glyph;
    glyph.alt = '';
  }
  c.el.replaceChildren(...(glyph ? [glyph] : []), caption);
}

function showBar(c) {
  const { min = 0, max = 100, position = 0, showText } = c.p;
  const share = max > min ? Math.min(Math.max((position - min) / (max - min), 0), 1) : 0;
  c.fill.style.width = `${share * 100}%`;
  c.barText.textContent = showText ? `${Math.round(share * 100)}%` : '';
}

// A dialog's client area is `width` × `height`. Its controls stand in the area of its design
// (`designWidth` × `designHeight`, or the client area where that is larger), which the client
// area scrolls over when it is smaller.
function sizeDialog(c) {
  if (!c.frame) return;
  const { width = 0, height = 0 } = c.p;
  const area = {
    width: Math.max(c.p.designWidth ?? width, width),
    height: Math.max(c.p.designHeight ?? height, height),
  };
  c.area = area;
  c.client.style.width = `${area.width}px`;
  c.client.style.height = `${area.height}px`;
  const view = c.frame.client.style;
  view.width = width < area.width ? `${width}px` : '';
  view.height = height < area.height ? `${height}px` : '';
}

function fitImage(c) {
  c.el.style.objectFit = c.p.stretch ? 'fill' : 'none';
  c.el.style.objectPosition = c.p.center ? 'center' : 'left top';
}

const visible = (v) => (v === false ? 'none' : '');

// The setter of a property that is kept on the component for whoever reads it: the placement
// of a control, what a form or a question box is built from, what the runtime reads of timers,
// screen masks and uploads.
const KEPT = () => {};

// The properties of every control, then each type's own, which take the place of a common one
// of the same name. The types that SETTERS lists are the types the runtime knows.
const COMMON = {
  parent: KEPT,
  left: KEPT,
  top: KEPT,
  width: KEPT,
  height: KEPT,
  anchors: KEPT,
  visible: (c, v) => (c.el.style.display = visible(v)),
  enabled: (c, v) => setEnabled(c.el, v !== false),
  font: (c, v) => applyFont(c.el, v),
  color: (c, v) => (c.el.style.backgroundColor = v ?? ''),
  cursor: (c, v) => (c.el.style.cursor = v ?? ''),
};

const SETTERS = {
  form: {
    kind: KEPT,
    // The page's own caption stays on the server: the tab keeps the application's title.
    caption: (c, v) => {
      if (c.frame) c.frame.title.textContent = v ?? '';
    },
    visible: (c, v) => {
      if (c.frame) c.frame.setVisible(v !== false);
      else c.el.style.display = visible(v);
    },
    width: sizeDialog,
    height: sizeDialog,
    designWidth: sizeDialog,
    designHeight: sizeDialog,
    minWidth: (c, v) => !c.frame && (c.el.style.minWidth = v ? `${v}px` : ''),
    modal: (c, v) => c.frame?.setModal(Boolean(v)),
    closeTool: (c, v) => c.frame?.showCloseTool(v !== false),
    font: (c, v) => applyFont(c.client, v),
    color: (c, v) => (c.client.style.backgroundColor = v ?? ''),
  },
  messagebox: {
    visible: (c, v) => c.frame.setVisible(v !== false),
    over: KEPT,
    html: KEPT,
    buttons: KEPT,
  },
  label: {
    caption: showCaption,
    html: showCaption,
    align: (c, v) => (c.el.style.textAlign = v ?? ''),
    autosize: KEPT,
  },
  edit: {
    text: (c, v) => c.el.value !== (v ?? '') && (c.el.value = v ?? ''),
    placeholder: (c, v) => (c.el.placeholder = v ?? ''),
    password: (c, v) => (c.el.type = v ? 'password' : 'text'),
    align: (c, v) => (c.el.style.textAlign = v ?? ''),
    border: (c, v) => c.el.classList.toggle('nd-borderless', v === false),
    readonly: (c, v) => (c.el.readOnly = Boolean(v)),
  },
  image: {
    src: (c, v) => (v ? (c.el.src = v) : c.el.removeAttribute('src')),
    stretch: fitImage,
    center: fitImage,
  },
  button: { caption: showButton, glyph: showButton },
  panel: {
    border: (c, v) => c.el.classList.toggle('nd-borderless', v === false),
    caption: (c, v) => (c.captionEl.textContent = v ?? ''),
  },
  progressbar: { min: showBar, max: showBar, position: showBar, showText: showBar },
  grid: {
    columns: (c, v) => c.grid.setColumns(v),
    titleFont: (c, v) => c.grid.setTitleFont(v),
    loadingText: (c, v) => c.grid.setLoadingText(v),
    total: (c, v) => c.grid.setTotal(v),
    more: (c, v) => c.grid.setMore(v),
    current: (c, v) => c.grid.setCurrent(v),
    version: (c, v) => c.grid.setVersion(v),
  },
  timer: { interval: KEPT, gen: KEPT },
  htmlframe: { html: (c, v) => (c.el.srcdoc = v ?? '') },
  urlframe: { url: (c, v) => (v ? (c.el.src = v) : c.el.removeAttribute('src')) },
  screenmask: { attach: KEPT, target: KEPT, message: KEPT },
  fileupload: { title: KEPT, messages: KEPT, accept: KEPT },
};
SETTERS.speedbutton = SETTERS.button;

// The setter of a known type's property, or undefined.
function setterOf(type, key) {
  const own = SETTERS[type];
  if (Object.hasOwn(own, key)) return own[key];
  return Object.hasOwn(COMMON, key) ? COMMON[key] : undefined;
}

// Applies properties to a built component (all of them right after building), once
// checkProps has passed them.
export function applyProps(c, p, ui) {
  Object.assign(c.p, p);
  if (!c.el) return;
  for (const [key, value] of Object.entries(p)) setterOf(c.type, key)(c, value, ui);
  const resized = SIZE.some((key) => key in p);
  if (c.type === 'form' || c.type === 'messagebox') {
    if (resized) c.kids.forEach(placeControl);
    return;
  }
  if (GEOMETRY.some((key) => key in p)) placeControl(c);
  if (resized) c.kids.forEach(placeControl);
}

function placeControl(c) {
  if (!c.el || !c.parent) return;
  const autosize = c.type === 'label' && Boolean(c.p.autosize);
  c.el.classList.toggle('nd-autosize', autosize);
  place(c.el, c.p, c.parent.area ?? c.parent.p, autosize);
}
