// The WebAssembly module's run against the native program on many seeded
// reactions and barriers: the result files must be the same bytes. The two
// builds share every line of the calculation and glibc's erf
// (src/web/glibc_erf.cpp); exp, log and pow are emscripten's, which give the
// same bits as glibc's code for processors without FMA, while glibc takes its
// FMA variants where the processor has FMA. This shows whether such a last
// bit ever reaches a printed digit.
//
// usage: node differential_test.mjs SITE_DIR QUENRIK4_EXE DATA_DIR [RUNS]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [site, exe, data, count = '300'] = process.argv.slice(2);
if (!site || !exe || !data) {
  console.error('usage: node differential_test.mjs SITE_DIR QUENRIK4_EXE DATA_DIR [RUNS]');
  process.exit(2);
}
const create = createRequire(import.meta.url)(path.resolve(site, 'quenrik4-web.js'));
// Node's fetch takes no file paths: the module gets its bytes handed over.
const M = await create({ wasmBinary: fs.readFileSync(path.join(site, 'quenrik4-web.wasm')) });
const masses = fs.readFileSync(path.join(data, 'Mexcess.WS4'));
// The page's own engine, with no barrier records: every run asks for the four parameters.
const { Engine } = await import(pathToFileURL(path.resolve(site, 'engine.js')));
const none = new Uint8Array();
const engine = new Engine(M, { skyrme: none, proximity: none, masses });
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quenrik4-differential-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
fs.writeFileSync(path.join(scratch, 'Mexcess.WS4'), masses);
fs.writeFileSync(path.join(scratch, 'ETF2_SkM.txt'), '');

let seed = 0x5eed;
const random = () => {
  seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
  return seed / 4294967296;
};
const PROJECTILES = [[12, 6], [16, 8], [24, 12], [28, 14], [32, 16], [36, 16], [40, 18], [48, 20], [50, 22], [54, 24], [58, 26], [64, 28], [70, 30], [86, 36]];
const TARGETS = [[90, 40], [124, 50], [144, 62], [154, 62], [181, 73], [197, 79], [208, 82], [209, 83], [232, 90], [238, 92], [244, 94], [248, 96]];

// The run's differences from the program, none when the bytes are the same.
const differences = (input) => {
  const run = engine.run(input);
  const native = spawnSync(path.resolve(exe), [], { cwd: scratch, input });
  if (native.error) return [`the program did not run: ${native.error.message}`];
  const same = (a, b) => Buffer.from(a).equals(Buffer.from(b));
  const problems = [];
  if (run.status !== native.status) problems.push(`status ${run.status} against ${native.status}`);
  if (run.console !== native.stdout.toString()) problems.push('console');
  for (const name of ['fusion.dat', 'D.dat', 'output.dat']) {
    const mine = run.files[name];
    if (!mine) {
      problems.push(`${name} not written`);
      continue;
    }
    const theirs = fs.readFileSync(path.join(scratch, name));
    if (!same(mine, theirs)) {
      const a = new TextDecoder().decode(mine).split('\r\n');
      const b = theirs.toString().split('\r\n');
      const line = a.findIndex((text, i) => text !== b[i]);
      problems.push(`${name} line ${line + 1}: "${a[line]}" against "${b[line]}"`);
    }
  }
  return problems;
};

// A run whose fusion.dat differed in its last digit while the module had
// emscripten's own erf (the radius factor's argument is 0.852).
const fixed = ['16 8 232 90\n11.9244 78.590 4.616 6.859\n'];
let differing = 0;
const runs = Number(count);
for (let k = 0; k < fixed.length + runs; ++k) {
  let input = fixed[k];
  if (k >= fixed.length) {
    const [A1, Z1] = PROJECTILES[Math.floor(random() * PROJECTILES.length)];
    const [A2, Z2] = TARGETS[Math.floor(random() * TARGETS.length)];
    const R0 = (0.9 + 0.4 * random()) * 1.2 * (Math.cbrt(A1) + Math.cbrt(A2));
    const B0 = ((1.44 * Z1 * Z2) / R0) * (0.85 + 0.15 * random());
    // A tenth of the pockets shallower than 1 MeV, where Rm falls steeply.
    const Bcap = random() < 0.1 ? 0.05 + 0.9 * random() : 1 + 25 * random();
    input = `${A1} ${Z1} ${A2} ${Z2}\n${R0.toFixed(4)} ${B0.toFixed(3)} ${(1 + 7 * random()).toFixed(3)} ${Bcap.toFixed(3)}\n`;
  }
  const problems = differences(input);
  if (problems.length > 0 && ++differing <= 10) console.log(`FAIL ${JSON.stringify(input)}: ${problems.join('; ')}`);
}
console.log(`${fixed.length} fixed and ${runs} seeded runs: ${differing} differ from the program`);
process.exit(differing === 0 ? 0 : 1);
