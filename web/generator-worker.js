// The barrier generator in a worker, so that the page stays responsive while
// it minimises ground states and searches barriers. Each job is a few calls
// of the module; a progress message goes out before each call.
/* global createQuenrik4Barriers */
importScripts('quenrik4-barriers-web.js');

const DEFORMATIONS = '/deformations.txt';
let module = null;
let ready = null;

const call = (name, types, args) => JSON.parse(module.UTF8ToString(module.ccall(name, 'number', types, args)));

async function start(deformations) {
  module = await createQuenrik4Barriers({ locateFile: (name) => name });
  module.FS.writeFile(DEFORMATIONS, deformations);
  const answer = call('q4g_load_deformations', ['string'], [DEFORMATIONS]);
  if (answer.error) throw new Error(`deformations.txt: ${answer.error}`);
}

// job: {id, reaction: {A1, Z1, A2, Z2}, names: [nucleus 1, nucleus 2], record, orientations, nodes}
function run(job) {
  const { A1, Z1, A2, Z2 } = job.reaction;
  const deformed = [[A1, Z1], [A2, Z2]].map(([A, Z]) => module.ccall('q4g_deformed', 'number', ['number', 'number'], [A, Z]) === 1);
  const orientations = job.orientations && deformed.some(Boolean);
  const steps = [];
  if (job.record || orientations) {
    steps.push([`ground state of ${job.names[0]}`, () => call('q4g_ground_state', ['number', 'number'], [A1, Z1])]);
    steps.push([`ground state of ${job.names[1]}`, () => call('q4g_ground_state', ['number', 'number'], [A2, Z2])]);
  }
  if (job.record) steps.push(['barrier', () => call('q4g_record', Array(4).fill('number'), [A1, Z1, A2, Z2])]);
  if (orientations) {
    const count = deformed.filter(Boolean).length === 2 ? `${job.nodes}²` : `${job.nodes}`;
    steps.push([`barriers of ${count} orientations`, () => call('q4g_orientations', Array(5).fill('number'), [A1, Z1, A2, Z2, job.nodes])]);
  }
  const result = { deformed, milliseconds: 0 };
  const started = performance.now();
  for (const [i, [what, step]] of steps.entries()) {
    postMessage({ id: job.id, progress: { what, step: i + 1, steps: steps.length } });
    const answer = step();
    if (answer.error) {
      result.error = what.startsWith('ground state') ? `${what}: ${answer.error}` : answer.error;
      break;
    }
    if (answer.record !== undefined) Object.assign(result, { record: answer.record, note: answer.note });
    if (answer.records !== undefined) result.orientations = answer.records;
  }
  result.milliseconds = performance.now() - started;
  return result;
}

onmessage = async ({ data }) => {
  if (data.deformations) {
    ready = start(data.deformations);
    return;
  }
  try {
    await ready;
    postMessage({ id: data.id, result: run(data) });
  } catch (e) {
    postMessage({ id: data.id, result: { error: String(e.message ?? e) } });
  }
};
