// Pointer paths that look like a calm hand: every move is a pair of quintic
// Hermite pieces (minimum-jerk timing: it starts and ends gently, and joins
// whatever motion came before without a jump in speed) bent through a point
// off the straight line, circles wobble a little in radius and speed, and a
// faint slow tremor is always there. Everything is a pure function of its
// arguments and of a seeded generator, so a scene's path is the same on
// every run.

export const FPS = 60;
const DT = 1 / FPS;

const add = (a, b) => [a[0] + b[0], a[1] + b[1]];
const sub = (a, b) => [a[0] - b[0], a[1] - b[1]];
const scale = (a, k) => [a[0] * k, a[1] * k];
const length = (a) => Math.hypot(a[0], a[1]);

// Quintic Hermite from (p0, v0) to (p1, v1) over `duration` seconds with no
// acceleration at either end; returns position and velocity at time t.
export function quinticHermite(p0, v0, p1, v1, duration, t) {
  const s = Math.min(Math.max(t / duration, 0), 1);
  const s2 = s * s;
  const s3 = s2 * s;
  const s4 = s3 * s;
  const s5 = s4 * s;
  const h0 = 1 - 10 * s3 + 15 * s4 - 6 * s5;
  const h1 = s - 6 * s3 + 8 * s4 - 3 * s5;
  const h5 = 10 * s3 - 15 * s4 + 6 * s5;
  const h4 = -4 * s3 + 7 * s4 - 3 * s5;
  const d0 = (-30 * s2 + 60 * s3 - 30 * s4) / duration;
  const d1 = 1 - 18 * s2 + 32 * s3 - 15 * s4;
  const d5 = (30 * s2 - 60 * s3 + 30 * s4) / duration;
  const d4 = -12 * s2 + 28 * s3 - 15 * s4;
  const at = (i) => p0[i] * h0 + v0[i] * duration * h1 + p1[i] * h5 + v1[i] * duration * h4;
  const vel = (i) => p0[i] * d0 + v0[i] * d1 + p1[i] * d5 + v1[i] * d4;
  return { position: [at(0), at(1)], velocity: [vel(0), vel(1)] };
}

// A move's duration in seconds for a calm hand (a gentle Fitts-like law).
export function calmDuration(distance, size = 40, pace = 1) {
  return pace * (0.32 + 0.16 * Math.log2(1 + distance / size));
}

// The frames of one move from (p0, v0) to p1, arriving with velocity v1.
// `bend` puts the middle of the path that fraction of the distance off the
// straight line (sign picks the side).
export function moveFrames(p0, v0, p1, { duration, bend = 0.08, v1 = [0, 0] }) {
  const chord = sub(p1, p0);
  const distance = length(chord);
  const frames = Math.max(1, Math.round(duration * FPS));
  const total = frames * DT;
  const normal = distance > 0 ? [-chord[1] / distance, chord[0] / distance] : [0, 0];
  const middle = add(add(p0, scale(chord, 0.5)), scale(normal, bend * distance));
  // At its middle a minimum-jerk move runs at 1.875 times its mean speed.
  const vMiddle = scale(chord, 1.875 / total);
  const half = total / 2;
  const out = [];
  for (let i = 1; i <= frames; i += 1) {
    const t = i * DT;
    out.push(t <= half
      ? quinticHermite(p0, v0, middle, vMiddle, half, t)
      : quinticHermite(middle, vMiddle, p1, v1, half, t - half));
  }
  return out;
}

// The frames of circling around `centre` at `radius` from angle `from` to
// angle `to` (radians, counter-clockwise on screen; `to` > `from`) at about
// `secondsPerTurn`. Radius and speed breathe a little, as a hand's would.
export function circleFrames(centre, radius, { from, to, secondsPerTurn, random }) {
  const phase = [random() * 6.28, random() * 6.28, random() * 6.28];
  const omega = (2 * Math.PI) / secondsPerTurn;
  const out = [];
  let angle = from;
  const point = (a) => {
    const r = radius * (1 + 0.035 * Math.sin(2 * a + phase[0]) + 0.02 * Math.sin(3.3 * a + phase[1]));
    return [centre[0] + r * Math.cos(a), centre[1] - r * Math.sin(a)];
  };
  let previous = point(angle);
  while (angle < to) {
    angle = Math.min(to, angle + omega * DT * (1 + 0.06 * Math.sin(1.7 * angle + phase[2])));
    const position = point(angle);
    out.push({ position, velocity: scale(sub(position, previous), FPS) });
    previous = position;
  }
  return out;
}

// The point and velocity at `angle` on a circle run at `secondsPerTurn`.
export function onCircle(centre, radius, angle, secondsPerTurn) {
  const omega = (2 * Math.PI) / secondsPerTurn;
  return {
    position: [centre[0] + radius * Math.cos(angle), centre[1] - radius * Math.sin(angle)],
    velocity: [-radius * omega * Math.sin(angle), -radius * omega * Math.cos(angle)],
  };
}

// A slow tremor of about `amplitude` pixels: sums of sines at unrelated
// frequencies, smooth from frame to frame.
export function tremor(random) {
  const waves = [0, 1].map(() => [0.7, 1.9, 4.3].map((hz) => [hz * (0.8 + 0.4 * random()), random() * 6.28]));
  return (t, amplitude) => waves.map((axis) =>
    amplitude * axis.reduce((sum, [hz, p], k) => sum + Math.sin(2 * Math.PI * hz * t + p) / (k + 1.5), 0));
}

// One frame of pursuit of a goal seen at `goal` a frame ago and moving at
// `goalVelocity`: the offset from where the goal is now dies away like a
// critically damped spring, so the pointer settles onto the goal and then
// moves with it. `omega` sets how quickly (radians per second).
export function pursue(position, velocity, goal, goalVelocity, omega) {
  const ahead = add(goal, scale(goalVelocity, DT));
  let e = sub(position, goal);
  let ev = sub(velocity, goalVelocity);
  const acc = sub(scale(e, -omega * omega), scale(ev, 2 * omega));
  ev = add(ev, scale(acc, DT));
  e = add(e, scale(ev, DT));
  return { position: add(ahead, e), velocity: add(goalVelocity, ev) };
}

export const vec = { add, sub, scale, length };
