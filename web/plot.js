// Plain SVG charts: a few hundred points per curve, linear or logarithmic
// axes, extra axes that map the bottom one (E* and E_lab over E_cm).

const NS = 'http://www.w3.org/2000/svg';
export const COLOURS = ['#1f4e9c', '#c0392b', '#1e8449', '#8e44ad', '#d35400', '#117a8b'];

function el(name, attributes = {}, text) {
  const node = document.createElementNS(NS, name);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
  if (text !== undefined) node.textContent = text;
  return node;
}

// Round steps (1, 2, 5 x 10^n) giving about `count` ticks over [lo, hi].
function linearTicks(lo, hi, count = 6) {
  const span = hi - lo;
  if (!(span > 0)) return [lo];
  const raw = span / count;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
  const ticks = [];
  for (let t = Math.ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) ticks.push(Number(t.toPrecision(12)));
  return ticks;
}

function format(value) {
  if (value === 0) return '0';
  const magnitude = Math.abs(value);
  if (magnitude >= 1e4 || magnitude < 1e-3) return value.toExponential(0).replace('e+', 'e');
  return String(Number(value.toPrecision(6)));
}

// series: [{label, colour, points: [[x, y]...], kind: 'line' | 'dashed' | 'points', errors: [[dx, dy]...] or
// [[dx, dy below, dy above]...], marker: 'dot' | 'limit' (a triangle pointing down, for an upper limit)}]
// options: {x: {label, min, max}, y: {label, log}, extraAxes: [{label, map(x) -> value, inverse(value) -> x}]}
// The drawing is made at the width it is shown at (options.width, CSS pixels),
// so that its text keeps its size on a phone.
function marker(s, x, y) {
  if (s.marker === 'limit') {
    return el('path', { d: `M${(x - 4).toFixed(2)},${(y - 3).toFixed(2)}h8l-4,7z`, class: 'limit', fill: s.colour });
  }
  return el('circle', { cx: x, cy: y, r: 3, fill: s.colour });
}

export function chart(series, options) {
  const width = Math.round(Math.min(760, Math.max(320, options.width ?? 720)));
  const tickCount = Math.max(3, Math.round(width / 120));
  const extra = options.extraAxes ?? [];
  const margin = { left: 72, right: 20, top: 18 + extra.length * 42, bottom: 52 };
  const height = Math.min(320, Math.round(width * 0.7)) + margin.top;
  const plotW = width - margin.left - margin.right;
  const plotH = height - margin.top - margin.bottom;
  const svg = el('svg', { viewBox: `0 0 ${width} ${height}`, role: 'img', class: 'chart' });
  svg.append(el('title', {}, options.title ?? ''));

  const log = options.y.log;
  // A point can be drawn when finite, and positive on a log axis.
  const drawable = ([x, y]) => Number.isFinite(x) && Number.isFinite(y) && (!log || y > 0);
  const xs = [];
  const ys = [];
  for (const s of series) {
    for (const [x, y] of s.points) {
      if (!drawable([x, y])) continue;
      xs.push(x);
      ys.push(y);
    }
  }
  if (xs.length === 0) return svg;
  const xmin = options.x.min ?? Math.min(...xs);
  const xmax = options.x.max ?? Math.max(...xs);
  let ymin = options.y.min ?? Math.min(...ys);
  let ymax = Math.max(...ys);
  if (log) {
    // Eight decades below the top: the deep sub-barrier tail says nothing more.
    ymin = Math.max(ymin, ymax * 1e-8);
    ymin = 10 ** Math.floor(Math.log10(ymin));
    ymax = 10 ** Math.ceil(Math.log10(ymax));
  } else {
    ymax *= 1.05;
  }
  const X = (x) => margin.left + ((x - xmin) / (xmax - xmin)) * plotW;
  const Y = log
    ? (y) => margin.top + plotH - ((Math.log10(y) - Math.log10(ymin)) / (Math.log10(ymax) - Math.log10(ymin))) * plotH
    : (y) => margin.top + plotH - ((y - ymin) / (ymax - ymin)) * plotH;

  const axes = el('g', { class: 'axes' });
  axes.append(el('rect', { x: margin.left, y: margin.top, width: plotW, height: plotH, class: 'frame' }));
  for (const t of linearTicks(xmin, xmax, tickCount)) {
    axes.append(el('line', { x1: X(t), x2: X(t), y1: margin.top + plotH, y2: margin.top + plotH + 5 }));
    axes.append(el('line', { x1: X(t), x2: X(t), y1: margin.top, y2: margin.top + plotH, class: 'grid' }));
    axes.append(el('text', { x: X(t), y: margin.top + plotH + 19, 'text-anchor': 'middle' }, format(t)));
  }
  axes.append(el('text', { x: margin.left + plotW / 2, y: height - 10, 'text-anchor': 'middle', class: 'label' }, options.x.label));
  const yTicks = log
    ? Array.from({ length: Math.round(Math.log10(ymax / ymin)) + 1 }, (_, i) => ymin * 10 ** i)
    : linearTicks(ymin, ymax);
  const yStride = Math.ceil(yTicks.length / 8);
  yTicks.forEach((t, i) => {
    axes.append(el('line', { x1: margin.left - 5, x2: margin.left, y1: Y(t), y2: Y(t) }));
    axes.append(el('line', { x1: margin.left, x2: margin.left + plotW, y1: Y(t), y2: Y(t), class: 'grid' }));
    if (i % yStride === 0) axes.append(el('text', { x: margin.left - 8, y: Y(t) + 4, 'text-anchor': 'end' }, format(t)));
  });
  axes.append(
    el('text', { x: 16, y: margin.top + plotH / 2, 'text-anchor': 'middle', class: 'label', transform: `rotate(-90 16 ${margin.top + plotH / 2})` }, options.y.label),
  );
  extra.forEach((axis, k) => {
    const base = margin.top - k * 42;
    axes.append(el('line', { x1: margin.left, x2: margin.left + plotW, y1: base, y2: base }));
    for (const t of linearTicks(axis.map(xmin), axis.map(xmax), tickCount)) {
      const x = X(axis.inverse(t));
      if (x < margin.left - 0.5 || x > margin.left + plotW + 0.5) continue;
      axes.append(el('line', { x1: x, x2: x, y1: base, y2: base - 5 }));
      axes.append(el('text', { x, y: base - 8, 'text-anchor': 'middle' }, format(t)));
    }
    axes.append(el('text', { x: margin.left + plotW - 4, y: base - 26, 'text-anchor': 'end', class: 'label' }, axis.label));
  });
  svg.append(axes);

  const lineClass = (s) => (s.kind === 'dashed' ? 'dashed' : 'curve');
  // A band: the region between s.lower and s.points (its upper edge), shaded.
  const bandPath = (s) => {
    const upper = s.points.filter(drawable);
    const lower = s.lower.filter(drawable).reverse();
    if (upper.length === 0 || lower.length === 0) return '';
    return [...upper, ...lower].map(([x, y], i) => `${i ? 'L' : 'M'}${X(x).toFixed(2)},${Y(y).toFixed(2)}`).join('') + 'Z';
  };
  const clip = `clip-${Math.random().toString(36).slice(2)}`;
  const defs = el('defs');
  const clipPath = el('clipPath', { id: clip });
  clipPath.append(el('rect', { x: margin.left, y: margin.top, width: plotW, height: plotH }));
  defs.append(clipPath);
  svg.append(defs);
  const data = el('g', { 'clip-path': `url(#${clip})` });
  for (const s of series) {
    if (s.kind === 'band') {
      const d = bandPath(s);
      if (d) data.append(el('path', { d, class: 'band', fill: s.colour, 'data-series': s.label }));
      continue;
    }
    if (s.kind === 'points') {
      const group = el('g', { class: 'measured', fill: s.colour, stroke: s.colour });
      s.points.forEach(([x, y], i) => {
        if (!drawable([x, y])) return;
        const [dx, dy, dyUp = dy] = s.errors?.[i] ?? [0, 0];
        if (dy > 0 || dyUp > 0) group.append(el('line', { x1: X(x), x2: X(x), y1: Y(Math.max(y - dy, log ? ymin : y - dy)), y2: Y(y + dyUp) }));
        if (dx > 0) group.append(el('line', { x1: X(x - dx), x2: X(x + dx), y1: Y(y), y2: Y(y) }));
        group.append(marker(s, X(x), Y(y)));
      });
      data.append(group);
      continue;
    }
    const visible = s.points.filter(drawable);
    if (visible.length > 0) {
      const d = visible.map(([x, y], i) => `${i ? 'L' : 'M'}${X(x).toFixed(2)},${Y(y).toFixed(2)}`).join('');
      data.append(el('path', { d, class: lineClass(s), stroke: s.colour, 'data-series': s.label }));
    }
  }
  svg.append(data);

  const legend = el('g', { class: 'legend' });
  series.forEach((s, i) => {
    const y = margin.top + 16 + i * 18;
    const x = margin.left + plotW - 10;
    legend.append(el('text', { x: x - 22, y: y + 4, 'text-anchor': 'end' }, s.label));
    if (s.kind === 'points') legend.append(marker(s, x - 8, y));
    else if (s.kind === 'band') legend.append(el('rect', { x: x - 16, y: y - 5, width: 16, height: 10, fill: s.colour, class: 'band' }));
    else legend.append(el('line', { x1: x - 16, x2: x, y1: y, y2: y, stroke: s.colour, class: lineClass(s) }));
  });
  svg.append(legend);
  return svg;
}
