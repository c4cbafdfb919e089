// Figures over measured samples.

// The value at quantile q of an ascending list.
export const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

// The intervals between consecutive stamps that both lie in [from, to).
export function intervalsIn(stamps, from, to) {
  const inside = stamps.filter((t) => t >= from && t < to);
  return inside.slice(1).map((t, i) => t - inside[i]);
}

// Frame intervals (ms) summed up: how many, their median, tail, longest, and
// the share of frames later than 1.5 times the median, which is what a
// viewer sees as a stutter.
export function frameFigures(intervals) {
  const sorted = [...intervals].sort((a, b) => a - b);
  const median = quantile(sorted, 0.5);
  return {
    frames: sorted.length,
    median,
    p95: quantile(sorted, 0.95),
    p99: quantile(sorted, 0.99),
    max: sorted[sorted.length - 1],
    late: sorted.filter((v) => v > 1.5 * median).length / sorted.length,
  };
}
