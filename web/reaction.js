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
  if (values.hw0 && values.hw0.value < 0 && -values.hw0.value >= 1 && -values.hw0.value <= 8) {
    errors.hw0 = `ħω0 is positive: the barrier table's seventh column holds −ħω0, so type ${values.hw0.text.replace('-', '')} for ${values.hw0.text} there.`;
  } else if (values.hw0 && !(values.hw0.value >= 1 && values.hw0.value <= 8)) {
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
