// The WebAssembly module and the tables on its in-memory file system. The run
// is the program's own (its record layer writes fusion.dat, D.dat and
// output.dat); the figures and curves come from the library's calculation.

const RUN = '/run';
const SKYRME = '/tables/ETF2_SkM.txt';
const PROXIMITY = '/tables/proximity-1977.txt';
const MASSES = '/tables/Mexcess.WS4';
const NO_RECORDS = '/tables/empty.txt';

async function bytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

// The mass table travels gzip-compressed; a server that already undid the
// compression (Content-Encoding) hands over the plain text.
async function gunzip(data) {
  if (data[0] !== 0x1f || data[1] !== 0x8b) return data;
  const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function concat(a, b) {
  const joined = new Uint8Array(a.length + b.length);
  joined.set(a);
  joined.set(b, a.length);
  return joined;
}

function loadScript(url) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = url;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`${url} did not load`));
    document.head.append(script);
  });
}

export class Engine {
  static async load(base = '.') {
    const [, skyrme, proximity, masses, oriented, deformations] = await Promise.all([
      loadScript(`${base}/quenrik4-web.js`),
      bytes(`${base}/data/ETF2_SkM.txt`),
      bytes(`${base}/data/proximity-1977.txt`),
      bytes(`${base}/data/Mexcess.WS4.gz`).then(gunzip),
      bytes(`${base}/data/oriented-barriers.txt.gz`).then(gunzip),
      bytes(`${base}/data/deformations.txt.gz`).then(gunzip),
    ]);
    const module = await globalThis.createQuenrik4({ locateFile: (name) => `${base}/${name}` });
    const engine = new Engine(module, { skyrme, proximity, masses });
    // For the page's worker (generator.js), which reads them itself.
    engine.workerTables = { deformations, masses, oriented };
    return engine;
  }

  constructor(module, tables) {
    this.m = module;
    const FS = module.FS;
    FS.mkdir('/tables');
    FS.mkdir(RUN);
    FS.writeFile(SKYRME, tables.skyrme);
    FS.writeFile(PROXIMITY, tables.proximity);
    FS.writeFile(NO_RECORDS, new Uint8Array());
    this.setMasses(tables.masses);
    this.symbols = new Map();
    for (let Z = 1; Z <= 110; ++Z) this.symbols.set(Z, this.symbol(Z));
  }

  setMasses(data) {
    this.m.FS.writeFile(MASSES, data);
    const answer = this.json(this.m.ccall('q4_load_masses', 'number', ['string'], [MASSES]));
    if (answer.error) throw new Error(answer.error);
  }

  setSkyrmeTable(data) {
    this.m.FS.writeFile(SKYRME, data);
  }

  // A generated record joins the barrier table for this page's life, so that
  // the run finds it as it finds the shipped ones.
  addSkyrmeRecord(record) {
    const table = this.m.FS.readFile(SKYRME);
    const ends = table.length === 0 || table[table.length - 1] === 0x0a;
    this.m.FS.writeFile(SKYRME, concat(table, new TextEncoder().encode(`${ends ? '' : '\n'}${record}\n`)));
  }

  // {value: {A1, Z1, A2, Z2, label}} or {error}, the sentence for beside the field.
  parseReaction(text) {
    const answer = this.json(this.m.ccall('q4_parse_reaction', 'number', ['string'], [text]));
    return answer.error ? { error: answer.error } : { value: answer };
  }

  json(pointer) {
    return JSON.parse(this.m.UTF8ToString(pointer));
  }

  // "Ca" for 20; the program's two characters without the blank.
  symbol(Z) {
    return this.m.UTF8ToString(this.m.ccall('q4_element_symbol', 'number', ['number'], [Z])).trim();
  }

  massExcess(A, Z) {
    const value = this.m.ccall('q4_mass_excess', 'number', ['number', 'number'], [A, Z]);
    return Number.isNaN(value) ? null : value;
  }

  // {status: found | shallow | unavailable, R0, B0, hw0, Bcap} by the program's matching rules.
  findBarrier(table, r) {
    const path = table === 'proximity' ? PROXIMITY : SKYRME;
    return this.json(
      this.m.ccall('q4_find_barrier', 'number', ['string', 'number', 'number', 'number', 'number'], [path, r.A1, r.Z1, r.A2, r.Z2]),
    );
  }

  // "" when the typed barrier passes the library's plausibility limits, else
  // the library's one line, which names the value that fails first.
  checkBarrier(r, p) {
    const args = [r.A1, r.Z1, r.A2, r.Z2, p.R0, p.B0, p.hw0, p.Bcap];
    return this.m.UTF8ToString(this.m.ccall('q4_check_barrier', 'number', Array(8).fill('number'), args));
  }

  capture(r, p) {
    const args = [r.A1, r.Z1, r.A2, r.Z2, p.R0, p.B0, p.hw0, p.Bcap];
    const result = this.json(this.m.ccall('q4_capture', 'number', Array(8).fill('number'), args));
    if (result.error) throw new Error(result.error);
    return result;
  }

  // The latest capture's cross section at a centre-of-mass energy, mb.
  sigmaAt(E) {
    return this.m.ccall('q4_sigma_at', 'number', ['number'], [E]);
  }

  // The program's run with `input` as its console input. With `withoutRecords`
  // the barrier table is empty, so that the run asks for the four parameters.
  run(input, { withoutRecords = false } = {}) {
    const FS = this.m.FS;
    for (const name of FS.readdir(RUN)) {
      if (name !== '.' && name !== '..') FS.unlink(`${RUN}/${name}`);
    }
    FS.writeFile(`${RUN}/ETF2_SkM.txt`, FS.readFile(withoutRecords ? NO_RECORDS : SKYRME));
    FS.writeFile(`${RUN}/Mexcess.WS4`, FS.readFile(MASSES));
    FS.writeFile(`${RUN}/console.in`, input);
    const status = this.m.ccall('q4_run', 'number', ['string'], [RUN]);
    const read = (name) => {
      try {
        return FS.readFile(`${RUN}/${name}`);
      } catch {
        return null;
      }
    };
    const text = (data) => (data ? new TextDecoder().decode(data) : '');
    return {
      status,
      console: text(read('console.out')),
      errors: text(read('console.err')),
      files: { 'fusion.dat': read('fusion.dat'), 'D.dat': read('D.dat'), 'output.dat': read('output.dat') },
    };
  }
}
