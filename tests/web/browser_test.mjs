// The static page in headless Chromium against the native program: reactions
// typed as a user types them, the report read back, fusion.dat, D.dat and
// output.dat downloaded and compared byte for byte with the program's run in a
// scratch folder on the same tables and console input; a reaction the tables
// lack, with its record and orientations made by the generator in the page;
// the orientation average; the evaporation residues against the Python
// package's; a shared link, the messages for bad input, kept curves, and a
// screenshot with a drawn curve.
//
// usage: node browser_test.mjs SITE_DIR QUENRIK4_EXE DATA_DIR
// (the residues need PYTHONPATH naming a build's python folder)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { chromium, errors as playwrightErrors } from 'playwright-core';

const [siteArgument, exe, data] = process.argv.slice(2);
if (!siteArgument || !exe || !data) {
  console.error('usage: node browser_test.mjs SITE_DIR QUENRIK4_EXE DATA_DIR');
  process.exit(2);
}
const site = path.resolve(siteArgument);
assert.ok(fs.existsSync(path.join(site, 'index.html')), `no page in ${site}: build it with tools/build-web`);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quenrik4-web-test-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

// ---- a static file server on a free port -------------------------------------------------
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json', '.gz': 'application/gzip', '.txt': 'text/plain', '.dat': 'text/plain' };
const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://localhost');
  const file = path.join(site, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ''));
  const target = fs.existsSync(file) && fs.statSync(file).isDirectory() ? path.join(file, 'index.html') : file;
  if (!target.startsWith(path.resolve(site)) || !fs.existsSync(target)) {
    response.writeHead(404).end();
    return;
  }
  const body = fs.readFileSync(target);
  response.writeHead(200, { 'Content-Type': TYPES[path.extname(target)] ?? 'application/octet-stream' }).end(body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// ---- the native program ------------------------------------------------------------------
const shipped = {
  skyrme: fs.readFileSync(path.join(data, 'ETF2_SkM.txt')),
  proximity: fs.readFileSync(path.join(data, 'proximity-1977.txt')),
  masses: fs.readFileSync(path.join(data, 'Mexcess.WS4')),
};
let runs = 0;
function native(input, skyrme = shipped.skyrme) {
  const dir = path.join(scratch, `run-${++runs}`);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'ETF2_SkM.txt'), skyrme);
  fs.writeFileSync(path.join(dir, 'Mexcess.WS4'), shipped.masses);
  const run = spawnSync(path.resolve(exe), [], { cwd: dir, input });
  assert.equal(run.status, 0, `the program failed on ${JSON.stringify(input)}: ${run.stderr}`);
  const read = (name) => fs.readFileSync(path.join(dir, name));
  return { console: run.stdout.toString(), files: { 'fusion.dat': read('fusion.dat'), 'D.dat': read('D.dat'), 'output.dat': read('output.dat') } };
}

// Records of a table as [A1, Z1, A2, Z2, R0, B0, hw0, Bcap] (no comments in the shipped tables).
const records = (text) =>
  text.toString().trim().split('\n').map((line) => {
    const f = line.trim().split(/\s+/).map(Number);
    return [f[0], f[1], f[2], f[3], f[4], f[5], Math.abs(f[6]), f[5] - f[8]];
  });
const skyrmeRecords = records(shipped.skyrme);
const proximityRecords = records(shipped.proximity);
const key = (A1, Z1, A2, Z2) => [[A1, Z1], [A2, Z2]].map(String).sort().join('|');
const inSkyrme = new Set(skyrmeRecords.map((r) => key(...r.slice(0, 4))));
const inProximity = new Set(proximityRecords.map((r) => key(...r.slice(0, 4))));

// ---- seeded cases -----------------------------------------------------------------------
function mulberry32(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const random = mulberry32(20);
const uniform = (lo, hi) => lo + (hi - lo) * random();
const pick = (list) => list[Math.floor(random() * list.length)];
const SYMBOLS = { 6: 'C', 8: 'O', 12: 'Mg', 14: 'Si', 16: 'S', 18: 'Ar', 20: 'Ca', 22: 'Ti', 24: 'Cr', 26: 'Fe', 28: 'Ni',
  30: 'Zn', 36: 'Kr', 40: 'Zr', 50: 'Sn', 54: 'Xe', 62: 'Sm', 73: 'Ta', 79: 'Au', 82: 'Pb', 83: 'Bi', 90: 'Th', 92: 'U',
  94: 'Pu', 96: 'Cm', 98: 'Cf' };
const PROJECTILES = [[12, 6], [16, 8], [24, 12], [28, 14], [32, 16], [36, 16], [40, 18], [48, 20], [50, 22], [54, 24], [58, 26], [64, 28]];
const TARGETS = [[90, 40], [124, 50], [144, 62], [154, 62], [181, 73], [197, 79], [208, 82], [209, 83], [232, 90], [238, 92], [244, 94], [248, 96]];
const named = (A1, Z1, A2, Z2) => `${A1}${SYMBOLS[Z1]}+${A2}${SYMBOLS[Z2]}`;

// The four typed numbers, as a user would type them: a few decimals each.
function typedBarrier(A1, Z1, A2, Z2, { shallow = false } = {}) {
  const R0 = uniform(0.9, 1.3) * 1.2 * (Math.cbrt(A1) + Math.cbrt(A2));
  const B0 = ((1.44 * Z1 * Z2) / R0) * uniform(0.85, 1.0);
  return {
    R0: R0.toFixed(4),
    B0: B0.toFixed(pick([2, 3, 4])),
    hw0: uniform(1.5, 6.5).toFixed(3),
    Bcap: shallow ? uniform(0.2, 0.95).toFixed(3) : uniform(1.5, Math.min(30, B0 / 2)).toFixed(2),
  };
}

const cases = [];
// Every reaction of the Skyrme table, written the ways the page accepts.
skyrmeRecords.forEach(([A1, Z1, A2, Z2], i) => {
  if (cases.some((c) => c.key === key(A1, Z1, A2, Z2))) return;
  const text = [named(A1, Z1, A2, Z2), `${A1} ${Z1} ${A2} ${Z2}`, named(A1, Z1, A2, Z2).toLowerCase(), `${A1},${Z1},${A2},${Z2}`][i % 4];
  cases.push({ what: `table ${text}`, key: key(A1, Z1, A2, Z2), text, source: 'table', input: `${A1} ${Z1} ${A2} ${Z2}\n` });
});
// The proximity table's reactions that the Skyrme table lacks (136Xe + 208Pb has a shallow pocket).
for (const [A1, Z1, A2, Z2] of proximityRecords) {
  if (inSkyrme.has(key(A1, Z1, A2, Z2))) continue;
  cases.push({ what: `proximity ${named(A1, Z1, A2, Z2)}`, text: named(A1, Z1, A2, Z2), source: 'proximity', reaction: [A1, Z1, A2, Z2] });
}
// Reactions in neither table with typed barriers, one with a shallow pocket (the
// generator's record, where it makes one, is set aside for the typed values).
for (let n = 0; n < 8; ++n) {
  let A1, Z1, A2, Z2;
  do {
    [A1, Z1] = pick(PROJECTILES);
    [A2, Z2] = pick(TARGETS);
  } while (inSkyrme.has(key(A1, Z1, A2, Z2)) || inProximity.has(key(A1, Z1, A2, Z2)));
  const barrier = typedBarrier(A1, Z1, A2, Z2, { shallow: n === 0 });
  cases.push({ what: `typed ${named(A1, Z1, A2, Z2)} ${JSON.stringify(barrier)}`, text: pick([named(A1, Z1, A2, Z2), `${A1} ${Z1} ${A2} ${Z2}`]),
    source: 'typed', barrier, input: `${A1} ${Z1} ${A2} ${Z2}\n${barrier.R0} ${barrier.B0} ${barrier.hw0} ${barrier.Bcap}\n` });
}
// Own values for reactions the table has: the run on a table without them.
for (const [A1, Z1, A2, Z2] of skyrmeRecords.slice(2, 5)) {
  const barrier = typedBarrier(A1, Z1, A2, Z2);
  cases.push({ what: `own values ${named(A1, Z1, A2, Z2)}`, text: named(A1, Z1, A2, Z2), source: 'own', barrier, skyrme: Buffer.alloc(0),
    input: `${A1} ${Z1} ${A2} ${Z2}\n${barrier.R0} ${barrier.B0} ${barrier.hw0} ${barrier.Bcap}\n` });
}

// ---- the browser ------------------------------------------------------------------------
const profile = fs.mkdtempSync(path.join(scratch, 'profile-'));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  acceptDownloads: true,
  viewport: { width: 1100, height: 1400 },
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
const errors = [];
let failures = 0;
async function check(name, body) {
  const started = Date.now();
  try {
    await body();
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    ++failures;
    console.log(`FAIL ${name}\n     ${String(e.message ?? e).split('\n').join('\n     ')}`);
  }
}

async function open(query = '') {
  const page = await browser.newPage();
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${origin}/${query}`);
  await page.waitForSelector('body[data-ready]', { timeout: 30000 });
  return page;
}

async function typeReaction(page, text) {
  await page.fill('#reaction', text);
  await page.press('#reaction', 'Tab');
}

// Until the generator has made (or failed to make) the record of a reaction the table lacks.
async function settled(page) {
  await page.waitForFunction(() => !document.querySelector('#barrier-source').textContent.includes('computes the record'),
    null, { timeout: 120000 });
}

// Chromium (156) now and then drops a download that follows the previous one
// within a fraction of a second, without a word; a user clicks again, and so
// does the test. A link that never downloads still fails after three clicks.
let reclicks = 0;
async function download(page, name) {
  const link = `#download-${name.replace(/\W/g, '-')}`;
  for (let click = 1; ; ++click) {
    try {
      const [file] = await Promise.all([page.waitForEvent('download', { timeout: 5000 }), page.click(link)]);
      return fs.readFileSync(await file.path());
    } catch (e) {
      if (click === 3 || !(e instanceof playwrightErrors.TimeoutError)) throw e;
      ++reclicks;
    }
  }
}

async function compareWithProgram(page, expectedInput, skyrme) {
  const program = native(expectedInput, skyrme);
  assert.ok(await page.isVisible('#results'), `no result shown; messages: ${await page.innerText('form#input')}`);
  const shown = await page.textContent('#console');
  assert.equal(shown, program.console.replaceAll('\r\n', '\n'), 'the console report differs from the program\'s');
  for (const name of ['fusion.dat', 'D.dat', 'output.dat']) {
    const got = await download(page, name);
    assert.ok(got.equals(program.files[name]), `${name} differs from the program's (${got.length} bytes against ${program.files[name].length})`);
  }
}

let page = await open();
for (const c of cases) {
  await check(`${c.what}: the downloads are the program's bytes`, async () => {
    await typeReaction(page, c.text);
    await settled(page);
    let input = c.input;
    if (c.source === 'proximity') {
      // The fields hold the proximity record; they are the answer to the program's question.
      const [A1, Z1, A2, Z2] = c.reaction;
      const v = Object.fromEntries(await Promise.all(['R0', 'B0', 'hw0', 'Bcap'].map(async (k) => [k, await page.inputValue(`#${k}`)])));
      const record = proximityRecords.find((r) => key(...r.slice(0, 4)) === key(A1, Z1, A2, Z2));
      assert.deepEqual([v.R0, v.B0, v.hw0, v.Bcap].map(Number), record.slice(4).map((x) => Number(x.toFixed(4))));
      input = `${A1} ${Z1} ${A2} ${Z2}\n${v.R0} ${v.B0} ${v.hw0} ${v.Bcap}\n`;
    } else if (c.source === 'typed' || c.source === 'own') {
      // A generated record makes the typed values the user's own, as for a reaction of the table.
      if (!(await page.isDisabled('#own-values'))) await page.check('#own-values');
      for (const [k, value] of Object.entries(c.barrier)) await page.fill(`#${k}`, value);
    }
    await page.click('#compute');
    await compareWithProgram(page, input, c.skyrme);
  });
}
assert.ok(cases.length >= 20, `only ${cases.length} byte-for-byte cases`);

// The program's own dialogue for a shallow pocket, on a barrier table of the user's.
await check('a shallow pocket in the user\'s barrier table: the program\'s question answered', async () => {
  const table = Buffer.from('  48   20  208   82    12.0571   183.7664    -3.4930    10.4153   183.0000\n');
  const shallow = await open();
  await shallow.setInputFiles('#skyrme-file', { name: 'ETF2_SkM.txt', mimeType: 'text/plain', buffer: table });
  await typeReaction(shallow, '48Ca+208Pb');
  assert.match(await shallow.textContent('#barrier-source'), /shallow/);
  assert.equal(await shallow.inputValue('#Bcap'), '0.7664');
  await shallow.click('#compute');
  await compareWithProgram(shallow, '48 20 208 82\n183.7664 12.0571 3.493 0.7664\n', table);
  await shallow.fill('#Bcap', '4.25');
  await shallow.click('#compute');
  await compareWithProgram(shallow, '48 20 208 82\n183.7664 12.0571 3.493 4.25\n', table);
  await shallow.close();
});

// The CSV download as rows of numbers (NaN for an empty field) under its header.
async function csvRows(page, name) {
  const [header, ...rows] = (await download(page, name)).toString().trim().split('\n');
  return { header: header.split(','), rows: rows.map((row) => row.split(',').map((f) => (f === '' ? NaN : Number(f)))) };
}

await check('a reaction the tables lack: the generator\'s record and orientations, with progress, drawn', async () => {
  const absent = await open();
  await absent.evaluate(() => {
    window.progressSeen = [];
    new MutationObserver(() => window.progressSeen.push(document.querySelector('#generator-note').textContent))
      .observe(document.querySelector('#generator-note'), { childList: true, characterData: true, subtree: true });
  });
  const started = Date.now();
  await typeReaction(absent, '48Ca+249Bk');
  await absent.click('#compute');  // waits for the record
  await absent.waitForSelector('#results:not([hidden])', { timeout: 120000 });
  const recordMs = Date.now() - started;
  const seen = await absent.evaluate(() => window.progressSeen);
  assert.ok(seen.some((t) => /^48Ca\+249Bk: ground state of 48Ca \(step 1 of 3\)/.test(t)), `progress seen: ${seen}`);
  assert.ok(seen.some((t) => /: barrier \(step 3 of 3\)/.test(t)), `progress seen: ${seen}`);
  assert.match(await absent.textContent('#barrier-source'), /Made in this browser by the barrier generator/);
  const record = await absent.textContent('#generated-record');
  assert.match(record, /^ {2}48 {3}20 {2}249 {3}97( +-?\d+\.\d{4}){5}$/);
  // The run is the program's on the shipped table with the generated record added.
  await compareWithProgram(absent, '48 20 249 97\n', Buffer.concat([shipped.skyrme, Buffer.from(`${record}\n`)]));
  await absent.waitForSelector('#sigma-plot path.dashed', { timeout: 120000 });
  const orientedMs = Date.now() - started;
  const averaging = await absent.evaluate(() => window.progressSeen);
  assert.ok(averaging.some((t) => /barriers of 32 orientations/.test(t)) && averaging.some((t) => /orientation average of 32 orientations \(energy/.test(t)),
    `progress seen: ${averaging}`);
  assert.match(await absent.textContent('#oriented-note'), /^Dashed: the orientation average \(32 orientations.*barrier generator, with deformations\.txt, in this browser/);
  const { header, rows } = await csvRows(absent, '48Ca_249Bk.csv');
  assert.deepEqual(header, ['Ecm_MeV', 'Estar_MeV', 'Elab_MeV', 'sigma_mb', 'sigma_oriented_mb']);
  assert.ok(rows.every((r) => r[4] >= 0), 'the orientation average is missing at some energy');
  console.log(`     48Ca+249Bk: record and result after ${recordMs} ms, orientation average after ${orientedMs} ms`);
  await absent.close();
});

await check('the 68 % band around a light system\'s orientation average, with what it means', async () => {
  const light = await open('?reaction=16O+208Pb');
  await light.waitForSelector('#sigma-plot path.band', { timeout: 120000 });
  assert.match(await light.textContent('#sigma-plot .legend'), /16O\+208Pb, 68 % band/);
  assert.match(await light.textContent('#band-caption'), /^Shaded: the 68 % band.*not a propagated error/);
  await light.close();
});

await check('the orientation average beside the program\'s curve: shipped orientations, and none for spherical nuclei', async () => {
  const deformed = await open('?reaction=48Ca+238U');
  await deformed.waitForSelector('#sigma-plot path.dashed');
  assert.match(await deformed.textContent('#oriented-note'), /^Dashed: the orientation average \(32 orientations.*oriented-barriers\.txt.*Solid: the program's/);
  const legend = await deformed.textContent('#sigma-plot .legend');
  assert.match(legend, /48Ca\+238U, spherical barrier/);
  // z = 187, above the calibration's threshold: the band belongs to a curve the page does not draw.
  assert.equal(await deformed.$('#sigma-plot path.band'), null);
  assert.match(await deformed.textContent('#band-caption'), /no band: for this heavy system/);
  assert.match(legend, /48Ca\+238U, orientation average/);
  const { rows } = await csvRows(deformed, '48Ca_238U.csv');
  // Far above the barrier every orientation captures alike; below it the
  // orientations with the lowest barriers carry the average.
  const [high, low] = [rows[rows.length - 1], rows.find((r) => r[3] > 1e-3)];
  assert.ok(Math.abs(high[4] / high[3] - 1) < 0.25, `far above the barrier: ${high[4]} mb averaged, ${high[3]} mb spherical`);
  assert.ok(low[4] > low[3], `below the barrier at ${low[0]} MeV: ${low[4]} mb averaged, ${low[3]} mb spherical`);
  await deformed.close();
  const spherical = await open('?reaction=48Ca+208Pb');
  await spherical.waitForFunction(() => /^(No|Dashed)/.test(document.querySelector('#oriented-note').textContent));
  assert.match(await spherical.textContent('#oriented-note'), /both nuclei are spherical/);
  assert.equal(await spherical.locator('#sigma-plot path.dashed').count(), 0);
  const { rows: sphericalRows } = await csvRows(spherical, '48Ca_208Pb.csv');
  assert.ok(sphericalRows.every((r) => Number.isNaN(r[4])), 'an orientation average for spherical nuclei');
  await spherical.close();
});

await check('a shared link opens with its reaction and typed barrier computed', async () => {
  const shared = await open('?reaction=48Ca+238U');
  assert.equal(await shared.inputValue('#reaction'), '48Ca+238U');
  await compareWithProgram(shared, '48 20 238 92\n');
  await shared.close();
  const typed = await open('?reaction=36S%2B154Sm&R0=11.85&B0=121.4&hw0=4.1&Bcap=9.5&keep=48Ca%2B238U&keep=40Ca+40Ca:9.5,55,4,20');
  await compareWithProgram(typed, '36 16 154 62\n11.85 121.4 4.1 9.5\n');
  await typed.waitForFunction(() => document.querySelectorAll('#sigma-plot path.curve').length === 3);
  // Both deformed targets, the kept 238U's and the latest 154Sm's, get their orientation average.
  await typed.waitForFunction(() => document.querySelectorAll('#sigma-plot path.dashed').length === 2, null, { timeout: 60000 });
  const link = new URL(await typed.getAttribute('#share', 'href'), origin);
  assert.match(link.search, /^\?reaction=36S\+154Sm&/);
  assert.deepEqual(link.searchParams.getAll('keep'), ['48Ca 238U', '40Ca 40Ca:9.5,55,4,20']);
  assert.equal(link.searchParams.get('Bcap'), '9.5');
  await typed.close();
});

await check('a negative E* at the Bass barrier is said beside it', async () => {
  const page = await open('?reaction=86Kr+208Pb&R0=12.5&B0=330&hw0=4&Bcap=10');
  await page.waitForSelector('#results', { state: 'visible', timeout: 30000 });
  assert.match(await page.textContent('#figures'), /E = VBass: negative, the Bass barrier lies below the threshold of fusion/);
  await page.close();
});

await check('bad input gets its message beside the field and no stale result', async () => {
  const BAD = [
    // [field, text, words of the message]
    ['reaction', '', /Type a reaction/],
    ['reaction', 'forty-eight calcium', /Not a reaction/],
    ['reaction', '48Xx+208Pb', /"Xx" is not an element symbol/],
    ['reaction', '20 30 208 82', /Z1 = 30 is larger than A1 = 20/],
    ['reaction', '48 20 208 0', /Z2 = 0 is outside the element table/],
    ['reaction', '48 20 208', /Not a reaction/],
    ['reaction', '48.5 20 208 82', /whole numbers/],
    ['reaction', '400Ca+208Pb', /not a nucleus of the mass table/],
    ['Bcap', '-2', /Bcap = -2 MeV: the depth of a capture pocket cannot be negative/],
    ['Bcap', '0', /Bcap = 0 MeV: no capture pocket/],
    ['hw0', '12', /ħω0 = 12 MeV is outside the plausible 1 to 8 MeV/],
    ['hw0', '-3.4930', /seventh column holds −ħω0, so type 3\.4930/],
    ['R0', '3.1', /R0 = 3.1 fm is outside the plausible/],
    ['B0', '-5', /B0 = -5 MeV: a barrier height must be above 0 MeV/],
    ['B0', '1e', /not a number/],
    ['B0', '', /Type B0/],
  ];
  for (const [field, text, message] of BAD) {
    await typeReaction(page, '64Ni+208Pb');
    await page.click('#compute');
    assert.ok(await page.isVisible('#results'), 'the good reaction before the bad input shows no result');
    if (field === 'reaction') {
      await typeReaction(page, text);
    } else {
      await page.check('#own-values');
      await page.fill(`#${field}`, text);
    }
    await page.click('#compute');
    const said = await page.textContent(`#${field}-msg`);
    assert.match(said, message, `${field} "${text}": the message is "${said}"`);
    assert.equal(await page.getAttribute(`#${field}`, 'aria-invalid'), 'true', `${field} "${text}" is not marked invalid`);
    assert.equal(await page.evaluate(() => document.activeElement?.id), field, `${field} "${text}": the focus is not on the field`);
    assert.ok(!(await page.isVisible('#results')), `${field} "${text}": the earlier result is still shown`);
    assert.equal(await page.locator('#sigma-plot svg').count(), 0, `${field} "${text}": the earlier picture is still there`);
    await page.uncheck('#own-values').catch(() => {});
  }
  await page.reload();
  await page.waitForSelector('body[data-ready]');
});

await check('sigma at a typed E* and E_lab, and curves kept on the plots', async () => {
  await typeReaction(page, '48Ca+208Pb');
  await page.click('#compute');
  await page.fill('#estar', '35');
  await page.click('#sigma-at button[value="estar"]');
  assert.match(await page.textContent('#sigma-at-result'), /^σ\(E\* = 35 MeV\) = [0-9.e+-]+ mb at E_cm = 188\.797 MeV/);
  await page.fill('#elab', 'x');
  await page.click('#sigma-at button[value="elab"]');
  assert.match(await page.textContent('#elab-msg'), /not a number/);
  await page.click('#keep');
  await typeReaction(page, '48Ca+238U');
  await page.click('#compute');
  await page.waitForFunction(() => document.querySelectorAll('#sigma-plot path.curve').length === 2);
  assert.equal(await page.locator('#d-plot path.curve').count(), 2);
});

// The pixels of a PNG as RGBA rows (8-bit RGB or RGBA, not interlaced, as Chromium writes them).
function decodePng(png) {
  let offset = 8;
  let width = 0, height = 0, channels = 0;
  const idat = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('ascii', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'not an 8-bit PNG');
      channels = { 2: 3, 6: 4 }[body[9]];
    } else if (type === 'IDAT') idat.push(body);
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const value = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      pixels[y * stride + x] = (value + [0, a, b, (a + b) >> 1, paeth][filter]) & 255;
    }
  }
  return { width, height, channels, pixels };
}

await check('the screenshot shows the excitation function drawn', async () => {
  const fresh = await open('?reaction=40Ca+40Ca');
  const shot = decodePng(await fresh.locator('#sigma-plot').screenshot());
  // Pixels of the first curve's colour (#1f4e9c), and in how many columns.
  const columns = new Set();
  let count = 0;
  for (let i = 0; i < shot.pixels.length; i += shot.channels) {
    const [r, g, b] = shot.pixels.subarray(i, i + 3);
    if (Math.abs(r - 0x1f) < 40 && Math.abs(g - 0x4e) < 40 && Math.abs(b - 0x9c) < 40) {
      ++count;
      columns.add(((i / shot.channels) | 0) % shot.width);
    }
  }
  assert.ok(shot.width > 300 && shot.height > 200, `the plot is ${shot.width} x ${shot.height}`);
  assert.ok(columns.size > shot.width / 3, `the curve's colour spans ${columns.size} of ${shot.width} columns (${count} pixels)`);
  await fresh.close();
});

await check('measured points are drawn for a reaction of the validation set', async () => {
  const index = JSON.parse(fs.readFileSync(path.join(site, 'data/measured/index.json'), 'utf8'));
  const set = index.find((m) => m.nuclei.join(' ') === '48 20 208 82');
  assert.ok(set, 'the index has no 48Ca + 208Pb set');
  const measured = await open('?reaction=48Ca+208Pb');
  await measured.waitForSelector('#sigma-plot .measured circle');
  assert.match(await measured.textContent('#measured-caption'), new RegExp(set.exfor.replace('.', '\\.')));
  await measured.close();
});

// sigma_xn (pb), [x - 1][E*], of the Python package's default model (the shipped
// parameters and orientation records) at the E* given.
function pythonResidues(nuclei, energies) {
  const script = 'import json, sys\nfrom quenrik4 import _cli, residues\n' +
    'tables, values = residues.shipped_model(_cli.core())\n' +
    'r = residues.excitation_functions(tables, tuple(map(int, sys.argv[1:5])), [float(e) for e in sys.argv[5:]], values)\n' +
    'print(json.dumps(r.sigma_xn_pb[1:].tolist()))\n';
  const run = spawnSync('/usr/bin/python3', ['-c', script, ...nuclei.map(String), ...energies.map(String)], { encoding: 'utf8' });
  assert.equal(run.status, 0, `the Python package failed: ${run.stderr}`);
  return JSON.parse(run.stdout);
}

await check('the evaporation residues of 48Ca+244Pu: the Python package\'s curves, maxima, measured points and CSV', async () => {
  const hot = await open('?reaction=48Ca+244Pu');
  await hot.waitForSelector('#residues-plot path.curve', { timeout: 120000 });
  const { header, rows } = await csvRows(hot, '48Ca_244Pu_xn.csv');
  assert.deepEqual(header, ['Estar_MeV', ...[1, 2, 3, 4, 5, 6].map((x) => `sigma_${x}n_pb`)]);
  assert.equal(rows.length, 121);
  assert.ok(process.env.PYTHONPATH, 'PYTHONPATH names no build\'s python folder: the package to compare with is missing');
  const python = pythonResidues([48, 20, 244, 94], rows.map((r) => r[0]));
  // WebAssembly's exp and log may differ from glibc's in the last bit; the
  // cascade carries such differences far below 1e-9. At a channel's threshold
  // the library's sigma is rounding noise of either sign (-1e-37 pb), which
  // 1e-12 pb absolute covers.
  let worst = 0;
  rows.forEach((row, i) => python.forEach((channel, x) => {
    const [web, native] = [row[x + 1], channel[i]];
    if (Math.abs(native) > 1e-6) worst = Math.max(worst, Math.abs(web - native) / Math.abs(native));
    assert.ok(Math.abs(web - native) <= 1e-9 * Math.abs(native) + 1e-12, `sigma_${x + 1}n at E* = ${row[0]} MeV: ${web} pb, the package ${native} pb`);
  }));
  // The maxima: each channel's largest sigma of the CSV and its E*, which
  // rises with every neutron more.
  const table = await hot.$$eval('#residues-maxima tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  const tops = [1, 2, 3, 4, 5, 6].map((x) => rows.reduce((best, r) => (r[x] > best[x] ? r : best)));
  assert.deepEqual(table, tops.map((r, k) => [`${k + 1}n`, r[k + 1].toPrecision(3), r[0].toFixed(1)]));
  assert.ok(tops.every((r, k) => k === 0 || r[0] > tops[k - 1][0]), `the maxima's E*: ${tops.map((r) => r[0])}`);
  assert.ok(await hot.locator('#residues-plot .measured').count() > 0, 'no measured points drawn');
  assert.match(await hot.textContent('#residues-caption'), /EXFOR A0891\.002/);
  const note = await hot.textContent('#residues-note');
  assert.match(note, /^Evaporation residues in [0-9.]+ s \(in a worker\): capture the reduced orientation average of 32 orientations from residues-oriented-barriers\.txt/);
  console.log(`     48Ca+244Pu residues: ${note.match(/in ([0-9.]+ s)/)[1]} in the worker, largest relative difference from the package ${worst.toExponential(1)}`);
  await hot.close();
});

await check('a compound nucleus outside the fission-barrier tables: one line naming it and their range', async () => {
  const light = await open('?reaction=16O+208Pb');
  await light.waitForFunction(() => /^No /.test(document.querySelector('#residues-note').textContent));
  assert.equal(await light.textContent('#residues-note'), 'No evaporation residues for 16O+208Pb: the compound nucleus ' +
    'A=224 Z=90 is outside the fission-barrier tables (the fission-barrier tables hold Z = 98-126).');
  assert.equal(await light.locator('#residues-plot svg').count(), 0);
  assert.equal(await light.locator('#download-16O_208Pb_xn-csv').count(), 0);
  await light.close();
});

await check('once loaded, the page works offline', async () => {
  const online = await open('?reaction=48Ca+208Pb');
  await online.evaluate(() => navigator.serviceWorker.ready);
  await online.close();
  await browser.setOffline(true);
  try {
    const offline = await open('?reaction=40Ca+40Ca');
    await compareWithProgram(offline, '40 20 40 20\n');
    await offline.close();
  } finally {
    await browser.setOffline(false);
  }
});

await browser.close();
server.close();
assert.deepEqual(errors, [], 'errors in the page');
console.log(`${runs} runs compared byte for byte with the program`);
if (reclicks > 0) console.log(`${reclicks} download(s) took a second click`);
if (failures > 0) {
  console.log(`${failures} check(s) failed`);
  process.exit(1);
}
