// What the game says about itself that readers of its screenshots need,
// read from the game's own source so that it is written once.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { repoRoot } from './paths.mjs';

const source = readFileSync(path.join(repoRoot, 'ui', 'game', 'maglev-game.js'), 'utf8');

function constant(name) {
  const found = new RegExp(`MaglevGame\\.${name} = '(#[0-9a-f]{6})';`).exec(source);
  if (!found) throw new Error(`MaglevGame.${name} not found in the game's source`);
  return found[1];
}

const rgb = (hex) => [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));

// The canvas's background, as "#rrggbb" and as [r, g, b].
export const GAME_BACKGROUND_HEX = constant('BACKGROUND');
export const GAME_BACKGROUND = rgb(GAME_BACKGROUND_HEX);
