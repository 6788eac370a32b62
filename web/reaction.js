// Reading what the user types: the barrier parameters and energies (the
// reaction is the module's to read: Engine.parseReaction). Each check returns
// {value} or {error}, the error a sentence for beside the field.

// A plain decimal number as the program reads it (no D exponents, no words).
const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

export const BARRIER_FIELDS = [
  { key: 'R0', label: 'R0', unit: 'fm', what: 'barrier radius' },
  { key: 'B0', label: 'B0', unit: 'MeV', what: 'barrier height' },
  { key: 'hw0', label: 'ħω0', unit: 'MeV', what: 'barrier curvature' },
  { key: 'Bcap', label: 'Bcap', unit: 'MeV', what: 'capture-pocket depth' },
];

// The fields' own words (empty, not a number, the table's sign of hw0), then
// the library's judgement: judge(reaction, parameters) gives its plausibility
// line (hw0 within 1 to 8 MeV, R0 within 0.8 to 1.4 of 1.2 (A1^1/3 + A2^1/3) fm,
// B0 above 0, a pocket above 0 and no deeper than B0), or "" when they pass. The
// line begins with the value it names, which puts it beside that field.
export function checkBarrier(texts, reaction, judge) {
  const errors = {};
  const values = {};
  for (const { key, label, unit } of BARRIER_FIELDS) {
    const text = (texts[key] ?? '').trim();
    if (text === '') errors[key] = `Type ${label} in ${unit}.`;
    else if (!NUMBER.test(text)) errors[key] = `${label}: "${text}" is not a number.`;
    else values[key] = { text, value: Number(text) };
  }
  if (values.hw0 && values.hw0.value < 0 && -values.hw0.value >= 1 && -values.hw0.value <= 8) {
    errors.hw0 = `ħω0 is positive: the barrier table's seventh column holds −ħω0, so type ${values.hw0.text.replace('-', '')} for ${values.hw0.text} there.`;
  }
  if (Object.keys(errors).length === 0 && reaction) {
    const line = judge(reaction, Object.fromEntries(BARRIER_FIELDS.map(({ key }) => [key, values[key].value])));
    if (line) {
      const named = /^(R0|B0|hw0|Bcap) = /.exec(line);
      errors[named ? named[1] : 'R0'] = `${line.replace(/^hw0\b/, 'ħω0')}.`;
    }
  }
  return { values, errors, ok: Object.keys(errors).length === 0 };
}

// An energy typed for σ at that energy.
export function parseEnergy(text, name) {
  const s = text.trim();
  if (s === '') return { error: `Type ${name} in MeV.` };
  if (!NUMBER.test(s)) return { error: `${name}: "${s}" is not a number.` };
  return { value: Number(s) };
}
