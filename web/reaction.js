// Reading what the user types: the reaction and the barrier parameters. Each
// check returns {value} or {error}, the error a sentence for beside the field.

const EXAMPLE = 'write it as 48Ca+208Pb or as four numbers A1 Z1 A2 Z2, e.g. 48 20 208 82';

// bySymbol: Map from lower-case symbol to Z; symbolOf(Z) gives the symbol back.
export function parseReaction(text, bySymbol, symbolOf) {
  const s = text.trim();
  if (s === '') return { error: `Type a reaction: ${EXAMPLE}.` };
  let A1, Z1, A2, Z2;
  const named = /^(\d+)\s*([A-Za-z]{1,2})\s*[+\s]\s*(\d+)\s*([A-Za-z]{1,2})$/.exec(s);
  const numbers = s.split(/[\s,]+/);
  if (named) {
    A1 = Number(named[1]);
    A2 = Number(named[3]);
    for (const [symbol, set] of [[named[2], (z) => (Z1 = z)], [named[4], (z) => (Z2 = z)]]) {
      const Z = bySymbol.get(symbol.toLowerCase());
      if (Z === undefined) return { error: `"${symbol}" is not an element symbol of the table (H to Ds, Z = 1 to 110).` };
      set(Z);
    }
  } else if (numbers.length === 4 && numbers.every((n) => /^[+-]?\d+(\.\d*)?$/.test(n))) {
    [A1, Z1, A2, Z2] = numbers.map(Number);
    const whole = [A1, Z1, A2, Z2].every(Number.isInteger);
    if (!whole) return { error: 'Mass and charge numbers are whole numbers.' };
  } else {
    return { error: `Not a reaction: ${EXAMPLE}.` };
  }
  for (const [name, Z] of [['Z1', Z1], ['Z2', Z2]]) {
    if (Z < 1 || Z > 110) return { error: `${name} = ${Z} is outside the element table (1 to 110).` };
  }
  for (const [i, A, Z] of [[1, A1, Z1], [2, A2, Z2]]) {
    if (A < 1) return { error: `A${i} = ${A}: a mass number is at least 1.` };
    if (Z > A) return { error: `Z${i} = ${Z} is larger than A${i} = ${A}: a nucleus has at most A protons.` };
  }
  const label = `${A1}${symbolOf(Z1)}+${A2}${symbolOf(Z2)}`;
  return { value: { A1, Z1, A2, Z2, label } };
}

// A plain decimal number as the program reads it (no D exponents, no words).
const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

export const BARRIER_FIELDS = [
  { key: 'R0', label: 'R0', unit: 'fm', what: 'barrier radius' },
  { key: 'B0', label: 'B0', unit: 'MeV', what: 'barrier height' },
  { key: 'hw0', label: 'ħω0', unit: 'MeV', what: 'barrier curvature' },
  { key: 'Bcap', label: 'Bcap', unit: 'MeV', what: 'capture-pocket depth' },
];

// The plausibility limits of the tools: hw0 within 1 to 8 MeV, R0 within 0.8
// to 1.4 of 1.2 (A1^1/3 + A2^1/3) fm; B0 positive; a pocket (Bcap > 0).
export function checkBarrier(texts, reaction) {
  const errors = {};
  const values = {};
  for (const { key, label, unit } of BARRIER_FIELDS) {
    const text = (texts[key] ?? '').trim();
    if (text === '') errors[key] = `Type ${label} in ${unit}.`;
    else if (!NUMBER.test(text)) errors[key] = `${label}: "${text}" is not a number.`;
    else values[key] = { text, value: Number(text) };
  }
  if (values.R0 && reaction) {
    const scale = 1.2 * (Math.cbrt(reaction.A1) + Math.cbrt(reaction.A2));
    const ratio = values.R0.value / scale;
    if (!(ratio >= 0.8 && ratio <= 1.4)) {
      errors.R0 = `R0 = ${values.R0.text} fm is implausible here: it should lie between ${(0.8 * scale).toFixed(2)} and ${(1.4 * scale).toFixed(2)} fm (0.8 to 1.4 × 1.2 (A1^⅓ + A2^⅓) fm).`;
    }
  }
  if (values.B0 && !(values.B0.value > 0)) errors.B0 = 'B0 is the height of a barrier: it must be above 0 MeV.';
  if (values.hw0 && !(values.hw0.value >= 1 && values.hw0.value <= 8)) {
    errors.hw0 = `ħω0 = ${values.hw0.text} MeV is outside the plausible 1 to 8 MeV.`;
  }
  if (values.Bcap && !(values.Bcap.value > 0)) {
    errors.Bcap = 'No capture pocket: with Bcap ≤ 0 MeV the barrier has nothing inside to capture into. Bcap must be above 0 MeV.';
  }
  if (values.Bcap && values.B0 && values.Bcap.value > values.B0.value) {
    errors.Bcap = `The pocket cannot be deeper (${values.Bcap.text} MeV) than the barrier is high (B0 = ${values.B0.text} MeV).`;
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
