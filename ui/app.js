// @include game/maglev-game.js

// ---- Screen navigator ----

// In their fixed order: a screen's place is its index.
const screenIds = [
  'screen-welcome',
  'screen-acceleration',
  'screen-calibration',
  'screen-grip',
  'screen-fulcrum',
  'screen-exist',
  'screen-auto-exist',
  'screen-game',
  'screen-conclusion',
];

const screens = screenIds.map((id) => document.getElementById(id));

// The index of each screen by its name, looked up in the list so that the two
// cannot disagree.
const screenIndex = Object.freeze({
  welcome: screenIds.indexOf('screen-welcome'),
  acceleration: screenIds.indexOf('screen-acceleration'),
  calibration: screenIds.indexOf('screen-calibration'),
  grip: screenIds.indexOf('screen-grip'),
  fulcrum: screenIds.indexOf('screen-fulcrum'),
  exist: screenIds.indexOf('screen-exist'),
  autoExist: screenIds.indexOf('screen-auto-exist'),
  game: screenIds.indexOf('screen-game'),
  conclusion: screenIds.indexOf('screen-conclusion'),
});

const REFUSAL_FLASH_MS = 800;
// The refused key's flash of the confirmation's label; the window tests find
// the label in screenshots by it.
const REFUSAL_FLASH_COLOUR = '#ff4d4d';

let currentStep = screenIndex.welcome;
let isPersonalModeActive = false;
let maglevGame = null;

function showScreen(index) {
  currentStep = index;

  // Show the new screen first: the practice areas and the game read their
  // sizes, which are zero while the screen is hidden.
  screens.forEach((screen, i) => {
    if (screen) screen.style.display = i === index ? 'flex' : 'none';
  });

  if (index === screenIndex.exist) {
    startPracticeArea('targets-execution-area', 'moving-square-1', 'moving-square-2');
  } else if (index === screenIndex.autoExist) {
    startPracticeArea('auto-exist-execution-area', 'moving-square-3', 'moving-square-4');
  } else {
    isAnimatingSquares = false;
  }

  if (index === screenIndex.game) {
    if (maglevGame) maglevGame.stop();
    maglevGame = null;
    if (typeof MaglevGame === 'function') {
      maglevGame = new MaglevGame('game-execution-area', 'gameCanvas', 'speed-needle');
      maglevGame.setMode(isPersonalModeActive);
      maglevGame.start();
    }
  } else if (maglevGame) {
    maglevGame.stop();
    maglevGame = null;
    const canvas = document.getElementById('gameCanvas');
    if (canvas) {
      const ctx = canvas.getContext('2d');
      if (ctx) ctx.clearRect(0, 0, canvas.width, canvas.height);
    }
  }
}

function flashAccelLabel() {
  const label = document.getElementById('accel-label');
  if (!label) return;
  label.style.color = REFUSAL_FLASH_COLOUR;
  setTimeout(() => {
    label.style.color = 'var(--text-dark)';
  }, REFUSAL_FLASH_MS);
}

document.addEventListener('keydown', (event) => {
  const key = event.key;

  if (key === '0' && currentStep === screenIndex.acceleration) {
    isPersonalModeActive = false;
    currentStep = screenIndex.game;
    showScreen(currentStep);
  } else if (key === '9' && currentStep === screenIndex.acceleration) {
    isPersonalModeActive = true;
    currentStep = screenIndex.game;
    showScreen(currentStep);
  } else if (key === '2') {
    const confirm = document.getElementById('accel-confirm');
    if (currentStep === screenIndex.acceleration && confirm && !confirm.checked) {
      flashAccelLabel();
    } else if (currentStep < screenIndex.conclusion) {
      currentStep += 1;
      if (currentStep === screenIndex.game) isPersonalModeActive = false;
      showScreen(currentStep);
    }
  } else if (key === '1') {
    if (currentStep > screenIndex.welcome) {
      currentStep -= 1;
      showScreen(currentStep);
    }
  }
});

document.addEventListener('contextmenu', (event) => {
  event.preventDefault();
});

// ---- Sensitivity calibration ----

const TARGET_PIXELS_HALF_INCH = 800;
const TERMINAL_COMMAND = 'defaults write .GlobalPreferences com.apple.scaling -1';

let isCalibDragging = false;
let startCalibX = 0;
let clickOffsetX = 0;

// Rounds to the nearer tenth, a tie going up, and always shows one decimal.
function formatTenths(value) {
  return (Math.round(value * 10) / 10).toFixed(1);
}

function pixelsTraveledHtml(pixelsMoved) {
  return 'Pixels Traveled: <span class="highlight">' + String(pixelsMoved) + ' px</span>'
    + '<hr class="result-rule">';
}

function optimalResultHtml(pixelsMoved) {
  return pixelsTraveledHtml(pixelsMoved)
    + '<div class="optimal-message">Your sensitivity is optimal. You are good to go!</div>';
}

function adjustmentResultHtml(pixelsMoved, adjustmentPercentage) {
  // (1 - pixelsMoved / T) * 100, T being TARGET_PIXELS_HALF_INCH, written as
  // (T - pixelsMoved) * 100 / T: for a whole-pixel distance and T = 800 that
  // is a whole number of eighths, exact in binary, so the rounding to tenths
  // meets no floating-point error ((1 - 799 / 800) * 100 is 0.12499999999999734).
  const gameLine = adjustmentPercentage > 100
    ? '<span class="game-line-decrease">Decrease by '
      + formatTenths((TARGET_PIXELS_HALF_INCH - pixelsMoved) * 100 / TARGET_PIXELS_HALF_INCH) + '%</span>'
    : '<span class="game-line-increase">Increase by '
      + formatTenths((pixelsMoved - TARGET_PIXELS_HALF_INCH) * 100 / TARGET_PIXELS_HALF_INCH) + '%</span>';

  return pixelsTraveledHtml(pixelsMoved)
    + 'To reach the optimal tracking speed, please adjust your OS sensitivity slider'
    + ' (Tracking speed in Mac or Mouse pointer speed in Windows) to approximately:'
    + '<span class="percentage-highlight">' + adjustmentPercentage + '%</span>'
    + 'of its current setting.<br>'
    + '<p class="game-advice"><strong>For games that use OS sensitivity:</strong>'
    + ' To keep your previous aim feel after changing the OS slider, adjust your in-game sensitivity:'
    + '<br><br>' + gameLine + '</p>'
    + '<div class="mac-warning"><strong>For Intel Mac Users:</strong>'
    + ' If you set a new tracking speed in System Settings, you must run the terminal command again'
    + ' to keep acceleration disabled:<br>'
    + '<code>' + TERMINAL_COMMAND + '</code><br>'
    + 'After running the command, you <strong>must log out or restart your Mac</strong> for it to apply'
    + ' and <strong>then come back to this page</strong> right after logging in to the mac, to test again.'
    + '</div>';
}

function calibrationResultHtml(pixelsMoved) {
  const ratio = TARGET_PIXELS_HALF_INCH / pixelsMoved;
  const adjustmentPercentage = Math.round(ratio * 100);
  if (adjustmentPercentage >= 80 && adjustmentPercentage <= 120) {
    return optimalResultHtml(pixelsMoved);
  }
  return adjustmentResultHtml(pixelsMoved, adjustmentPercentage);
}

function installCalibration() {
  const logo = document.getElementById('logo');
  const resultBox = document.getElementById('result-box');
  const resetBtn = document.getElementById('reset-btn');
  if (!logo || !resultBox || !resetBtn) return;

  logo.addEventListener('mousedown', (event) => {
    if (currentStep !== screenIndex.calibration) return;
    isCalibDragging = true;
    startCalibX = event.clientX;
    clickOffsetX = event.clientX - logo.getBoundingClientRect().left;
    resultBox.textContent = 'Measuring...';
    logo.style.transition = 'none';
  });

  document.addEventListener('mousemove', (event) => {
    if (!isCalibDragging) return;
    const maxOffset = window.innerWidth - logo.getBoundingClientRect().width;
    const offset = Math.min(Math.max(event.clientX - clickOffsetX, 0), maxOffset);
    if (event.clientX > startCalibX) {
      logo.style.transform = 'translateX(' + offset + 'px)';
    }
  });

  document.addEventListener('mouseup', (event) => {
    if (!isCalibDragging) return;
    isCalibDragging = false;
    const pixelsMoved = event.clientX - startCalibX;
    if (pixelsMoved <= 0) {
      resultBox.textContent = 'Drag must be from left to right.';
      return;
    }
    resultBox.innerHTML = calibrationResultHtml(pixelsMoved);
  });

  resetBtn.addEventListener('click', () => {
    logo.style.transition = 'transform 0.4s cubic-bezier(0.2, 0.8, 0.2, 1)';
    logo.style.transform = 'translateX(0px)';
    resultBox.textContent = 'Waiting for input...';
  });
}

document.addEventListener('DOMContentLoaded', installCalibration);

// ---- Practice areas ----

const INIT_RETRY_MS = 100;

let m1 = { x: 0, y: 0, vx: 0, vy: 0 };
let m2 = { x: 0, y: 0, vx: 0, vy: 0 };
let activeTargetsArea = null;
let activeSq1 = null;
let activeSq2 = null;
let isAnimatingSquares = false;
let isSquareFramePending = false;

function squareSide() {
  return window.innerHeight / 100 * 7.15;
}

function placeSquares() {
  activeSq1.style.left = m1.x + 'px';
  activeSq1.style.top = m1.y + 'px';
  activeSq2.style.left = m2.x + 'px';
  activeSq2.style.top = m2.y + 'px';
}

function initMovingSquares() {
  if (!activeTargetsArea || !activeSq1 || !activeSq2) return;
  const W = activeTargetsArea.clientWidth;
  const H = activeTargetsArea.clientHeight;
  if (W === 0 || H === 0) {
    setTimeout(initMovingSquares, INIT_RETRY_MS);
    return;
  }
  const L = W / 2 + 0.15 * W;
  const R = W - L;
  m1.x = L + 0.2 * R;
  m1.y = 0.3 * H;
  m1.vx = 0.003 * W;
  m1.vy = 0.003 * H;
  m2.x = L + 0.6 * R;
  m2.y = 0.6 * H;
  m2.vx = -0.002 * W;
  m2.vy = 0.004 * H;
  placeSquares();
}

function requestSquareFrame() {
  isSquareFramePending = true;
  requestAnimationFrame(animateSquares);
}

function bounce(square, W, H, L, s) {
  if (square.x <= L) {
    square.x = L;
    square.vx = Math.abs(square.vx);
  } else if (square.x + s >= W) {
    square.x = W - s;
    square.vx = -Math.abs(square.vx);
  }
  if (square.y <= 0) {
    square.y = 0;
    square.vy = Math.abs(square.vy);
  } else if (square.y + s >= H) {
    square.y = H - s;
    square.vy = -Math.abs(square.vy);
  }
}

// The style sheet's own test: WebKit (2.50) matches the 3D-transform feature
// only where it composites, and Chromium (156) always does. (CSS.supports
// takes properties, not media features: false for this one in both.)
function paintsWithoutCompositing() {
  return typeof window.matchMedia === 'function'
    && window.matchMedia('not all and (-webkit-transform-3d)').matches;
}

function animateSquares(timestamp) {
  isSquareFramePending = false;
  if (!isAnimatingSquares
      || (currentStep !== screenIndex.exist && currentStep !== screenIndex.autoExist)
      || !activeTargetsArea || !activeSq1 || !activeSq2) {
    isAnimatingSquares = false;
    return;
  }
  const W = activeTargetsArea.clientWidth;
  const H = activeTargetsArea.clientHeight;
  const s = squareSide();
  if (W === 0 || H === 0) {
    requestSquareFrame();
    return;
  }
  const L = W / 2 + 0.15 * W;
  m1.x += m1.vx;
  m1.y += m1.vy;
  m2.x += m2.vx;
  m2.y += m2.vy;
  bounce(m1, W, H, L, s);
  bounce(m2, W, H, L, s);
  placeSquares();
  requestSquareFrame();
}

function startPracticeArea(areaId, firstSquareId, secondSquareId) {
  activeTargetsArea = document.getElementById(areaId);
  activeSq1 = document.getElementById(firstSquareId);
  activeSq2 = document.getElementById(secondSquareId);
  initMovingSquares();
  if (!isAnimatingSquares) {
    isAnimatingSquares = true;
    // A stopped loop whose last frame has not come yet simply carries on.
    if (!isSquareFramePending) requestSquareFrame();
  }
}

// ---- Demo video overlay ----

function playDemoVideo(src) {
  const overlay = document.getElementById('video-overlay');
  const video = document.getElementById('demo-video');
  if (!overlay || !video) return;
  video.src = src;
  // Without GL compositing (software GL) the element's own looping can
  // deadlock WebKitGTK's web process: its main thread waits in the loop's
  // seek for the video sink, which waits for the main thread to draw. Its
  // player also starts a looping video with a seek to where it stands that
  // keeps what it has already decoded: in that window the first 0.15 to
  // 0.2 s played and then played again, in 3 of 4 openings. So there the
  // overlay plays the video without the element's own looping and starts it
  // again itself at its end. Turning `loop` back on once playing was not
  // enough: WebKitGTK 2.54 (Debian 13) then stopped on the last frame in one
  // of two runs. A composited web view keeps the document's `loop`.
  if (paintsWithoutCompositing()) {
    video.loop = false;
    video.onended = () => {
      video.currentTime = 0;
      const again = video.play();
      if (again && typeof again.catch === 'function') again.catch(() => {});
    };
  }
  overlay.style.display = 'flex';
  overlay.classList.add('playing');
  const playing = video.play();
  if (playing && typeof playing.catch === 'function') {
    playing.catch(() => {
      console.log('Auto-play blocked');
    });
  }
}

function closeDemoVideo() {
  const overlay = document.getElementById('video-overlay');
  const video = document.getElementById('demo-video');
  if (video) {
    video.pause();
    video.src = '';
    video.onended = null;
    video.loop = true;
  }
  if (overlay) {
    overlay.style.display = 'none';
    overlay.classList.remove('playing');
  }
}
