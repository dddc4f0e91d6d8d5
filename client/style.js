// Where a control stands inside its parent, and the look its design gives it.

const SONG_FALLBACK = 'SimSun, "Noto Serif CJK SC", "Noto Sans CJK SC", serif';

const quoted = (name) => `"${name.replace(/["\\]/g, '\\$&')}"`;

export function fontFamily(family) {
  if (family === '宋体') return `${quoted(family)}, ${SONG_FALLBACK}`;
  return `${quoted(family)}, sans-serif`;
}

// `font`: {family, px, bold, italic, color}, each optional; what it leaves out is inherited.
export function applyFont(el, font) {
  const f = font ?? {};
  el.style.fontFamily = f.family ? fontFamily(f.family) : '';
  el.style.fontSize = f.px ? `${f.px}px` : '';
  el.style.fontWeight = f.bold ? 'bold' : '';
  el.style.fontStyle = f.italic ? 'italic' : '';
  el.style.color = f.color ?? '';
}

const offset = (px) => (px >= 0 ? `- ${px}px` : `+ ${-px}px`);

// One axis of a control's box. Anchored to the far edge, it keeps its designed distance to
// that edge whether the parent is larger or smaller than designed; anchored to both, it
// stretches and shrinks. Only the parent's own minimum size (the page's width) sets a floor.
function placeAxis(style, [posName, sizeName], { near, far }, pos, size, parentSize) {
  const gap = parentSize - pos - size;
  if (far && near) {
    style[posName] = `${pos}px`;
    style[sizeName] = `calc(100% ${offset(pos + gap)})`;
  } else if (far) {
    style[posName] = `calc(100% ${offset(gap + size)})`;
    style[sizeName] = `${size}px`;
  } else {
    style[posName] = `${pos}px`;
    style[sizeName] = `${size}px`;
  }
}

// Places a control by its left/top/width/height against its parent's design size.
// `autosize` leaves the size to the content.
export function place(el, p, parentP, autosize) {
  const anchors = [].concat(p.anchors ?? 'lt').join('');
  const has = (edge) => anchors.includes(edge);
  const horizontal = { near: has('l'), far: has('r') };
  const vertical = { near: has('t'), far: has('b') };
  placeAxis(el.style, ['left', 'width'], horizontal, p.left ?? 0, p.width ?? 0, parentP.width ?? 0);
  placeAxis(el.style, ['top', 'height'], vertical, p.top ?? 0, p.height ?? 0, parentP.height ?? 0);
  if (autosize) {
    el.style.width = '';
    el.style.height = '';
  }
}
