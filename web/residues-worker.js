// The evaporation residues in a worker of their own: the cascade of one
// compound nucleus takes about a second, longer than the page may stand
// still. Its module is the library without the program's run and without GSL
// (the fission-barrier tables and the recursion need none), loaded with the
// tables on the first job; the orientation records (the largest table) only
// for a compound nucleus the fission-barrier tables hold.
/* global createQuenrik4Residues */
importScripts('quenrik4-residues-web.js');

const MASSES = '/Mexcess.WS4';
const GROUND_STATES = '/superheavy_gs_WMM.dat';
const SADDLES = '/superheavy_saddles_Bf_WMM.dat';
const ORIENTED = '/residues-oriented-barriers.txt';
// The E* grid of the curves, as tools/plot --er draws them, MeV.
const GRID = [10, 70, 0.5];

let module = null;
let ready = null;
let masses = null;
let orientations = null;  // the records' promise, once asked for
let model = null;         // {capture, c, xi, Delta, damping_scale, calibration}

const call = (name, types, args) => JSON.parse(module.UTF8ToString(module.ccall(name, 'number', types, args)));

async function bytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  const data = new Uint8Array(await response.arrayBuffer());
  if (data[0] !== 0x1f || data[1] !== 0x8b) return data;
  const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function load(name, paths, datas) {
  paths.forEach((path, i) => module.FS.writeFile(path, datas[i]));
  const answer = call(name, paths.map(() => 'string'), paths);
  if (answer.error) throw new Error(`${paths.map((p) => p.slice(1)).join(', ')}: ${answer.error}`);
}

// "name value" lines, '#' starting a comment, as the Python package reads them.
function settings(text) {
  const values = new Map();
  for (const line of text.split('\n')) {
    const fields = line.split('#')[0].trim().split(/\s+/);
    if (fields.length === 2) values.set(fields[0], fields[1]);
  }
  return values;
}

function readModel(parameters, calibration) {
  const p = settings(parameters);
  const number = (table, name, file) => {
    const value = Number(table.get(name));
    if (!table.has(name) || !Number.isFinite(value)) throw new Error(`${file}: no number for ${name}`);
    return value;
  };
  const capture = p.get('capture');
  if (capture !== 'reduced' && capture !== 'calibrated') {
    throw new Error(`residues-parameters.txt: capture ${capture ?? '(none)'}, not reduced or calibrated`);
  }
  const [c, xi, Delta, damping_scale] = ['c', 'xi', 'Delta', 'damping_scale'].map((n) => number(p, n, 'residues-parameters.txt'));
  const k = settings(calibration);
  const slopes = ['shift_slope', 'width_slope', 'z0', 'compression_slope'].map((n) => number(k, n, 'calibrated-capture.txt'));
  return { capture, c, xi, Delta, damping_scale, calibration: slopes };
}

async function start() {
  module = await createQuenrik4Residues({ locateFile: (name) => name });
  const [groundStates, saddles, parameters, calibration] = await Promise.all([
    bytes('data/wmm/superheavy_gs_WMM.dat.gz'), bytes('data/wmm/superheavy_saddles_Bf_WMM.dat.gz'),
    bytes('data/residues-parameters.txt'), bytes('data/calibrated-capture.txt')]);
  const text = (data) => new TextDecoder().decode(data);
  model = readModel(text(parameters), text(calibration));
  load('q4r_load_masses', [MASSES], [masses]);
  load('q4r_load_wmm', [GROUND_STATES, SADDLES], [groundStates, saddles]);
}

function loadOrientations() {
  orientations ??= bytes('data/residues-oriented-barriers.txt.gz').then((data) => {
    load('q4r_load_orientations', [ORIENTED], [data]);
  });
  return orientations;
}

// {refusal} for a compound nucleus outside the tables; {orientations: 0} when
// the records lack the reaction (records: more of them, joined to the table);
// else the curves {Estar, sigma[x-1][i] (mb), Q, Ex_VBass, x_eff, P0,
// orientations, model, milliseconds}.
async function residues({ reaction, records }) {
  const { A1, Z1, A2, Z2 } = reaction;
  const refusal = call('q4r_refusal', ['number', 'number'], [A1 + A2, Z1 + Z2]);
  if (refusal.error) return { refusal: refusal.error };
  await loadOrientations();
  if (records) {
    const table = module.FS.readFile(ORIENTED);
    const added = new TextEncoder().encode(records.endsWith('\n') ? records : `${records}\n`);
    const joined = new Uint8Array(table.length + added.length);
    joined.set(table);
    joined.set(added, table.length);
    load('q4r_load_orientations', [ORIENTED], [joined]);
  }
  const started = performance.now();
  const m = model;
  const result = call('q4r_residues', Array(16).fill('number'), [A1, Z1, A2, Z2, m.c, m.xi, m.Delta, m.damping_scale,
    ...GRID, m.capture === 'calibrated' ? 1 : 0, ...m.calibration]);
  result.milliseconds = performance.now() - started;
  result.model = m;
  return result;
}

onmessage = async ({ data }) => {
  if (data.masses) {
    masses = data.masses;
    if (module && ready) {
      ready = ready.then(() => load('q4r_load_masses', [MASSES], [masses]));
    }
    return;
  }
  try {
    ready ??= start();
    await ready;
    postMessage({ id: data.id, result: await residues(data) });
  } catch (e) {
    postMessage({ id: data.id, result: { error: String(e.message ?? e) } });
  }
};
