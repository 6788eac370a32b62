// The barrier generator's WebAssembly module, as the page's worker calls it,
// against the native quenrik4-barriers: the same records within 1e-4 in every
// column (the generator's own tolerance for its tables, whose last digit may
// depend on the libm), "nan" where the native one has "nan", and the same
// reactions refused. Prints the largest difference and the module's time.
//
// usage: node generator_test.mjs SITE_DIR QUENRIK4_BARRIERS DATA_DIR
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [site, exe, data] = process.argv.slice(2);
if (!site || !exe || !data) {
  console.error('usage: node generator_test.mjs SITE_DIR QUENRIK4_BARRIERS DATA_DIR');
  process.exit(2);
}
const create = createRequire(import.meta.url)(path.resolve(site, 'quenrik4-barriers-web.js'));
const M = await create({ wasmBinary: fs.readFileSync(path.join(site, 'quenrik4-barriers-web.wasm')) });
const call = (name, types, args) => JSON.parse(M.UTF8ToString(M.ccall(name, 'number', types, args)));
M.FS.writeFile('/deformations.txt', fs.readFileSync(path.join(data, 'deformations.txt')));
assert.equal(call('q4g_load_deformations', ['string'], ['/deformations.txt']).error, '');

const NODES = 32;
// Spherical and deformed targets, a heavy pair with both nuclei deformed, the
// nuclei in either order, and a reaction whose potential has only a shoulder.
const REACTIONS = [[48, 20, 208, 82], [16, 8, 208, 82], [48, 20, 249, 97], [36, 16, 154, 62], [154, 62, 16, 8],
  [40, 20, 40, 20], [238, 92, 238, 92], [86, 36, 208, 82]];

function native(reaction, options) {
  const run = spawnSync(path.resolve(exe), ['--jobs', '1', ...options], { input: `${reaction.join(' ')}\n` });
  return { lines: run.stdout.toString().split('\n').filter((l) => l !== '' && !l.startsWith('#')), status: run.status };
}

let largest = 0;
let differing = 0;
let fields = 0;
let milliseconds = 0;
function compare(made, expected, what) {
  assert.equal(made.length, expected.length, `${what}: ${made.length} records made, ${expected.length} natively`);
  made.forEach((line, i) => {
    const a = line.trim().split(/\s+/);
    const b = expected[i].trim().split(/\s+/);
    assert.equal(a.length, b.length, `${what} record ${i + 1}: field count`);
    a.forEach((field, k) => {
      if (b[k] === 'nan' || field === 'nan') {
        assert.equal(field, b[k], `${what} record ${i + 1} column ${k + 1}`);
        return;
      }
      const d = Math.abs(Number(field) - Number(b[k]));
      largest = Math.max(largest, d);
      fields += 1;
      if (field !== b[k]) differing += 1;
      assert.ok(d <= 1.0001e-4, `${what} record ${i + 1} column ${k + 1}: ${field} in wasm, ${b[k]} natively`);
    });
  });
}

let failures = 0;
for (const reaction of REACTIONS) {
  const what = reaction.join(' ');
  try {
    const started = performance.now();
    const [A1, Z1, A2, Z2] = reaction;
    const spherical = call('q4g_record', Array(4).fill('number'), reaction);
    const oriented = call('q4g_orientations', Array(5).fill('number'), [A1, Z1, A2, Z2, NODES]);
    milliseconds += performance.now() - started;

    const expected = native(reaction, []);
    if (expected.lines.length === 0) {
      assert.equal(expected.status, 1, `${what}: native status`);
      assert.ok(spherical.error, `${what}: no record natively, ${spherical.record} in wasm`);
    } else {
      compare([spherical.record], expected.lines, `${what} record`);
    }
    assert.ok(!oriented.error, `${what}: ${oriented.error}`);
    compare(oriented.records.split('\n').filter(Boolean), native(reaction, ['--orientations', String(NODES), '--deformations', path.join(data, 'deformations.txt')]).lines,
      `${what} orientations`);
    console.log(`ok   ${what}`);
  } catch (e) {
    ++failures;
    console.log(`FAIL ${e.message}`);
  }
}
console.log(`${differing} of ${fields} fields differ, by at most ${largest.toExponential(2)}; the module took ${(milliseconds / 1000).toFixed(1)} s for ` +
  `${REACTIONS.length} reactions (ground states, records and orientations)`);
process.exit(failures > 0 ? 1 : 0);
