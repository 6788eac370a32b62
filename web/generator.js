// The page's side of its worker (generator-worker.js): one job at a time in
// the worker's order, each a promise, with its progress reported as it comes.
export class Generator {
  // The tables' bytes are handed over to the worker.
  constructor({ deformations, masses, oriented }, nodes = 32) {
    this.nodes = nodes;
    this.worker = new Worker('generator-worker.js');
    this.worker.postMessage({ start: { deformations, masses, oriented } }, [deformations.buffer, masses.buffer, oriented.buffer]);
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

  setMasses(masses) {
    this.worker.postMessage({ masses });
  }
}
