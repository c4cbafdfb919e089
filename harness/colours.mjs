// The colours that readers of the program's screenshots look for, read from
// the packed document running in chromium: the theme's variables as the
// style sheet gives them, the refused key's flash as the script names it and
// the game canvas's background as the game names it. The program's own
// window answers no questions, and these are its bytes. Read once, when
// this module is first imported.
import { openEnvironment } from './page.mjs';

async function readColours() {
  const env = await openEnvironment();
  try {
    const page = await env.newPage();
    return await page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      const theme = (name) => root.getPropertyValue(name).trim().toLowerCase();
      return {
        primaryTheme: theme('--primary-theme'),
        blueTarget: theme('--blue-target'),
        refusalFlash: REFUSAL_FLASH_COLOUR.toLowerCase(),
        gameBackground: MaglevGame.BACKGROUND.toLowerCase(),
      };
    });
  } finally {
    await env.close();
  }
}

const hex = await readColours();
for (const [name, value] of Object.entries(hex)) {
  if (!/^#[0-9a-f]{6}$/.test(value)) throw new Error(`the page's ${name} is ${JSON.stringify(value)}, not #rrggbb`);
}
const rgb = (value) => [1, 3, 5].map((at) => parseInt(value.slice(at, at + 2), 16));

// Each as "#rrggbb" (session.colours answers in that form) and as [r, g, b]
// (for session.pixels).
export const COLOURS = Object.freeze(Object.fromEntries(
  Object.entries(hex).map(([name, value]) => [name, Object.freeze({ hex: value, rgb: rgb(value) })])));
