// The page's side of its workers (generator-worker.js, residues-worker.js):
// one job at a time in the worker's order, each a promise, with its progress
// reported as it comes.
class Jobs {
  constructor(script) {
    this.worker = new Worker(script);
    this.jobs = new Map();
    this.next = 1;
    this.worker.onmessage = ({ data }) => {
      const job = this.jobs.get(data.id);
      if (!job) return;
      if (data.progress) {
        job.onProgress?.(data.progress);
        return;
      }
      this.jobs.delete(data.id);
      job.resolve(data.result);
    };
    this.worker.onerror = (event) => {
      for (const job of this.jobs.values()) job.resolve({ error: `the worker stopped: ${event.message}` });
      this.jobs.clear();
    };
  }

  job(message, onProgress) {
    const id = this.next++;
    return new Promise((resolve) => {
      this.jobs.set(id, { resolve, onProgress });
      this.worker.postMessage({ id, ...message });
    });
  }

  setMasses(masses) {
    this.worker.postMessage({ masses });
  }
}

export class Generator extends Jobs {
  // The tables' bytes are handed over to the worker.
  constructor({ deformations, masses, oriented }, nodes = 32) {
    super('generator-worker.js');
    this.nodes = nodes;
    this.worker.postMessage({ start: { deformations, masses, oriented } }, [deformations.buffer, masses.buffer, oriented.buffer]);
  }

  // {record, note, milliseconds} or {error}: the barrier table's record.
  record(reaction, names, onProgress = null) {
    const { A1, Z1, A2, Z2 } = reaction;
    return this.job({ type: 'record', reaction: { A1, Z1, A2, Z2 }, names }, onProgress);
  }

  // The orientation average at every stride-th energy (null between):
  // {orientations, weight_used, mean_barrier, barrier_variance, origin: table |
  // generated, generated (ms), stride, sigma, milliseconds}, {orientations: 0}
  // for two spherical nuclei without records, {superseded} when a newer
  // average was asked for before this one began, or {error}.
  // A replaceable average gives way to a newer replaceable one not yet begun.
  average(reaction, names, energies, { replaceable = true } = {}, onProgress = null) {
    const { A1, Z1, A2, Z2 } = reaction;
    return this.job({ type: 'average', reaction: { A1, Z1, A2, Z2 }, names, energies, nodes: this.nodes, replaceable },
      onProgress);
  }

  // {records, origin: table | generated}: the orientation records of the
  // reaction, from the worker's table (oriented-barriers.txt and the records
  // made so far) or made now (as quenrik4-barriers --orientations makes them,
  // also for spherical nuclei), or {error}.
  records(reaction, names, onProgress = null) {
    const { A1, Z1, A2, Z2 } = reaction;
    return this.job({ type: 'records', reaction: { A1, Z1, A2, Z2 }, names, nodes: this.nodes }, onProgress);
  }
}

// The evaporation residues' worker, which fetches its own tables; the mass
// table is the page's (the user's own when given).
export class Residues extends Jobs {
  constructor(masses) {
    super('residues-worker.js');
    this.setMasses(masses);
  }

  // {refusal} | {orientations: 0} | the curves (residues-worker.js), or {error}.
  residues(reaction, records = null) {
    const { A1, Z1, A2, Z2 } = reaction;
    return this.job({ reaction: { A1, Z1, A2, Z2 }, records });
  }
}
