// The page's worker, so that the page stays responsive while the barrier
// generator minimises ground states and searches barriers, and while the
// orientation average sums its orientations. Each job is a number of calls
// of the module; a progress message goes out before each.
/* global createQuenrik4Barriers */
importScripts('quenrik4-barriers-web.js');

const DEFORMATIONS = '/deformations.txt';
const MASSES = '/Mexcess.WS4';
const ORIENTED = '/oriented-barriers.txt';
// About as many (orientation, energy) pairs as the average sums in 4 s here.
const AVERAGE_BUDGET = 60000;
let module = null;
let ready = null;
// The latest replaceable average asked for and not begun: a newer one
// replaces it, since the page shows only the latest result's (and those kept).
let waiting = null;

const call = (name, types, args) => JSON.parse(module.UTF8ToString(module.ccall(name, 'number', types, args)));

function load(name, path, data) {
  module.FS.writeFile(path, data);
  const answer = call(name, ['string'], [path]);
  if (answer.error) throw new Error(`${path.slice(1)}: ${answer.error}`);
}

async function start({ deformations, masses, oriented }) {
  module = await createQuenrik4Barriers({ locateFile: (name) => name });
  load('q4g_load_deformations', DEFORMATIONS, deformations);
  load('q4g_load_masses', MASSES, masses);
  load('q4g_load_oriented', ORIENTED, oriented);
}

// Runs steps [what, () => answer] with progress; the answers merged, or {error}.
function steps(id, list) {
  const result = { milliseconds: 0 };
  const started = performance.now();
  for (const [i, [what, step]] of list.entries()) {
    postMessage({ id, progress: { what, step: i + 1, steps: list.length } });
    const answer = step();
    if (answer.error) {
      result.error = what.startsWith('ground state') ? `${what}: ${answer.error}` : answer.error;
      break;
    }
    Object.assign(result, answer);
  }
  result.milliseconds = performance.now() - started;
  return result;
}

const groundStates = ({ A1, Z1, A2, Z2 }, names) => [
  [`ground state of ${names[0]}`, () => call('q4g_ground_state', ['number', 'number'], [A1, Z1])],
  [`ground state of ${names[1]}`, () => call('q4g_ground_state', ['number', 'number'], [A2, Z2])],
];

// The barrier table's record: {record, note}.
function record({ id, reaction, names }) {
  const { A1, Z1, A2, Z2 } = reaction;
  return steps(id, [...groundStates(reaction, names),
    ['barrier', () => call('q4g_record', Array(4).fill('number'), [A1, Z1, A2, Z2])]]);
}

// The records of the reaction (either order of the nuclei) in the table's text.
function recordsOf(text, { A1, Z1, A2, Z2 }) {
  const same = (f) => (f[0] === A1 && f[1] === Z1 && f[2] === A2 && f[3] === Z2) || (f[0] === A2 && f[1] === Z2 && f[2] === A1 && f[3] === Z1);
  return text.split('\n').filter((line) => !line.startsWith('#') && same(line.trim().split(/\s+/).slice(0, 4).map(Number)));
}

function joinRecords(records) {
  const table = module.FS.readFile(ORIENTED);
  const added = new TextEncoder().encode(records);
  const joined = new Uint8Array(table.length + added.length);
  joined.set(table);
  joined.set(added, table.length);
  load('q4g_load_oriented', ORIENTED, joined);
}

// The orientation records of a reaction for the residues' capture: the
// table's, else made now and kept, for spherical nuclei too (one record).
function records({ id, reaction, names, nodes }) {
  const found = recordsOf(new TextDecoder().decode(module.FS.readFile(ORIENTED)), reaction);
  if (found.length > 0) return { records: `${found.join('\n')}\n`, origin: 'table' };
  const { A1, Z1, A2, Z2 } = reaction;
  const made = steps(id, [...groundStates(reaction, names),
    ['barriers of the orientations', () => call('q4g_orientations', Array(5).fill('number'), [A1, Z1, A2, Z2, nodes])]]);
  if (!made.error) joinRecords(made.records);
  return { ...made, origin: 'generated' };
}

// The orientation average at (every k-th of) the energies: from the records
// of the table, or from orientations generated now (and kept) when the table
// lacks the reaction and a nucleus is deformed. {orientations: 0, deformed}
// when there is nothing to average.
function average({ id, reaction, names, energies, nodes }) {
  const { A1, Z1, A2, Z2 } = reaction;
  const nuclei = [A1, Z1, A2, Z2];
  let result = call('q4g_orientation_average', Array(4).fill('number'), nuclei);
  if (result.error) return result;
  result.origin = 'table';
  if (result.orientations === 0) {
    const deformed = [[A1, Z1], [A2, Z2]].map(([A, Z]) => module.ccall('q4g_deformed', 'number', ['number', 'number'], [A, Z]) === 1);
    if (!deformed.some(Boolean)) return { orientations: 0, deformed };
    const count = deformed.every(Boolean) ? `${nodes}²` : `${nodes}`;
    const made = steps(id, [...groundStates(reaction, names),
      [`barriers of ${count} orientations`, () => call('q4g_orientations', Array(5).fill('number'), [...nuclei, nodes])]]);
    if (made.error) return made;
    joinRecords(made.records);
    result = call('q4g_orientation_average', Array(4).fill('number'), nuclei);
    if (result.error) return result;
    result.origin = 'generated';
    result.generated = made.milliseconds;
  }
  const started = performance.now();
  const stride = Math.max(1, Math.ceil((result.orientations * energies.length) / AVERAGE_BUDGET));
  result.stride = stride;
  result.sigma = new Array(energies.length).fill(null);
  for (let i = 0; i < energies.length; i += stride) {
    if ((i / stride) % 20 === 0) {
      postMessage({ id, progress: { what: `orientation average of ${result.orientations} orientations`,
        step: Math.floor(i / stride) + 1, steps: Math.ceil(energies.length / stride), unit: 'energy' } });
    }
    result.sigma[i] = module.ccall('q4g_average_at', 'number', ['number'], [energies[i]]);
  }
  result.milliseconds = performance.now() - started;
  return result;
}

onmessage = async ({ data }) => {
  if (data.start) {
    ready = start(data.start);
    return;
  }
  try {
    await ready;
    if (data.masses) {
      load('q4g_load_masses', MASSES, data.masses);
      return;
    }
    if (data.type === 'record' || data.type === 'records') {
      postMessage({ id: data.id, result: (data.type === 'record' ? record : records)(data) });
      return;
    }
    if (data.replaceable) {
      if (waiting) postMessage({ id: waiting.id, result: { superseded: true } });
      waiting = data;
    }
    // After the messages already queued, so that a newer average replaces this one.
    setTimeout(() => {
      if (data.replaceable) {
        if (waiting !== data) return;
        waiting = null;
      }
      let result;
      try {
        result = average(data);
      } catch (e) {
        result = { error: String(e.message ?? e) };
      }
      postMessage({ id: data.id, result });
    }, 0);
  } catch (e) {
    postMessage({ id: data.id, result: { error: String(e.message ?? e) } });
  }
};
