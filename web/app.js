import { Engine } from './engine.js';
import { Generator, Residues } from './generator.js';
import { chart, COLOURS } from './plot.js';
import { BARRIER_FIELDS, checkBarrier, parseEnergy } from './reaction.js';

const $ = (id) => document.getElementById(id);
const KEYS = BARRIER_FIELDS.map((f) => f.key);
const MAX_KEPT = 5;

let engine;
let generator;
let residueWorker;
let lookup = null;    // {reaction, source} for the reaction in the field
let current = null;   // the latest result: {reaction, result, run, parameters, typed, oriented}
// The generator's jobs by reaction (either order of the nuclei): {promise, done, result}.
const recordJobs = new Map();
let running = null;   // the worker's job: {label, what, step, steps, unit, since}
const kept = [];      // results kept on the plots
const measuredCache = new Map();
let measuredIndex = [];
let residueIndex = null;  // data/measured/residues/index.json (a promise), fetched when a panel first needs it
let bands = null;     // the 68 % band table: 'family region' -> [lo, hi] in log10(calc/measured)
// The calibration's threshold of z = Z1 Z2 / (A1^1/3 + A2^1/3): at or below it the
// orientation average this page computes is the calibrated one the band belongs to.
const CALIBRATION_Z0 = 160;
const HEAVY_Z1Z2 = 1600;
const downloadUrls = [];

function say(id, text) {
  const node = $(`${id}-msg`);
  node.textContent = text ?? '';
  const input = $(id);
  if (input) {
    if (text) input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
  }
}

function clearDownloads() {
  for (const url of downloadUrls.splice(0)) URL.revokeObjectURL(url);
  $('downloads').replaceChildren();
}

function clearResults() {
  $('results').hidden = true;
  $('sigma-plot').replaceChildren();
  $('d-plot').replaceChildren();
  $('console').textContent = '';
  $('figures').tBodies[0].replaceChildren();
  clearDownloads();
  $('keep').disabled = true;
  clearResidues();
  current = null;
}

function clearResidues() {
  $('residues-plot').replaceChildren();
  $('residues-maxima').hidden = true;
  $('residues-maxima').tBodies[0].replaceChildren();
  $('residues-caption').textContent = '';
  $('residues-figcaption').hidden = true;
  $('residues-note').textContent = '';
}

const fixed = (x, d = 4) => String(Number(x.toFixed(d)));
// E_lab / E_cm for the beam A1 on the target A2 at rest.
const labPerCm = (reaction) => (reaction.A1 + reaction.A2) / reaction.A2;

const reactionKey = (r) => [[r.A1, r.Z1], [r.A2, r.Z2]].map(String).sort().join('|');
const nucleusNames = (r) => [`${r.A1}${engine.symbols.get(r.Z1)}`, `${r.A2}${engine.symbols.get(r.Z2)}`];
const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

// The progress note while the generator works: what it does and for how long.
function showProgress() {
  const note = $('generator-note');
  note.hidden = !running;
  if (running) {
    note.textContent = `${running.label}: ${running.what} (${running.unit ?? 'step'} ${running.step} of ${running.steps}), ` +
      `${Math.floor((performance.now() - running.since) / 1000)} s…`;
  }
}
setInterval(() => running && showProgress(), 500);

// Shows a worker job's progress while it runs.
async function tracked(reaction, start) {
  let since = null;
  const result = await start((progress) => {
    since ??= performance.now();
    running = { label: reaction.label, since, ...progress };
    showProgress();
  });
  if (running?.label === reaction.label) running = null;
  showProgress();
  return result;
}

// The generator's Skyrme record of a reaction the table lacks, made once and
// added to the table.
function recordJob(reaction) {
  const key = reactionKey(reaction);
  if (!recordJobs.has(key)) {
    const job = { done: false, result: null };
    job.promise = tracked(reaction, (onProgress) => generator.record(reaction, nucleusNames(reaction), onProgress)).then((result) => {
      job.done = true;
      job.result = result;
      if (result.record) engine.addSkyrmeRecord(result.record);
      return result;
    });
    recordJobs.set(key, job);
  }
  return recordJobs.get(key);
}

const fieldTexts = () => Object.fromEntries(KEYS.map((k) => [k, $(k).value]));

// The barrier section for the reaction in the field: the Skyrme table's record
// when there is one; else the generator's, made in the worker while the fields
// wait (or take the user's own values); when the generator gives none, the
// proximity record, else empty fields to type in.
function lookUp(reaction, typed) {
  const skyrme = engine.findBarrier('skyrme', reaction);
  const job = recordJobs.get(reactionKey(reaction));
  const made = job?.result?.record ? ` Made in this browser by the barrier generator in ${seconds(job.result.milliseconds)} ` +
    '(Skyrme SkM*, as quenrik4-barriers makes ETF2_SkM.txt); the shipped table lacks this reaction. Its record, for a ' +
    'table of your own:' : '';
  const own = $('own-values');
  let source;
  let fill = null;
  let note;
  if (skyrme.error) {
    source = 'typed';
    note = `The barrier table could not be read (${skyrme.error}): type the four parameters.`;
  } else if (skyrme.status === 'found') {
    source = 'table';
    fill = skyrme;
    note = made ? `From the barrier generator, as the program takes a table's record.${made}` :
      'From the Skyrme SkM* table (ETF2_SkM.txt), as the program takes them.';
  } else if (skyrme.status === 'shallow') {
    source = 'shallow';
    fill = skyrme;
    note = `${made ? 'The generated record' : 'ETF2_SkM.txt has this reaction, but its'} capture pocket is shallow ` +
      `(Bcap = ${fixed(skyrme.Bcap)} MeV, below 1 MeV): the program then asks for B0, R0, ħω0 and Bcap again. ` +
      `The table's values are filled in; check or change them and compute.${made}`;
  } else if (!job?.done) {
    source = 'pending';
    note = 'Not in ETF2_SkM.txt: the barrier generator computes the record in this browser (Skyrme SkM*, as ' +
      'quenrik4-barriers makes the table); Compute waits for it. Or type your own values.';
    recordJob(reaction).promise.then(() => {
      if (lookup?.reaction.label === reaction.label && lookup.source === 'pending') {
        lookUp(reaction, ownValues() ? fieldTexts() : null);
      }
    });
  } else {
    const proximity = engine.findBarrier('proximity', reaction);
    const why = `The barrier generator gives no record (${job.result.error ?? 'none made'}). `;
    source = 'typed';
    if (proximity.status !== 'unavailable' && !proximity.error) {
      fill = proximity;
      note = `${why}Filled from the proximity potential (1977) table, proximity-1977.txt. ` +
        'The program asks for R0, B0, ħω0 and Bcap; these values are its answer, and you may change them.';
    } else {
      note = `${why}Neither ETF2_SkM.txt nor proximity-1977.txt has this reaction: type R0, B0, ħω0 and Bcap, the ` +
        'program\'s answer to its question for them.';
    }
  }
  own.disabled = source !== 'table' && source !== 'pending';
  if (own.disabled) own.checked = false;
  if (typed && (source === 'table' || source === 'pending')) own.checked = true;
  for (const key of KEYS) {
    const input = $(key);
    input.value = typed?.[key] ?? (fill ? fixed(fill[key]) : '');
    say(key, '');
  }
  $('barrier-source').textContent = note;
  if (made) {
    const record = document.createElement('code');
    record.id = 'generated-record';
    record.textContent = job.result.record;
    $('barrier-source').append(' ', record);
  }
  lookup = { reaction, source };
  updateEditable();
  updatePocketNote();
}

// The user's own four numbers for a reaction the table has (or the generator makes).
const ownValues = () => (lookup?.source === 'table' || lookup?.source === 'pending') && $('own-values').checked;

function updateEditable() {
  const own = ownValues();
  for (const key of KEYS) $(key).readOnly = (lookup?.source === 'table' || lookup?.source === 'pending') && !own;
  $('own-note').hidden = !own;
}

function updatePocketNote() {
  const note = $('pocket-note');
  const Bcap = Number($('Bcap').value);
  if ($('Bcap').value.trim() !== '' && Bcap > 0 && Bcap < 1) {
    note.hidden = false;
    note.textContent = `Shallow pocket: Bcap = ${$('Bcap').value} MeV is below 1 MeV. The capture radius Rm = R0·w shrinks ` +
      'with the pocket (w = (erf(√(Bcap/2) − 1) + 1)/2, 0.08 for a flat pocket), so the cross section falls steeply; the ' +
      'program accepts such a value when you give it, but takes none from its table without asking.';
  } else {
    note.hidden = true;
  }
}

function readReaction() {
  const parsed = engine.parseReaction($('reaction').value);
  if (parsed.error) return parsed;
  const { A1, Z1, A2, Z2 } = parsed.value;
  for (const [A, Z] of [[A1, Z1], [A2, Z2]]) {
    if (engine.massExcess(A, Z) === null) {
      return {
        error: `${A}${engine.symbols.get(Z)} (A = ${A}, Z = ${Z}) is not a nucleus of the mass table Mexcess.WS4: ` +
          'it is off the chart this page knows.',
      };
    }
  }
  return parsed;
}

function reactionChanged(typed = null) {
  const parsed = readReaction();
  say('reaction', parsed.error);
  if (parsed.error) {
    lookup = null;
    clearResults();
    return null;
  }
  const r = parsed.value;
  if (!typed && lookup && lookup.reaction.label === r.label) return r;
  lookUp(r, typed);
  return r;
}

// Keyboard users land on the first field that needs changing.
function focusFirstInvalid() {
  document.querySelector('#input [aria-invalid="true"]')?.focus();
}

async function compute() {
  $('status').textContent = '';
  const reaction = reactionChanged();
  if (!reaction) return false;
  if (lookup.source === 'pending' && !ownValues()) {
    $('status').textContent = `Waiting for the barrier generator's record of ${reaction.label}…`;
    await recordJob(reaction).promise;
    $('status').textContent = '';
    if (lookup?.reaction.label !== reaction.label) return false;
    if (lookup.source === 'pending') lookUp(reaction, null);
    if (ownValues()) return compute();
  }
  const texts = fieldTexts();
  const check = checkBarrier(texts, reaction, (r, p) => engine.checkBarrier(r, p));
  for (const key of KEYS) say(key, check.errors[key]);
  updatePocketNote();
  if (!check.ok) {
    clearResults();
    return false;
  }
  const v = check.values;
  const own = ownValues();
  const parameters = Object.fromEntries(KEYS.map((k) => [k, v[k].value]));
  let result;
  try {
    result = engine.capture(reaction, parameters);
  } catch (e) {
    say('reaction', e.message);
    clearResults();
    return false;
  }
  // The console input a user of the program would type: the reaction, and the
  // four numbers in the order of the question the program asks.
  let input = `${reaction.A1} ${reaction.Z1} ${reaction.A2} ${reaction.Z2}\n`;
  if (lookup.source === 'shallow') input += `${v.B0.text} ${v.R0.text} ${v.hw0.text} ${v.Bcap.text}\n`;
  else if (lookup.source === 'typed' || own) input += `${v.R0.text} ${v.B0.text} ${v.hw0.text} ${v.Bcap.text}\n`;
  const run = engine.run(input, { withoutRecords: own });
  if (run.status !== 0) {
    $('status').textContent = `The run ended with status ${run.status}: ${run.errors.trim()}`;
    clearResults();
    return false;
  }
  current = { reaction, result, run, parameters: v, typed: lookup.source !== 'table' || own, oriented: null };
  show();
  updateUrl();
  orientationAverage(current);
  residuesPanel(current);
  return true;
}

// Beam and target as the Python package orders them, lighter (A, Z) first.
const lightFirst = (r) => (r.A1 < r.A2 || (r.A1 === r.A2 && r.Z1 <= r.Z2) ? r : { ...r, A1: r.A2, Z1: r.Z2, A2: r.A1, Z2: r.Z1 });
const CHANNELS = [1, 2, 3, 4, 5, 6];

// sigma_1n ... sigma_6n against E*, in the residues' worker, with the
// orientation records of residues-oriented-barriers.txt, else the page's own
// (shipped or made by the generator).
async function residuesPanel(entry) {
  const say = (text) => {
    if (current === entry) $('residues-note').textContent = text;
  };
  const { reaction } = entry;
  const ordered = lightFirst(reaction);
  say('Evaporation residues: the neutron cascade runs in a worker…');
  let r = await residueWorker.residues(ordered);
  let origin = 'residues-oriented-barriers.txt';
  if (r.orientations === 0) {
    if (current !== entry) return undefined;  // no generator's work for a result no longer shown
    say('Evaporation residues: residues-oriented-barriers.txt lacks this reaction; its orientation records come from the page\'s…');
    const made = await tracked(reaction, (onProgress) => generator.records(ordered, nucleusNames(ordered), onProgress));
    if (made.error) return say(`No evaporation residues: no orientation records (${made.error}).`);
    origin = made.origin === 'table' ? 'the page\'s oriented-barriers.txt (or the generator\'s records made earlier)' :
      'the barrier generator, with deformations.txt, in this browser';
    r = await residueWorker.residues(ordered, made.records);
  }
  if (current !== entry) return undefined;
  if (r.error) return say(`No evaporation residues: ${r.error}.`);
  if (r.refusal) return say(`No evaporation residues for ${reaction.label}: ${r.refusal}.`);
  entry.residues = { ...r, origin, sigma: r.sigma.map((row) => row.map((mb) => mb * 1e9)) };
  const m = r.model;
  say(`Evaporation residues in ${seconds(r.milliseconds)} (in a worker): capture the ${m.capture === 'calibrated' ? 'calibrated ' : ''}` +
    `reduced orientation average of ${r.orientations} orientation${r.orientations === 1 ? '' : 's'} from ${origin} ` +
    '(not the barrier above), ' +
    `P_CN with c = ${m.c}, ξ = ${m.xi}, Δ = ${m.Delta} MeV and the damping scale ${m.damping_scale} MeV of ` +
    `residues-parameters.txt; x_eff = ${r.x_eff.toFixed(4)}, P0 = ${r.P0.toExponential(2)}, E*(V_Bass) = ${r.Ex_VBass.toFixed(2)} MeV.`);
  $('residues-figcaption').hidden = false;
  showResidueMaxima(entry.residues);
  offerResiduesCsv(entry);
  await drawResidues(entry);
  return undefined;
}

// Each channel's largest sigma on the grid and its E*.
function showResidueMaxima({ Estar, sigma }) {
  const body = $('residues-maxima').tBodies[0];
  body.replaceChildren();
  sigma.forEach((row, k) => {
    const i = row.reduce((best, value, j) => (value > row[best] ? j : best), 0);
    const tr = document.createElement('tr');
    tr.innerHTML = `<th scope="row">${CHANNELS[k]}n</th><td class="number"></td><td class="number"></td>`;
    tr.cells[1].textContent = !(row[i] > 0) ? '—' : row[i] >= 1e-3 && row[i] < 1e5 ? row[i].toPrecision(3) : row[i].toExponential(2);
    tr.cells[2].textContent = row[i] > 0 ? Estar[i].toFixed(1) : '—';
    body.append(tr);
  });
  $('residues-maxima').hidden = false;
}

function residuesCsv({ Estar, sigma }) {
  const lines = [['Estar_MeV', ...CHANNELS.map((x) => `sigma_${x}n_pb`)].join(',')];
  Estar.forEach((E, i) => lines.push([E, ...sigma.map((row) => row[i])].join(',')));
  return lines.join('\n') + '\n';
}

function offerResiduesCsv(entry) {
  $('downloads').querySelector('li.residues-csv')?.remove();
  const url = URL.createObjectURL(new Blob([residuesCsv(entry.residues)], { type: 'text/csv' }));
  downloadUrls.push(url);
  const li = document.createElement('li');
  li.className = 'residues-csv';
  const a = document.createElement('a');
  a.href = url;
  a.download = `${entry.reaction.label.replace('+', '_')}_xn.csv`;
  a.id = `download-${a.download.replace(/\W/g, '-')}`;
  a.textContent = a.download;
  li.append(a, ' E* and the evaporation residues σ_1n … σ_6n (pb) in full precision');
  $('downloads').append(li);
}

async function drawResidues(entry) {
  const { reaction } = entry;
  const { Estar, sigma } = entry.residues;
  const series = sigma.map((row, k) => ({ label: `${CHANNELS[k]}n`, colour: COLOURS[k], points: Estar.map((E, i) => [E, row[i]]) }));
  residueIndex ??= fetch('data/measured/residues/index.json').then((r) => (r.ok ? r.json() : [])).catch(() => []);
  const measured = await measuredFor(reaction, await residueIndex, 'data/measured/residues', residuePoints);
  if (current !== entry) return;
  for (const x of CHANNELS) {
    const sets = measured.filter((m) => m.channel === `${x}n`);
    for (const limits of [false, true]) {
      const points = sets.flatMap((m) => m.points.filter((p) => p.limit === limits));
      if (points.length === 0) continue;
      series.push({ label: `${x}n ${limits ? 'upper limits' : 'measured'}`, colour: COLOURS[x - 1], kind: 'points',
        marker: limits ? 'limit' : 'dot', points: points.map((p) => [p.E, p.sigma]), errors: points.map((p) => p.error) });
    }
  }
  const shown = measured.filter((m) => /^[1-6]n$/.test(m.channel ?? ''));
  const sources = new Map();
  for (const m of shown) sources.set(m.reference ?? '', [...(sources.get(m.reference ?? '') ?? []), m.exfor ?? '?']);
  $('residues-caption').textContent = shown.length
    ? 'Points: measured xn cross sections (triangles: upper limits) at the authors\' E* where given: ' +
      `${[...sources].map(([reference, sets]) => `${reference} (EXFOR ${[...new Set(sets)].join(', ')})`).join('; ')}.`
    : '';
  // Four decades below the highest curve, as tools/plot --er draws them, and every measured point.
  const drawnPoints = series.filter((s) => s.kind === 'points').flatMap((s) => s.points.map(([, y]) => y));
  const top = Math.max(...sigma.flat(), ...drawnPoints);
  const lowest = Math.min(top * 1e-4, ...drawnPoints.map((y) => y / 3));
  const width = $('residues-plot').clientWidth || 720;
  $('residues-plot').replaceChildren(chart(series, {
    title: `Evaporation residues of ${reaction.label}`,
    width,
    x: { label: 'E* (MeV)', min: Estar[0], max: Estar[Estar.length - 1] },
    y: { label: 'σ_xn (pb)', log: true, min: Math.max(lowest, 1e-6) },
  }));
}

// The orientation average beside the program's spherical calculation, for a
// reaction with a deformed nucleus: from the shipped orientation records, or
// from the generator's, summed in the worker.
async function orientationAverage(entry, replaceable = true) {
  const say = (text) => {
    if (current === entry) $('oriented-note').textContent = text;
  };
  const { reaction } = entry;
  say('Orientation average: summing the orientations of the nuclei\'s axes in the worker…');
  const o = await tracked(reaction, (onProgress) =>
    generator.average(reaction, nucleusNames(reaction), entry.result.energies, { replaceable }, onProgress));
  // A kept curve keeps its average: asked for again, not to be replaced.
  if (o.superseded) return kept.includes(entry) ? orientationAverage(entry, false) : undefined;
  if (o.error) return say(`No orientation average: ${o.error}.`);
  if (o.orientations < 2) return say('No orientation average: both nuclei are spherical in deformations.txt.');
  entry.oriented = o;
  const origin = o.origin === 'table' ? 'oriented-barriers.txt' :
    `the barrier generator, with deformations.txt, in this browser in ${seconds(o.generated)}`;
  const every = o.stride > 1 ? ` at every ${o.stride}th energy of the program's (to keep it short)` : '';
  say(`Dashed: the orientation average (${o.orientations} orientations of the nuclei's axes, barriers from ${origin}): ` +
    'each orientation\'s cross section from its own barrier, weighted by how often it occurs, with the barrier distribution ' +
    `narrowed by the spread of the orientations' barriers (√var B0 = ${fixed(Math.sqrt(o.barrier_variance), 3)} MeV; ` +
    `the library's "reduced" distribution, mean barrier ${fixed(o.mean_barrier, 3)} MeV), summed${every} in ` +
    `${seconds(o.milliseconds)}. Solid: the program's calculation with the one spherical barrier above. ` +
    'The CSV download has both.');
  if (current === entry) offerCsv();
  if (current && (current === entry || kept.includes(entry))) draw();
}

function show() {
  const { reaction, result: r, run } = current;
  $('results').hidden = false;
  $('keep').disabled = kept.length >= MAX_KEPT;
  $('console').textContent = run.console.replaceAll('\r\n', '\n');
  const warnings = run.errors.replaceAll('\r\n', '\n').trim();
  $('warnings').hidden = warnings === '';
  $('warnings').textContent = warnings;

  const f3 = (x) => (x === null ? '—' : x.toFixed(3));
  const rows = [
    ['B0', 'barrier height', f3(r.B0), 'MeV'],
    ['R0', 'barrier radius', f3(r.R0), 'fm'],
    ['ħω0', 'barrier curvature', f3(r.hw0), 'MeV'],
    ['Bcap', 'capture-pocket depth', f3(r.Bcap), 'MeV'],
    ['Rm', 'average barrier radius', f3(r.Rm), 'fm'],
    ['Q', 'Q value', f3(r.Q), 'MeV'],
  ];
  if (r.reference) {
    const [A1, Z1, A2, Z2] = r.reference;
    rows.push(['ref.', 'reference system', `${A1}${engine.symbols.get(Z1)} + ${A2}${engine.symbols.get(Z2)}`, '']);
    rows.push(['Q0', 'Q value of the reference system', f3(r.Q0), 'MeV']);
  }
  rows.push(['g', 'width factor', f3(r.g), '']);
  rows.push(['⟨B⟩', 'average barrier height', f3(r.average_barrier), 'MeV']);
  rows.push(['V<sub>Bass</sub>', 'Bass barrier (1974)', f3(r.VBass), 'MeV']);
  const belowThreshold = r.Ex_VBass_negative ? ': negative, the Bass barrier lies below the threshold of fusion' : '';
  rows.push(['E*(V<sub>Bass</sub>)', `excitation energy at E = V<sub>Bass</sub>${belowThreshold}`, f3(r.Ex_VBass), 'MeV']);
  const body = $('figures').tBodies[0];
  body.replaceChildren();
  for (const [symbol, what, value, unit] of rows) {
    const tr = document.createElement('tr');
    tr.innerHTML = `<th scope="row">${symbol}</th><td>${what}</td><td class="number"></td><td>${unit}</td>`;
    tr.cells[2].textContent = value;
    body.append(tr);
  }

  clearDownloads();
  const list = $('downloads');
  const offer = (name, data, type, title) => {
    if (!data) return;
    const url = URL.createObjectURL(new Blob([data], { type }));
    downloadUrls.push(url);
    const li = document.createElement('li');
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.id = `download-${name.replace(/\W/g, '-')}`;
    a.textContent = name;
    li.append(a, ` ${title}`);
    list.append(li);
  };
  offer('fusion.dat', run.files['fusion.dat'], 'application/octet-stream', 'excitation function, as the program writes it');
  offer('D.dat', run.files['D.dat'], 'application/octet-stream', 'barrier distribution');
  offer('output.dat', run.files['output.dat'], 'application/octet-stream', 'summary');
  offerCsv();
  $('sigma-at-result').textContent = '';
  $('oriented-note').textContent = '';
  clearResidues();
  draw();
}

function offerCsv() {
  $('downloads').querySelector('li.csv')?.remove();
  const stem = current.reaction.label.replace('+', '_');
  const url = URL.createObjectURL(new Blob([csv(current)], { type: 'text/csv' }));
  downloadUrls.push(url);
  const li = document.createElement('li');
  li.className = 'csv';
  const a = document.createElement('a');
  a.href = url;
  a.download = `${stem}.csv`;
  a.id = `download-${a.download.replace(/\W/g, '-')}`;
  a.textContent = a.download;
  li.append(a, ' E_cm, E*, E_lab, σ and the orientation average σ_oriented (when a nucleus is deformed) in full precision');
  $('downloads').append(li);
}

function csv({ reaction, result: r, oriented }) {
  const lines = ['Ecm_MeV,Estar_MeV,Elab_MeV,sigma_mb,sigma_oriented_mb'];
  const lab = labPerCm(reaction);
  r.energies.forEach((E, i) => lines.push(`${E},${E + r.Q},${E * lab},${r.sigma[i] ?? ''},${oriented?.sigma[i] ?? ''}`));
  return lines.join('\n') + '\n';
}

// A capture file's line: [E, sigma] and its errors [dE, dsigma].
function capturePoint(line) {
  const [E, sigma, dSigma, dE] = line.trim().split(/\s+/).map(Number);
  if (!Number.isFinite(E) || !Number.isFinite(sigma)) return null;
  return { point: [E, sigma], error: [Number.isFinite(dE) ? dE : 0, Number.isFinite(dSigma) ? dSigma : 0] };
}

// A residues file's line at the authors' E* where given (as the Python
// package compares), in pb, an upper limit marked.
function residuePoints(line) {
  const f = line.trim().split(/\s+/);
  const E = Number(f[8]) || Number(f[3]);
  const sigma = Number(f[4]) * 1e9;
  if (!Number.isFinite(E) || !Number.isFinite(sigma)) return null;
  const dUp = Number(f[5]) * 1e9 || 0;
  const dDown = Number(f[6]) * 1e9 || 0;
  return { point: { E, sigma, limit: f[7] === '<', error: [0, dDown, dUp] } };
}

async function measuredFor(reaction, index = measuredIndex, folder = 'data/measured', parse = capturePoint) {
  const sets = index.filter((m) => {
    const [A1, Z1, A2, Z2] = m.nuclei ?? [];
    const same = (a1, z1, a2, z2) => a1 === reaction.A1 && z1 === reaction.Z1 && a2 === reaction.A2 && z2 === reaction.Z2;
    return same(A1, Z1, A2, Z2) || same(A2, Z2, A1, Z1);
  });
  const out = [];
  for (const set of sets) {
    const url = `${folder}/${set.file}`;
    if (!measuredCache.has(url)) {
      const response = await fetch(url);
      const text = response.ok ? await response.text() : '';
      const points = [];
      const errors = [];
      for (const line of text.split('\n')) {
        const read = line.startsWith('#') || line.trim() === '' ? null : parse(line);
        if (!read) continue;
        points.push(read.point);
        errors.push(read.error);
      }
      measuredCache.set(url, { ...set, points, errors });
    }
    out.push(measuredCache.get(url));
  }
  return out;
}

function parseBands(text) {
  const table = new Map();
  for (const line of text.split('\n')) {
    const fields = line.split('#')[0].trim().split(/\s+/);
    if (fields.length === 5 && Number.isFinite(Number(fields[2])) && Number.isFinite(Number(fields[3]))) {
      table.set(`${fields[0]} ${fields[1]}`, [Number(fields[2]), Number(fields[3])]);
    }
  }
  return table.size === 6 ? table : null;
}

// The band around the latest curve, or the reason there is none.
function bandFor(c, colour) {
  const { A1, Z1, A2, Z2 } = c.reaction;
  if (!bands) return { reason: 'no band: its table could not be loaded' };
  if ((Z1 * Z2) / (Math.cbrt(A1) + Math.cbrt(A2)) > CALIBRATION_Z0) {
    return { reason: 'no band: for this heavy system the band belongs to the calibrated orientation average, which this page does not compute' };
  }
  const family = Z1 * Z2 >= HEAVY_Z1Z2 ? 'heavy' : 'light';
  const base = c.oriented ? c.oriented.sigma : c.result.sigma;
  const upper = [];
  const lower = [];
  c.result.energies.forEach((E, k) => {
    const sigma = base[k];
    if (!(sigma > 0)) return;
    const scaled = E / c.result.VBass;
    const [lo, hi] = bands.get(`${family} ${scaled < 0.98 ? 'below' : scaled <= 1.04 ? 'near' : 'above'}`);
    lower.push([E, sigma * 10 ** -hi]);
    upper.push([E, sigma * 10 ** -lo]);
  });
  return { kind: 'band', label: `${c.reaction.label}, 68 % band`, colour, points: upper, lower };
}

async function draw() {
  const shown = current;
  const curves = [...kept, current];
  const sigmaSeries = curves.flatMap((c, i) => {
    const colour = COLOURS[i % COLOURS.length];
    const program = {
      label: c.reaction.label + (c.typed ? ' (typed barrier)' : '') + (c.oriented ? ', spherical barrier' : ''),
      colour,
      points: c.result.energies.map((E, k) => [E, c.result.sigma[k]]),
    };
    if (!c.oriented) return [program];
    const average = { label: `${c.reaction.label}, orientation average`, colour, kind: 'dashed',
      points: c.result.energies.map((E, k) => [E, c.oriented.sigma[k]]).filter(([, sigma]) => sigma !== null) };
    return [program, average];
  });
  const dSeries = curves.map((c, i) => ({
    label: c.reaction.label,
    colour: COLOURS[i % COLOURS.length],
    points: c.result.B.map((B, k) => [B, c.result.D[k]]),
  }));
  const band = bandFor(shown, COLOURS[(curves.length - 1) % COLOURS.length]);
  if (band.kind) sigmaSeries.unshift(band);
  $('band-caption').textContent = band.kind
    ? 'Shaded: the 68 % band of the latest curve, the spread of the model\'s misses on measured systems alike ' +
      '(same family, light or heavy, and region of E_cm / V_Bass), each measured reaction predicted without its own ' +
      'sets; not a propagated error of the parameters, and it says nothing about systems unlike those measured.'
    : `(${band.reason}.)`;
  const measured = await measuredFor(shown.reaction);
  if (current !== shown) return;  // a newer result is being drawn
  measured.forEach((m, i) => {
    sigmaSeries.push({
      label: `${m.exfor ?? m.file} (${m.quantity ?? 'measured'})`,
      colour: ['#000000', '#555555', '#8a6d00'][i % 3],
      kind: 'points',
      points: m.points,
      errors: m.errors,
    });
  });
  $('measured-caption').textContent = measured.length
    ? `Points: measured ${measured.map((m) => `${m.quantity ?? ''} cross sections, ${m.reference ?? ''} (EXFOR ${m.exfor ?? '?'})`).join('; ')}.`
    : '';
  const { reaction, result: r } = current;
  const lab = labPerCm(reaction);
  const energies = curves.flatMap((c) => c.result.energies);
  const width = $('sigma-plot').clientWidth || 720;
  $('sigma-plot').replaceChildren(
    chart(sigmaSeries, {
      title: `Capture cross section of ${reaction.label}`,
      width,
      x: { label: 'E_cm (MeV)', min: Math.min(...energies), max: Math.max(...energies) },
      y: { label: 'σ (mb)', log: true },
      extraAxes: [
        { label: `E* (MeV), ${reaction.label}`, map: (E) => E + r.Q, inverse: (x) => x - r.Q },
        { label: `E_lab (MeV), ${reaction.label}`, map: (E) => E * lab, inverse: (x) => x / lab },
      ],
    }),
  );
  $('d-plot').replaceChildren(
    chart(dSeries, { title: `Barrier distribution of ${reaction.label}`, width, x: { label: 'B (MeV)' }, y: { label: 'D(B) (1/MeV)', min: 0 } }),
  );
}

function updateUrl() {
  const params = new URLSearchParams();
  params.set('reaction', current.reaction.label);
  if (current.typed) for (const key of KEYS) params.set(key, current.parameters[key].text);
  for (const k of kept) {
    params.append('keep', k.typed ? `${k.reaction.label}:${KEYS.map((key) => k.parameters[key].text).join(',')}` : k.reaction.label);
  }
  const query = params.toString().replaceAll('%2B', '+');
  const url = `${location.pathname}?${query}`;
  history.replaceState(null, '', url);
  $('share').href = url;
  $('share').textContent = location.origin + url;
}

function sigmaAt(which) {
  say('estar', '');
  say('elab', '');
  if (!current) return;
  const { reaction, result: r } = current;
  const name = which === 'estar' ? 'E*' : 'E_lab';
  const parsed = parseEnergy($(which).value, name);
  if (parsed.error) {
    say(which, parsed.error);
    $('sigma-at-result').textContent = '';
    return;
  }
  const Ecm = which === 'estar' ? parsed.value - r.Q : (parsed.value * reaction.A2) / (reaction.A1 + reaction.A2);
  if (!(Ecm > 0)) {
    say(which, `${name} = ${parsed.value} MeV is below the threshold: E_cm = ${Ecm.toFixed(3)} MeV.`);
    $('sigma-at-result').textContent = '';
    return;
  }
  const sigma = engine.sigmaAt(Ecm);
  $('sigma-at-result').textContent =
    `σ(${name} = ${parsed.value} MeV) = ${sigma.toPrecision(6)} mb at E_cm = ${Ecm.toFixed(3)} MeV, ` +
    `E* = ${(Ecm + r.Q).toFixed(3)} MeV, E_lab = ${((Ecm * (reaction.A1 + reaction.A2)) / reaction.A2).toFixed(3)} MeV.`;
}

async function readFile(input) {
  const file = input.files?.[0];
  return file ? new Uint8Array(await file.arrayBuffer()) : null;
}

async function start() {
  $('status').textContent = 'Loading the calculation and the tables…';
  try {
    engine = await Engine.load('.');
  } catch (e) {
    $('status').textContent = `The page could not load its calculation: ${e.message}`;
    return;
  }
  try {
    const response = await fetch('data/measured/index.json');
    if (response.ok) measuredIndex = await response.json();
  } catch {
    measuredIndex = [];
  }
  try {
    const response = await fetch('data/calibrated-bands.txt');
    if (response.ok) bands = parseBands(await response.text());
  } catch {
    bands = null;
  }
  residueWorker = new Residues(engine.workerTables.masses.slice());
  generator = new Generator(engine.workerTables);
  $('status').textContent = '';

  $('reaction').addEventListener('change', () => reactionChanged());
  $('own-values').addEventListener('change', () => {
    // Back to the table's values when the user's own are given up.
    if (!$('own-values').checked && lookup) lookUp(lookup.reaction, null);
    updateEditable();
  });
  $('Bcap').addEventListener('input', updatePocketNote);
  $('input').addEventListener('submit', async (event) => {
    event.preventDefault();
    if (!(await compute())) focusFirstInvalid();
  });
  $('keep').addEventListener('click', () => {
    if (!current || kept.length >= MAX_KEPT) return;
    kept.push(current);
    $('clear-kept').hidden = false;
    $('keep').disabled = true;
    updateUrl();
    $('status').textContent = `${current.reaction.label} kept on the plots (${kept.length} of ${MAX_KEPT}).`;
  });
  $('clear-kept').addEventListener('click', () => {
    kept.length = 0;
    $('clear-kept').hidden = true;
    if (current) {
      draw();
      updateUrl();
    }
  });
  $('sigma-at').addEventListener('submit', (event) => {
    event.preventDefault();
    sigmaAt(event.submitter?.value ?? 'estar');
  });
  $('skyrme-file').addEventListener('change', async () => {
    const data = await readFile($('skyrme-file'));
    if (!data) return;
    engine.setSkyrmeTable(data);
    recordJobs.clear();  // their records went with the replaced table
    say('skyrme-file', '');
    lookup = null;
    clearResults();
    reactionChanged();
  });
  $('mass-file').addEventListener('change', async () => {
    const data = await readFile($('mass-file'));
    if (!data) return;
    try {
      engine.setMasses(data);
      generator.setMasses(data);
      residueWorker.setMasses(data);
      say('mass-file', '');
    } catch (e) {
      say('mass-file', `This mass table cannot be read: ${e.message}`);
    }
    lookup = null;
    clearResults();
    reactionChanged();
  });

  let shownWidth = $('sigma-plot').clientWidth;
  window.addEventListener('resize', () => {
    if (!current || Math.abs($('sigma-plot').clientWidth - shownWidth) < 40) return;
    shownWidth = $('sigma-plot').clientWidth;
    draw();
    if (current.residues) drawResidues(current);
  });

  const params = new URLSearchParams(location.search);
  // Kept curves first: keep=48Ca+238U, or keep=LABEL:R0,B0,hw0,Bcap for typed values.
  for (const entry of params.getAll('keep').slice(0, MAX_KEPT)) {
    const [text, numbers] = entry.split(':');
    $('reaction').value = text;
    const typed = numbers ? Object.fromEntries(KEYS.map((k, i) => [k, numbers.split(',')[i] ?? ''])) : null;
    if (reactionChanged(typed) && (await compute())) kept.push(current);
  }
  $('clear-kept').hidden = kept.length === 0;
  lookup = null;
  if (params.has('reaction')) {
    $('reaction').value = params.get('reaction');
    const parsed = engine.parseReaction($('reaction').value);
    if (parsed.value) $('reaction').value = parsed.value.label;
    const typed = KEYS.some((k) => params.has(k)) ? Object.fromEntries(KEYS.map((k) => [k, params.get(k) ?? ''])) : null;
    if (reactionChanged(typed)) await compute();
  }
  document.body.dataset.ready = 'true';
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
}

start();
