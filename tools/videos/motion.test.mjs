// The recorder's pointer paths: they must look like a calm hand, so a move
// starts and stops gently, never jumps, and joins the motion before it; a
// circle stays near its radius; a pursuit settles onto its moving goal.
//   node --test tools/videos/
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { seededRandom } from '../../harness/random.mjs';
import { FPS, circleFrames, moveFrames, pursue, vec } from './motion.mjs';

const steps = (start, frames) => frames.map((f, i) => vec.length(vec.sub(f.position, i ? frames[i - 1].position : start)));

describe('a move', () => {
  const cases = [
    { what: 'from rest to rest', p0: [100, 100], v0: [0, 0], p1: [700, 400], duration: 0.8 },
    { what: 'short and slow', p0: [500, 500], v0: [0, 0], p1: [520, 490], duration: 0.4 },
    { what: 'carrying on a sideways motion', p0: [300, 300], v0: [0, -500], p1: [900, 300], duration: 0.7 },
  ];
  for (const { what, p0, v0, p1, duration } of cases) {
    test(`${what}: ends on its target at rest, eases in and out, no jump`, () => {
      const frames = moveFrames(p0, v0, p1, { duration, bend: 0.06 });
      assert.equal(frames.length, Math.round(duration * FPS));
      const last = frames.at(-1);
      assert.ok(vec.length(vec.sub(last.position, p1)) < 1e-6, `ends at ${last.position}`);
      assert.ok(vec.length(last.velocity) < 1e-6, 'at rest at the end');
      const s = steps(p0, frames);
      const mean = vec.length(vec.sub(p1, p0)) / frames.length;
      // The first step follows the motion it starts from; the last is small.
      assert.ok(Math.abs(s[0] - vec.length(v0) / FPS) <= Math.max(1, 0.25 * mean + vec.length(v0) / FPS * 0.1),
        `first step ${s[0]}`);
      assert.ok(s.at(-1) < 0.2 * mean, `last step ${s.at(-1)} of mean ${mean}`);
      // A minimum-jerk move peaks at 1.875 times its mean speed; the bend and
      // a carried-on motion add a little.
      assert.ok(Math.max(...s) < 2.4 * mean + vec.length(v0) / FPS, `largest step ${Math.max(...s)}`);
    });
  }

  test('bends off the straight line by the given share of its length, to the chosen side', () => {
    const p0 = [0, 0];
    const p1 = [600, 0];
    for (const bend of [0.1, -0.1]) {
      const frames = moveFrames(p0, [0, 0], p1, { duration: 1, bend });
      const middle = frames[frames.length / 2 - 1].position;
      assert.ok(Math.abs(middle[1] - bend * 600) < 1, `middle at ${middle}`);
    }
    const straight = moveFrames(p0, [0, 0], p1, { duration: 1, bend: 0 });
    assert.ok(straight.every((f) => Math.abs(f.position[1]) < 1e-9), 'no bend, no curve');
  });

  test('arrives with the velocity asked for, to join what follows', () => {
    const v1 = [300, -200];
    const frames = moveFrames([0, 0], [0, 0], [400, 300], { duration: 0.6, v1 });
    assert.ok(vec.length(vec.sub(frames.at(-1).velocity, v1)) < 1e-6);
  });
});

describe('a circle', () => {
  test('stays within a few percent of its radius, turns the way asked and ends at its angle', () => {
    const centre = [960, 600];
    const frames = circleFrames(centre, 120, { from: 0, to: 4 * Math.PI + 1, secondsPerTurn: 1.2, random: seededRandom(3) });
    const radii = frames.map((f) => vec.length(vec.sub(f.position, centre)));
    assert.ok(Math.min(...radii) > 120 * 0.93 && Math.max(...radii) < 120 * 1.07, `radii ${Math.min(...radii)}..${Math.max(...radii)}`);
    const end = frames.at(-1).position;
    const angle = Math.atan2(-(end[1] - centre[1]), end[0] - centre[0]);
    assert.ok(Math.abs(angle - 1) < 1e-6, `ends at angle ${angle}`);
    // Two turns and a radian at about 1.2 s a turn.
    const seconds = frames.length / FPS;
    assert.ok(Math.abs(seconds - (2 + 1 / (2 * Math.PI)) * 1.2) < 0.15, `${seconds} s`);
    // Counter-clockwise on screen: the first step from angle 0 goes up.
    assert.ok(frames[0].position[1] < centre[1]);
  });
});

describe('a pursuit', () => {
  test('settles onto a moving goal within a second and then moves with it, never jumping', () => {
    let position = [0, 0];
    let velocity = [0, 0];
    let goal = [500, 200];
    const goalVelocity = [345, 105];
    const errors = [];
    for (let frame = 0; frame < 2 * FPS; frame += 1) {
      const previous = position;
      ({ position, velocity } = pursue(position, velocity, goal, goalVelocity, 6));
      goal = vec.add(goal, vec.scale(goalVelocity, 1 / FPS));
      errors.push(vec.length(vec.sub(position, goal)));
      assert.ok(vec.length(vec.sub(position, previous)) < 40, `step at frame ${frame}`);
    }
    assert.ok(errors[FPS - 1] < 15, `after 1 s: ${errors[FPS - 1]}`);
    assert.ok(errors.at(-1) < 0.5, `after 2 s: ${errors.at(-1)}`);
  });
});
