// The page's side of the barrier generator's worker: one job at a time in the
// worker's order, each a promise, with its progress reported as it comes.
export class Generator {
  constructor(deformations, nodes = 32) {
    this.nodes = nodes;
    this.worker = new Worker('generator-worker.js');
    this.worker.postMessage({ deformations }, [deformations.buffer]);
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
      for (const job of this.jobs.values()) job.resolve({ error: `the generator stopped: ${event.message}` });
      this.jobs.clear();
    };
  }

  // {record, note, orientations, deformed: [bool, bool], milliseconds} or {error}:
  // the barrier table's record when `record`, every orientation's record when
  // `orientations` and a nucleus is deformed.
  generate(reaction, names, { record = false, orientations = false } = {}, onProgress = null) {
    const id = this.next++;
    const { A1, Z1, A2, Z2 } = reaction;
    return new Promise((resolve) => {
      this.jobs.set(id, { resolve, onProgress });
      this.worker.postMessage({ id, reaction: { A1, Z1, A2, Z2 }, names, record, orientations, nodes: this.nodes });
    });
  }
}
