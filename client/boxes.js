// Windows over the page: the frame of dialogs, question boxes, the error box and the upload
// dialog.

import { Refused, sendResumable } from './tus.js';

let topZ = 100;

export function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

export function button(caption, name, onClick) {
  const el = element('button', 'nd-button', caption);
  el.type = 'button';
  if (name) el.dataset.name = name;
  el.addEventListener('click', onClick);
  return el;
}

// A bordered window with a title bar, centred in the browser, over a cover when modal.
// `onCloseTool` runs when the close tool is clicked; none hides the tool.
export class Frame {
  constructor(formName, { caption = '', modal = true, onCloseTool } = {}) {
    this.cover = modal ? element('div', 'nd-cover') : null;
    this.root = element('div', 'nd-window');
    this.root.dataset.form = formName;
    this.root.setAttribute('role', 'dialog');
    const bar = element('div', 'nd-titlebar');
    this.title = element('span', 'nd-caption', caption);
    this.closeTool = button('×', null, () => onCloseTool?.());
    this.closeTool.className = 'nd-close';
    this.closeTool.setAttribute('aria-label', 'Close');
    this.showCloseTool(Boolean(onCloseTool));
    bar.append(this.title, this.closeTool);
    this.client = element('div', 'nd-client');
    this.root.append(bar, this.client);
    if (this.cover) document.body.append(this.cover);
    document.body.append(this.root);
    this.raise();
  }

  raise() {
    topZ += 2;
    if (this.cover) this.cover.style.zIndex = topZ;
    this.root.style.zIndex = topZ + 1;
  }

  showCloseTool(show) {
    this.closeTool.style.display = show ? '' : 'none';
  }

  setVisible(visible) {
    const display = visible ? '' : 'none';
    if (this.cover) this.cover.style.display = display;
    this.root.style.display = display;
    if (visible) this.raise();
  }

  setModal(modal) {
    if (modal && !this.cover) {
      this.cover = element('div', 'nd-cover');
      this.root.before(this.cover);
      this.raise();
    } else if (!modal && this.cover) {
      this.cover.remove();
      this.cover = null;
    }
  }

  close() {
    this.cover?.remove();
    this.root.remove();
  }
}

// A modal box with a text (HTML when `html`) and a row of buttons; each closes it.
export function messageBox(formName, { caption, text, html, buttons, onClose }) {
  const pick = (action) => {
    frame.close();
    action?.();
  };
  const frame = new Frame(formName, { caption, onCloseTool: () => pick(onClose) });
  const message = element('div', 'nd-message');
  if (html) message.innerHTML = text;
  else message.textContent = text;
  const row = element('div', 'nd-buttons');
  for (const b of buttons) row.append(button(b.caption, b.name, () => pick(b.action)));
  frame.client.append(message, row);
  frame.client.classList.add('nd-box');
  row.querySelector('button')?.focus();
  return frame;
}

export function errorBox(message, settings, caption = document.title) {
  const ok = { name: 'OK', caption: settings.ok ?? 'OK' };
  return messageBox('ErrorBox', { caption, text: message, buttons: [ok] });
}

// The upload dialog of a `fileupload` component: the file goes to the resumable uploads
// (tus.js), which carry it over dropped connections; the answer to its last piece holds the
// token, and the page posts `uploaded` with it and closes once that is answered. While the
// file is sent the dialog shows its wait message under the wait title, and the bar never goes
// back (bytes sent again after a failure do not move it); once the file has arrived, its
// caption says the server is finishing. An answer that brings a page (the session has gone)
// goes to `showPage`, as an event's answer would.
export function uploadDialog(component, { sid, settings, post, showPage }) {
  const m = component.p.messages ?? {};
  const frame = new Frame('UploadDialog', { caption: component.p.title ?? '', onCloseTool: cancel });
  const picker = filePicker(m.browse ?? 'Browse...', acceptList(component.p.accept));
  const bar = element('div', 'nd-progress nd-upload-bar');
  const fill = element('div', 'nd-progress-fill');
  bar.append(fill);
  const wait = element('div', 'nd-upload-wait');
  wait.append(
    element('div', 'nd-upload-wait-title', m.pleaseWait ?? 'Please wait...'),
    element('div', 'nd-upload-wait-text', m.uploading ?? 'Uploading...'),
  );
  const upload = button(m.upload ?? 'Upload', 'Upload', start);
  const cancelButton = button(m.cancel ?? 'Cancel', 'Cancel', cancel);
  const row = element('div', 'nd-buttons');
  row.append(upload, cancelButton);
  frame.client.classList.add('nd-box');
  frame.client.append(picker.el, bar, wait, row);
  let sending = null;

  function cancel() {
    sending?.abort();
    sending = null;
    frame.close();
  }

  function busy(on, locked) {
    wait.style.visibility = on ? 'visible' : '';
    upload.disabled = locked;
    picker.setDisabled(locked);
  }

  function failed(detail) {
    sending = null;
    busy(false, false);
    errorBox(detail, settings, m.uploadError ?? 'Upload error');
  }

  function arrived(request) {
    const answer = parsedAnswer(request);
    if (typeof answer?.page === 'string') return showPage(answer.page);
    const token = answer?.token;
    if (typeof token !== 'string') return failed(request.responseText);
    fill.style.width = '100%';
    busy(false, true);
    frame.title.textContent = m.processing ?? 'Processing...';
    cancelButton.disabled = true;
    post({ t: 'uploaded', id: component.id, token }, () => frame.close());
  }

  function refused(request) {
    const answer = parsedAnswer(request);
    if (typeof answer?.page === 'string') return showPage(answer.page);
    failed(refusalText(request, answer));
  }

  function start() {
    const file = picker.input.files[0];
    if (!file) {
      errorBox(m.noFileError ?? 'Please choose a file', settings, m.uploadError ?? 'Upload error');
      return;
    }
    busy(true, true);
    let shown = 0;
    fill.style.width = '0%';
    const current = sendResumable(file, { sid, id: component.id }, (sent) => {
      if (sent <= shown || file.size === 0) return;
      shown = sent;
      fill.style.width = `${(100 * shown) / file.size}%`;
    });
    sending = current;
    current.done.then(
      (request) => sending === current && arrived(request),
      (error) => {
        if (sending !== current) return;
        if (error instanceof Refused) return refused(error.request);
        failed(settings.connectionError ?? 'Connection Error');
      },
    );
  }
  return frame;
}

// A file field in the dialog's own look: a browse button with the designed text and the chosen
// file's name beside it. The browser's file input stays hidden; the button opens its chooser.
function filePicker(browseText, accept) {
  const el = element('div', 'nd-file');
  const input = element('input', 'nd-file-input');
  input.type = 'file';
  if (accept) input.accept = accept;
  const browse = button(browseText, 'Browse', () => input.click());
  const chosen = element('span', 'nd-file-name');
  input.addEventListener('change', () => (chosen.textContent = input.files[0]?.name ?? ''));
  el.append(browse, chosen, input);
  return {
    el,
    input,
    setDisabled(disabled) {
      browse.disabled = disabled;
      input.disabled = disabled;
    },
  };
}

// The server's JSON answer to an upload, or null when it sent none.
function parsedAnswer(request) {
  try {
    const answer = JSON.parse(request.responseText);
    return answer && typeof answer === 'object' ? answer : null;
  } catch {
    return null;
  }
}

// Why the server refused an upload: the text of its JSON error (written for the visitor),
// else the status and whatever it sent.
function refusalText(request, answer) {
  const error = answer?.error;
  if (typeof error === 'string' && error) return error;
  return `${request.status} ${request.responseText}`;
}

// The file chooser's hint from a filter such as "Text files(*.txt)|*.txt|All(*.*)|*.*".
function acceptList(filter) {
  if (!filter) return '';
  const parts = filter.split('|');
  const patterns = parts.length > 1 ? parts.filter((_, i) => i % 2 === 1) : parts;
  const types = patterns.flatMap((p) => p.split(';')).map((p) => p.trim().replace(/^\*/, ''));
  return types.includes('.*') ? '' : types.join(',');
}
