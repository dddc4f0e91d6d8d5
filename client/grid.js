// The data grid: a fixed header and a scrolling body that holds only the rows it was sent,
// each placed at its own height, and asks for the rows of the visible window it lacks.

import { element } from './boxes.js';
import { applyFont } from './style.js';

export class Grid {
  // `settings` are the runtime's: the server's row height and the most rows one request may
  // ask for.
  constructor(component, post, settings) {
    this.id = component.id;
    this.post = post;
    this.rowHeight = settings.gridRowHeight;
    this.maxRowsPerRequest = settings.gridMaxRowsPerRequest;
    this.columns = [];
    this.rows = new Map(); // row -> array of texts
    this.asked = new Set(); // rows asked for and not yet arrived
    this.total = -1;
    this.more = false; // rows after `total` not counted yet
    this.current = -1;
    this.version = undefined;
    this.loadingText = '';
    this.el = element('div', 'nd-c nd-grid');
    this.el.setAttribute('role', 'grid');
    this.header = element('div', 'nd-grid-header');
    this.body = element('div', 'nd-grid-body');
    this.spacer = element('div', 'nd-grid-spacer');
    this.loading = element('div', 'nd-grid-loading');
    this.body.append(this.spacer);
    this.el.append(this.header, this.body, this.loading);
    this.body.addEventListener('scroll', () => this.onScroll());
    this.body.addEventListener('click', (e) => this.onCell(e, 'cell'));
    this.body.addEventListener('dblclick', (e) => this.onCell(e, 'dblclick'));
  }

  setColumns(columns) {
    this.columns = columns ?? [];
    this.header.replaceChildren(
      ...this.shownColumns().map(({ c }) => {
        const cell = element('div', 'nd-grid-title', c.title ?? c.field);
        cell.dataset.field = c.field;
        cell.style.width = `${c.width ?? 64}px`;
        return cell;
      }),
    );
    this.spacer.style.minWidth = `${this.rowWidth()}px`;
    for (const row of this.rows.keys()) this.draw(row);
  }

  setTitleFont(font) {
    applyFont(this.header, font);
  }

  setLoadingText(text) {
    this.loadingText = text ?? '';
    this.showLoading();
  }

  setTotal(total) {
    this.total = total ?? -1;
    this.spacer.style.height = `${Math.max(this.total, 0) * this.rowHeight}px`;
    for (const row of [...this.rows.keys()]) if (row >= this.total) this.drop(row);
    for (const row of [...this.asked]) if (row >= this.total && !this.more) this.asked.delete(row);
    this.showLoading();
    this.askLater();
  }

  setMore(more) {
    this.more = Boolean(more);
    this.askLater();
  }

  setCurrent(current) {
    this.rowElement(this.current)?.removeAttribute('aria-selected');
    this.current = current ?? -1;
    this.rowElement(this.current)?.setAttribute('aria-selected', 'true');
  }

  setVersion(version) {
    if (version === this.version) return;
    this.version = version;
    for (const row of [...this.rows.keys()]) this.drop(row);
    this.asked.clear();
    this.askLater();
  }

  // A `rows` op: texts of rows from `from` on, in column order.
  receive({ version, from, cells }) {
    this.setVersion(version);
    cells.forEach((texts, i) => {
      this.rows.set(from + i, texts);
      this.asked.delete(from + i);
      this.draw(from + i);
    });
    this.showLoading();
  }

  shownColumns() {
    return this.columns.map((c, index) => ({ c, index })).filter(({ c }) => c.visible !== false);
  }

  rowWidth() {
    return this.shownColumns().reduce((sum, { c }) => sum + (c.width ?? 64), 0);
  }

  rowElement(row) {
    return row < 0 ? null : this.spacer.querySelector(`:scope > [data-row="${row}"]`);
  }

  drop(row) {
    this.rows.delete(row);
    this.rowElement(row)?.remove();
  }

  draw(row) {
    const texts = this.rows.get(row);
    const el = element('div', 'nd-grid-row');
    el.dataset.row = row;
    el.setAttribute('role', 'row');
    el.style.top = `${row * this.rowHeight}px`;
    el.style.height = `${this.rowHeight}px`;
    if (row === this.current) el.setAttribute('aria-selected', 'true');
    for (const { c, index } of this.shownColumns()) {
      const cell = element('div', 'nd-grid-cell', texts[index] ?? '');
      cell.dataset.field = c.field;
      cell.setAttribute('role', 'gridcell');
      cell.style.width = `${c.width ?? 64}px`;
      if (c.align) cell.style.textAlign = c.align;
      el.append(cell);
    }
    const old = this.rowElement(row);
    if (old) old.replaceWith(el);
    else this.spacer.append(el);
  }

  showLoading() {
    this.loading.textContent = this.loadingText;
    const waiting = this.total === -1 || this.asked.size > 0;
    this.loading.style.display = waiting && this.loadingText ? '' : 'none';
  }

  onScroll() {
    this.header.scrollLeft = this.body.scrollLeft;
    this.askLater();
  }

  askLater() {
    if (this.pending) return;
    this.pending = requestAnimationFrame(() => {
      this.pending = 0;
      this.askMissing();
    });
  }

  // Asks for the rows of the visible window and a margin of one window each way that are
  // neither held nor already asked for; while the total is not final, for the rows after it.
  askMissing() {
    if (this.total <= 0 || !this.el.isConnected) return;
    const first = Math.floor(this.body.scrollTop / this.rowHeight);
    const shown = Math.ceil(this.body.clientHeight / this.rowHeight) + 1;
    const from = Math.max(0, first - shown);
    const end = first + 2 * shown;
    const to = this.more ? Math.max(this.total + 1, end) : Math.min(this.total, end);
    const missing = [];
    for (let row = from; row < to; row++) {
      if (!this.rows.has(row) && !this.asked.has(row)) missing.push(row);
    }
    if (missing.length === 0) return;
    const start = missing[0];
    const count = Math.min(missing[missing.length - 1] - start + 1, this.maxRowsPerRequest);
    for (let row = start; row < start + count; row++) this.asked.add(row);
    const version = this.version;
    this.post({ t: 'rows', id: this.id, from: start, count }, (answer) =>
      this.answered(answer, version, start, count),
    );
    this.showLoading();
  }

  // An answer holds a bounded amount of rows, so it may bring only some of those asked for:
  // once it holds rows of this grid, the rest are asked for again. (One without any, an error's,
  // leaves them asked, so that a failing server is not asked again and again.)
  answered(answer, version, from, count) {
    const rows = (answer.ops ?? []).some((op) => op.op === 'rows' && op.id === this.id);
    if (!rows || version !== this.version) return;
    for (let row = from; row < from + count; row++) this.asked.delete(row);
    this.showLoading();
    this.askLater();
  }

  onCell(event, type) {
    const rowEl = event.target.closest('[data-row]');
    if (!rowEl || this.el.getAttribute('aria-disabled') === 'true') return;
    const row = Number(rowEl.dataset.row);
    this.setCurrent(row);
    if (type === 'dblclick') {
      this.post({ t: 'dblclick', id: this.id, row });
      return;
    }
    const field = event.target.closest('[data-field]')?.dataset.field;
    if (field) this.post({ t: 'cell', id: this.id, row, field });
  }
}
