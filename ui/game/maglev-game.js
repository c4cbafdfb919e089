// MaglevGame: the flow-state clicking game of the game screen. Inlined into
// the document's script by the packing step.
//
// The rules (state machine, placement, presses, dial) only change fields.
// The drawing methods take the 2D context they paint on; besides painting
// they only age the sparks and verdicts, which are updated and removed in
// the same walk that draws them.
// Times are milliseconds of performance.now(), the clock that also stamps
// animation frames.

// The game's rules in numbers, written once: times in ms of that clock,
// shares of the game area's or the window's size. Readers outside the game
// (the render benchmark) read them here, in the running page.
const MAGLEV_RULES = Object.freeze({
  // Sizing: a target's side in vh (2.087% of the window height), the hit
  // box's margin as a share of the area's height.
  targetSideVh: 2.087,
  hitboxPaddingShare: 0.01,
  // A target's corner radius, a share of its side when it is made.
  cornerShare: 0.2,

  // Start-up sequence: hits that end it, how many of its first targets show
  // black, how long they do (round 1's first two longer), and the rounds
  // whose targets alternate between the top and bottom fifth of the area.
  startupHits: 11,
  blackTargets: 6,
  longDelayTargets: 2,
  longBlueDelay: 4000,
  blueDelay: 3000,
  zonedRounds: 2,
  zoneShare: 0.2,
  // Reaction verdicts: below the first is fast, up to the second slow.
  fastReactionBelow: 270,
  slowReactionUpTo: 340,
  // Where a verdict floats: the way from the target toward the centre.
  verdictPull: 0.3,

  // Main play: targets at once, and how long a replacement stays unseen.
  activeTargets: 30,
  blankPeriod: 500,
  bloomDuration: 120,
  // Placement: attempts, and the penalties for standing too near the hit
  // target (its distance in layout pixels times the ratio) or on another
  // target (closer than this share of a side on both axes).
  placementAttempts: 150,
  avoidDistance: 300,
  avoidPenalty: 100,
  overlapShare: 0.5,
  overlapPenalty: 50,

  // Phases: main play's length by round and with the dial shown, the
  // blackout, and how long the tension indicator shows from its start.
  firstPhase: 60000,
  laterPhase: 180000,
  laterPhaseFromRound: 3,
  dialPhase: 240000,
  blackout: 2000,
  tensionIndicator: 10000,
  // The dial appears after this much of the game; guided mode ends at the
  // second.
  dialShownAfter: 1140000,
  gameLength: 1320000,

  // Speed dial: the presses counted, the needle's degrees per press and its
  // range, and the angles past which the dial turns red or green.
  clickWindow: 6000,
  degreesPerPress: 4.74,
  needleRange: 180,
  tooFastFrom: 150,
  tooSlowUpTo: 30,
});

class Target {
  constructor(x, y, spawnTime, radius, isLatent, isBlack, turnBlueTime, label) {
    this.x = x;
    this.y = y;
    this.spawnTime = spawnTime;
    this.radius = radius;
    this.isLatent = isLatent;
    this.isBlack = isBlack;
    this.turnBlueTime = turnBlueTime;
    this.label = label;
  }
}

class ClickSpark {
  constructor(x, y, isHit) {
    this.x = x;
    this.y = y;
    this.life = 1.0;
    this.isHit = isHit;
  }
}

class ReactionText {
  constructor(text, color, x, y) {
    this.text = text;
    this.color = color;
    this.x = x;
    this.y = y;
    this.life = 1.0;
  }
}

class MaglevGame {
  constructor(containerId, canvasId, needleId) {
    this.container = document.getElementById(containerId);
    this.canvas = document.getElementById(canvasId);
    this.ctx = this.canvas ? this.canvas.getContext('2d', { alpha: false }) : null;
    this.needleElement = needleId ? document.getElementById(needleId) : null;
    this.clickTimestamps = [];

    this.width = 0;
    this.height = 0;
    this.targetSize = 30;
    this.activeTargetCount = MAGLEV_RULES.activeTargets;
    this.blankPeriod = MAGLEV_RULES.blankPeriod;
    this.bloomDuration = MAGLEV_RULES.bloomDuration;
    this.hitboxPadding = 4;

    this.phaseTimer = null;
    this.blackoutEndTimer = null;
    this.indicatorTimer = null;
    this.personalMode = false;
    this.isStartupSequence = false;
    this.startupClickCount = 0;
    this.roundCount = 0;

    this.targets = [];
    this.clickSparks = [];
    this.reactionTexts = [];

    this.isActive = false;
    this.isInitialized = false;
    this.gameEnded = false;
    this.gameStartTime = null;
    this.dialVisible = false;
    this.isBlackout = false;
    this.animationFrameId = null;
    this.dpr = 1;
    // The theme's target blue, as the style sheet gives it: the targets, the
    // hit sparks' ring and, at its spark's alpha, their disc.
    this.targetBlue = MaglevGame.themeColour('--blue-target');
    this.sparkDisc = 'rgba(' + [1, 3, 5].map((at) => parseInt(this.targetBlue.slice(at, at + 2), 16)).join(', ') + ', ';

    // Pre-rendered target glows, keyed by size, corner and blur in device
    // pixels.
    this.glowCache = new Map();
    // Only the drawing tests turn the cache off, to compare against drawing
    // each glow afresh.
    this.glowCacheEnabled = true;
    // Wrapped text, per 2D context: see wrapTextCentered.
    this.textLayouts = new WeakMap();

    this.onResize = () => this.resize();
    this.onMouseDown = (e) => this.handleClick(e);
    this.onFrame = (time) => this.render(time);
    this.subscribe();
  }

  subscribe() {
    window.addEventListener('resize', this.onResize);
    if (this.canvas) this.canvas.addEventListener('mousedown', this.onMouseDown);
  }

  unsubscribe() {
    window.removeEventListener('resize', this.onResize);
    if (this.canvas) this.canvas.removeEventListener('mousedown', this.onMouseDown);
  }

  now() {
    return performance.now();
  }

  // ---- sizing and modes ----

  resize() {
    if (!this.container) return;
    const box = this.container.getBoundingClientRect();
    this.width = Math.round(box.width);
    this.height = Math.round(box.height);
    this.container.style.width = this.width + 'px';
    this.container.style.height = this.height + 'px';
    this.targetSize = (window.innerHeight / 100) * MAGLEV_RULES.targetSideVh;
    this.hitboxPadding = this.height * MAGLEV_RULES.hitboxPaddingShare;
    this.dpr = window.devicePixelRatio || 1;
    if (this.canvas) {
      // Given as it stands: the canvas converts it as its own attribute does
      // (toward zero), so at a fractional ratio the bitmap ends inside the
      // area's last layout pixel rather than past it, where the background
      // fill would only partly cover its last row and column.
      this.canvas.width = this.width * this.dpr;
      this.canvas.height = this.height * this.dpr;
    }
    if (this.ctx) {
      this.ctx.setTransform(1, 0, 0, 1, 0, 0);
      this.ctx.scale(this.dpr, this.dpr);
    }
    // Re-sizing the bitmap cleared it; an ended game has no frame loop to
    // repaint, so its closing message is painted again here.
    if (this.gameEnded && this.ctx) this.drawClosingMessage(this.ctx);
  }

  setMode(isPersonal) {
    if (isPersonal !== this.personalMode) {
      this.personalMode = isPersonal;
      this.isInitialized = false;
    }
    const screen = document.getElementById('screen-game');
    if (screen) screen.classList.toggle('personal-mode', !!isPersonal);
  }

  // ---- lifecycle ----

  init() {
    if (this.isInitialized) return;
    this.resize();
    this.targets = [];
    this.clickSparks = [];
    this.reactionTexts = [];
    this.gameEnded = false;
    this.isStartupSequence = true;
    this.startupClickCount = 0;
    this.roundCount = 1;
    if (this.personalMode) this.cancelPhaseTimer();
    this.isInitialized = true;
  }

  start() {
    this.init();
    if (this.isActive) return;
    // stop() gave the subscriptions up, so a stopped game that starts again
    // takes them back; for a new game this adds nothing, since the same
    // listener is never added twice.
    this.subscribe();
    this.isActive = true;
    this.gameEnded = false;
    this.gameStartTime = this.now();
    if (this.targets.length === 0) this.targets.push(this.createTarget(true));
    this.dialVisible = false;
    this.setDialOpacity(0);
    this.animationFrameId = requestAnimationFrame(this.onFrame);
  }

  stop() {
    this.isActive = false;
    this.isInitialized = false;
    this.targets = [];
    this.clickSparks = [];
    this.reactionTexts = [];
    this.cancelPhaseTimer();
    // The blackout's own timers go too, so nothing is left to end it.
    this.cancelBlackoutTimers();
    this.isBlackout = false;
    this.gameStartTime = null;
    this.dialVisible = false;
    this.setDialOpacity(0);
    this.cancelFrame();
    this.setIndicatorVisible(false);
    this.unsubscribe();
    this.releaseGlowImages();
  }

  endGame() {
    this.isActive = false;
    this.gameEnded = true;
    this.cancelPhaseTimer();
    this.cancelBlackoutTimers();
    this.cancelFrame();
    this.setDialOpacity(0);
    this.setIndicatorVisible(false);
    if (this.ctx) this.drawClosingMessage(this.ctx);
  }

  cancelFrame() {
    if (this.animationFrameId !== null) cancelAnimationFrame(this.animationFrameId);
    this.animationFrameId = null;
  }

  cancelPhaseTimer() {
    if (this.phaseTimer !== null) clearTimeout(this.phaseTimer);
    this.phaseTimer = null;
  }

  cancelBlackoutTimers() {
    if (this.blackoutEndTimer !== null) clearTimeout(this.blackoutEndTimer);
    if (this.indicatorTimer !== null) clearTimeout(this.indicatorTimer);
    this.blackoutEndTimer = null;
    this.indicatorTimer = null;
  }

  setDialOpacity(value) {
    const wrapper = document.getElementById('speed-dial-wrapper');
    if (wrapper) wrapper.style.opacity = String(value);
  }

  setIndicatorVisible(visible) {
    const indicator = document.getElementById('release-tension-indicator');
    if (indicator) indicator.style.visibility = visible ? 'visible' : 'hidden';
  }

  // ---- phases ----

  startPhaseTimer() {
    this.cancelPhaseTimer();
    if (this.personalMode) return;
    let interval = MAGLEV_RULES.firstPhase;
    if (this.dialVisible) interval = MAGLEV_RULES.dialPhase;
    else if (this.roundCount >= MAGLEV_RULES.laterPhaseFromRound) interval = MAGLEV_RULES.laterPhase;
    this.phaseTimer = setTimeout(() => this.triggerPhase(), interval);
  }

  triggerPhase() {
    this.phaseTimer = null;
    this.isBlackout = true;
    this.targets = [];
    this.setIndicatorVisible(true);
    this.blackoutEndTimer = setTimeout(() => {
      this.blackoutEndTimer = null;
      this.isBlackout = false;
      this.isStartupSequence = true;
      this.startupClickCount = 0;
      this.roundCount += 1;
      this.targets.push(this.createTarget(true));
    }, MAGLEV_RULES.blackout);
    this.indicatorTimer = setTimeout(() => {
      this.indicatorTimer = null;
      this.setIndicatorVisible(false);
    }, MAGLEV_RULES.tensionIndicator);
  }

  // ---- frame loop ----

  render(time) {
    if (!this.isActive) return;
    const elapsed = time - this.gameStartTime;
    if (!this.personalMode && elapsed >= MAGLEV_RULES.gameLength && !this.gameEnded) {
      this.endGame();
      return;
    }
    this.updateTargets(time);
    if (this.ctx) this.drawFrame(this.ctx, time);
    if (this.needleElement && !this.isStartupSequence) this.updateDial(time, elapsed);
    this.animationFrameId = requestAnimationFrame(this.onFrame);
  }

  // Black targets turn blue in the first frame at or after their turnBlueTime.
  updateTargets(time) {
    if (this.isBlackout) return;
    for (const t of this.targets) {
      if (t.isBlack && t.turnBlueTime <= time) t.isBlack = false;
    }
  }

  // ---- speed dial ----

  updateDial(time, elapsed) {
    if (elapsed > MAGLEV_RULES.dialShownAfter && !this.dialVisible) {
      this.setDialOpacity(1);
      this.dialVisible = true;
    }
    this.clickTimestamps = this.clickTimestamps.filter((t) => time - t <= MAGLEV_RULES.clickWindow);
    const angle = this.needleAngle(this.clickTimestamps.length);
    this.needleElement.style.transform = 'rotate(' + (angle - 90) + 'deg)';
    if (this.dialVisible) {
      const tint = document.getElementById('dial-bg');
      if (tint) tint.style.fill = this.dialTint(angle);
    }
  }

  needleAngle(count) {
    return Math.min(MAGLEV_RULES.needleRange, Math.max(0, count * MAGLEV_RULES.degreesPerPress));
  }

  dialTint(angle) {
    if (angle >= MAGLEV_RULES.tooFastFrom) return 'rgba(255, 77, 77, 0.4)';
    if (angle <= MAGLEV_RULES.tooSlowUpTo) return 'rgba(76, 175, 80, 0.4)';
    return 'transparent';
  }

  // ---- targets and presses ----

  // A theme variable of the document root, "#rrggbb" as the style sheet
  // writes it.
  static themeColour(name) {
    return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  }

  static random() {
    return Math.random();
  }

  getRandomPosition(avoidX, avoidY) {
    const rand = MaglevGame.random;
    const dpr = window.devicePixelRatio || 1;
    const size = this.targetSize;
    const half = size * MAGLEV_RULES.overlapShare;
    const hasAvoid = avoidX !== undefined && avoidX !== null && avoidY !== undefined && avoidY !== null;
    const zoned = this.isStartupSequence && this.roundCount <= MAGLEV_RULES.zonedRounds;
    let bestX = 0;
    let bestY = 0;
    let bestScore = Infinity;
    for (let attempt = 0; attempt < MAGLEV_RULES.placementAttempts; attempt++) {
      const x = rand() * (this.width - size);
      let y;
      if (zoned) {
        const zone = MAGLEV_RULES.zoneShare * this.height;
        if (this.startupClickCount % 2 === 0) {
          y = rand() * zone;
        } else {
          y = this.height - zone - size + rand() * zone;
        }
        y = Math.min(Math.max(y, 0), this.height - size);
      } else {
        y = rand() * (this.height - size);
      }
      let score = 0;
      if (!this.isStartupSequence && hasAvoid && Math.hypot(x - avoidX, y - avoidY) < MAGLEV_RULES.avoidDistance * dpr) {
        score += MAGLEV_RULES.avoidPenalty;
      }
      for (const t of this.targets) {
        if (Math.abs(x - t.x) < half && Math.abs(y - t.y) < half) score += MAGLEV_RULES.overlapPenalty;
      }
      if (score === 0) return { x, y };
      if (score < bestScore) {
        bestScore = score;
        bestX = x;
        bestY = y;
      }
    }
    return { x: bestX, y: bestY };
  }

  createTarget(isInitial = false, avoidX = null, avoidY = null) {
    const pos = this.getRandomPosition(avoidX, avoidY);
    const spawnTime = this.now();
    const c = this.startupClickCount;
    let label = null;
    let delay = 0;
    if (this.isStartupSequence) {
      if (this.roundCount === 1) {
        if (c === 0) label = MaglevGame.ROUND_ONE_LABEL;
        delay = c < MAGLEV_RULES.longDelayTargets ? MAGLEV_RULES.longBlueDelay : MAGLEV_RULES.blueDelay;
      } else if (this.roundCount === 2) {
        if (c === 0) label = 'Same as before.';
        delay = MAGLEV_RULES.blueDelay;
      } else {
        delay = MAGLEV_RULES.blueDelay;
      }
    }
    const isBlack = this.isStartupSequence && c < MAGLEV_RULES.blackTargets;
    return new Target(pos.x, pos.y, spawnTime, MAGLEV_RULES.cornerShare * this.targetSize, !isInitial, isBlack,
      isBlack ? spawnTime + delay : 0, label);
  }

  addSpark(x, y, isHit) {
    this.clickSparks.push(new ClickSpark(x, y, isHit));
  }

  reactionVerdict(reactionTime) {
    if (reactionTime < MAGLEV_RULES.fastReactionBelow) return 'Fast Reaction';
    if (reactionTime <= MAGLEV_RULES.slowReactionUpTo) return 'Slow Reaction';
    return 'Very Slow Reaction';
  }

  // A latent target is out of reach, unseen and unhittable, for its blank
  // period after it spawns.
  isInReach(t, time) {
    return !t.isLatent || time - t.spawnTime >= this.blankPeriod;
  }

  // The targets that a press at `time` would count as hits, newest last: none
  // in a blackout or outside a running game, and neither latent nor black
  // ones. Readers outside the game (the frame probe, the video recorder) ask
  // this rather than re-deriving the rules, passing a later `time` for the
  // delay before their press arrives.
  pressableTargets(time) {
    if (!this.isActive || this.gameEnded || this.isBlackout) return [];
    return this.targets.filter((t) => this.isInReach(t, time) && !(t.isBlack && t.turnBlueTime > time));
  }

  // The newest target whose padded box holds (x, y) and that can be hit now.
  findHitTarget(x, y, now) {
    if (this.isBlackout) return -1;
    const pad = this.hitboxPadding;
    const size = this.targetSize;
    for (let i = this.targets.length - 1; i >= 0; i--) {
      const t = this.targets[i];
      if (!this.isInReach(t, now)) continue;
      if (x >= t.x - pad && x <= t.x + size + pad && y >= t.y - pad && y <= t.y + size + pad) return i;
    }
    return -1;
  }

  handleClick(e) {
    if (e.button !== 0) return;
    if (!this.isActive || this.gameEnded) return;
    const box = this.canvas.getBoundingClientRect();
    const x = e.clientX - box.left;
    const y = e.clientY - box.top;
    this.pressAt(x, y, this.now());
  }

  pressAt(x, y, now) {
    if (this.needleElement && !this.isStartupSequence) this.clickTimestamps.push(now);
    const index = this.findHitTarget(x, y, now);
    if (index < 0) {
      this.addSpark(x, y, false);
      return;
    }
    const hit = this.targets[index];
    if (hit.isBlack) {
      this.addSpark(x, y, false);
      return;
    }
    if (this.isStartupSequence && hit.turnBlueTime > 0) {
      const cx = hit.x + this.targetSize / 2;
      const cy = hit.y + this.targetSize / 2;
      this.reactionTexts.push(new ReactionText(this.reactionVerdict(now - hit.turnBlueTime), '#000000',
        cx + (this.width / 2 - cx) * MAGLEV_RULES.verdictPull, cy + (this.height / 2 - cy) * MAGLEV_RULES.verdictPull));
    }
    const oldX = hit.x;
    const oldY = hit.y;
    this.targets.splice(index, 1);
    if (this.isStartupSequence) {
      this.startupClickCount += 1;
      if (this.startupClickCount < MAGLEV_RULES.startupHits) {
        this.targets.push(this.createTarget(true));
      } else {
        this.isStartupSequence = false;
        for (let i = 0; i < this.activeTargetCount; i++) this.targets.push(this.createTarget(true));
        this.startPhaseTimer();
      }
    } else {
      this.targets.push(this.createTarget(false, oldX, oldY));
    }
    this.addSpark(x, y, true);
  }

  // ---- drawing ----

  font(size) {
    return 'bold ' + size + "px -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif";
  }

  snap(v) {
    return Math.round(v * this.dpr) / this.dpr;
  }

  // Where and how a target shows at `time`, or null while it is latent.
  targetAppearance(t, time) {
    const age = time - t.spawnTime;
    if (!this.isInReach(t, time)) return null;
    const growAge = Math.max(0, t.isLatent ? age - this.blankPeriod : age);
    let scale = 1;
    let alpha = 1;
    if (growAge < this.bloomDuration) {
      scale = 0.8 + (0.2 * growAge) / this.bloomDuration;
      alpha = growAge / this.bloomDuration;
    }
    const side = this.snap(this.targetSize * scale);
    const shift = (side - this.targetSize) / 2;
    return {
      left: this.snap(t.x - shift),
      top: this.snap(t.y - shift),
      side,
      radius: this.snap(t.radius),
      alpha,
      color: t.isBlack ? '#000000' : this.targetBlue,
    };
  }

  drawFrame(ctx, time) {
    ctx.fillStyle = MaglevGame.BACKGROUND;
    ctx.fillRect(0, 0, this.width, this.height);
    if (!this.isBlackout) this.drawTargets(ctx, time);
    this.drawStartupLabel(ctx);
    this.drawSparks(ctx);
    this.drawReactionTexts(ctx);
  }

  drawTargets(ctx, time) {
    for (const t of this.targets) {
      const a = this.targetAppearance(t, time);
      if (!a) continue;
      ctx.globalAlpha = a.alpha;
      if (this.glowCacheEnabled) {
        this.drawGlowingSquare(ctx, a);
      } else {
        ctx.shadowColor = 'rgba(0, 0, 0, 0.30)';
        ctx.shadowBlur = Math.round(12 * this.dpr);
        ctx.shadowOffsetX = 0;
        ctx.shadowOffsetY = 0;
        ctx.fillStyle = a.color;
        this.drawRoundedRect(a.left, a.top, a.side, a.side, a.radius, ctx);
        ctx.fill();
        ctx.shadowColor = 'rgba(0, 0, 0, 0)';
        ctx.shadowBlur = 0;
      }
      ctx.globalAlpha = 1;
    }
  }

  // A square with its glow. The glow is copied from a pre-rendered image of
  // the same device pixels, the shadow blur being the costly part of a
  // frame; the square is then filled over it, as a direct drawing paints a
  // shape over its own shadow. The image holds the glow alone, its square
  // cast outside it: with the square drawn into it, the image hid the glow
  // beneath the square, which shows through a growing, half-transparent
  // square drawn directly: in a frame of 40 targets, some growing, the two
  // differed by 11/255 at a ratio of 1 and by 48/255 at 1.25, now by 2/255.
  drawGlowingSquare(ctx, a) {
    const dpr = this.dpr;
    const sidePx = Math.round(a.side * dpr);
    const radiusPx = Math.round(a.radius * dpr);
    const blur = Math.round(12 * dpr);
    // The blur's reach: three standard deviations of blur / 2.
    const margin = Math.ceil(blur * 1.5) + 1;
    const key = sidePx + '|' + radiusPx + '|' + blur;
    let image = this.glowCache.get(key);
    if (!image) {
      const extent = sidePx + 2 * margin;
      // An image bitmap is drawn without the per-draw snapshot a canvas
      // source costs; a plain canvas serves where there is no OffscreenCanvas.
      const offscreen = typeof OffscreenCanvas === 'function';
      const surface = offscreen ? new OffscreenCanvas(extent, extent) : document.createElement('canvas');
      surface.width = extent;
      surface.height = extent;
      const g = surface.getContext('2d');
      // The shadow of a square lying one extent to the left of the image:
      // shadow offsets are whole device pixels, untouched by the transform.
      g.shadowColor = 'rgba(0, 0, 0, 0.30)';
      g.shadowBlur = blur;
      g.shadowOffsetX = extent;
      g.shadowOffsetY = 0;
      g.fillStyle = '#000000';
      this.drawRoundedRect(margin - extent, margin, sidePx, sidePx, radiusPx, g);
      g.fill();
      image = offscreen ? surface.transferToImageBitmap() : surface;
      if (this.glowCache.size >= 64) this.releaseGlowImages();
      this.glowCache.set(key, image);
    }
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(image, a.left - margin / dpr, a.top - margin / dpr, image.width / dpr, image.height / dpr);
    ctx.imageSmoothingEnabled = true;
    ctx.fillStyle = a.color;
    this.drawRoundedRect(a.left, a.top, a.side, a.side, a.radius, ctx);
    ctx.fill();
  }

  // The glow images keep pixel buffers outside the script's heap, which the
  // collector frees only when it next runs: a game that is left behind, one
  // every screen change, lets go of them at once.
  releaseGlowImages() {
    for (const image of this.glowCache.values()) {
      if (typeof image.close === 'function') {
        image.close();
      } else {
        image.width = 0;
        image.height = 0;
      }
    }
    this.glowCache.clear();
  }

  drawStartupLabel(ctx) {
    if (!this.isStartupSequence || this.targets.length === 0) return;
    const label = this.targets[this.targets.length - 1].label;
    if (!label) return;
    ctx.save();
    ctx.fillStyle = '#000000';
    ctx.font = this.font(Math.floor(0.0225 * this.height));
    ctx.textBaseline = 'middle';
    this.wrapTextCentered(ctx, label, this.width / 2, this.height / 2, 0.8 * this.width, 0.03 * this.height);
    ctx.restore();
  }

  // Ages every spark by one frame and draws the living ones; the dead are
  // removed in the same backward walk.
  drawSparks(ctx) {
    const h = this.height;
    for (let i = this.clickSparks.length - 1; i >= 0; i--) {
      const s = this.clickSparks[i];
      s.life -= s.isHit ? 0.03 : 0.05;
      if (s.life <= 0) {
        this.clickSparks.splice(i, 1);
        continue;
      }
      ctx.globalAlpha = s.life;
      if (s.isHit) {
        const progress = 1 - s.life;
        ctx.beginPath();
        ctx.arc(s.x, s.y, 0.01 * h + progress * 0.03 * h, 0, Math.PI * 2);
        ctx.strokeStyle = this.targetBlue;
        ctx.lineWidth = 2 * s.life;
        ctx.stroke();
        ctx.beginPath();
        ctx.arc(s.x, s.y, progress * 0.015 * h, 0, Math.PI * 2);
        ctx.fillStyle = this.sparkDisc + s.life * 0.5 + ')';
        ctx.fill();
      }
      ctx.fillStyle = '#ff0000';
      ctx.fillRect(s.x - 2, s.y - 2, 4, 4);
      ctx.globalAlpha = 1;
      ctx.fillStyle = '#000000';
      ctx.strokeStyle = '#000000';
    }
  }

  drawReactionTexts(ctx) {
    if (this.reactionTexts.length === 0) return;
    const font = this.font(Math.floor(0.02 * this.height));
    for (let i = this.reactionTexts.length - 1; i >= 0; i--) {
      const r = this.reactionTexts[i];
      r.life -= 0.015;
      r.y -= 0.001 * this.height;
      if (r.life <= 0) {
        this.reactionTexts.splice(i, 1);
        continue;
      }
      ctx.save();
      ctx.globalAlpha = Math.max(0, r.life);
      ctx.fillStyle = r.color;
      ctx.font = font;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'alphabetic';
      ctx.shadowColor = 'rgba(0,0,0,0.5)';
      ctx.shadowBlur = Math.round(4 * this.dpr);
      ctx.shadowOffsetX = 0;
      ctx.shadowOffsetY = 0;
      ctx.fillText(r.text, r.x, r.y);
      ctx.restore();
    }
  }

  drawRoundedRect(x, y, w, h, r, ctx = this.ctx) {
    ctx.beginPath();
    ctx.moveTo(x + r, y);
    ctx.arcTo(x + w, y, x + w, y + h, r);
    ctx.arcTo(x + w, y + h, x, y + h, r);
    ctx.arcTo(x, y + h, x, y, r);
    ctx.arcTo(x, y, x + w, y, r);
    ctx.closePath();
  }

  // Greedy word wrap; each line centred on x, the block centred on y. The
  // start-up label is drawn on every frame: its lines and their widths are
  // measured once per context, font and width, not on every frame, which
  // would measure every growing line again and leave thousands of text
  // metrics behind each second.
  wrapTextCentered(context, text, x, y, maxWidth, lineHeight) {
    context.save();
    context.textAlign = 'center';
    const lines = this.wrappedLines(context, text, maxWidth);
    const firstY = y - ((lines.length - 1) * lineHeight) / 2;
    lines.forEach((row, k) => {
      const ly = firstY + k * lineHeight;
      if (!row.pieces) {
        context.fillText(row.text, x, ly);
        return;
      }
      // The phrase in red, the rest of the row in black, joined as one row.
      let start = x - row.width / 2;
      for (const [piece, color, w] of row.pieces) {
        context.fillStyle = color;
        context.fillText(piece, start + w / 2, ly);
        start += w;
      }
    });
    context.restore();
  }

  // The rows of `text` wrapped to `maxWidth` in the context's font: { text,
  // width, pieces }, pieces being [text, colour, width] where the row holds
  // the red phrase, else null.
  wrappedLines(context, text, maxWidth) {
    let layouts = this.textLayouts.get(context);
    if (!layouts) {
      layouts = new Map();
      this.textLayouts.set(context, layouts);
    }
    const key = context.font + '|' + maxWidth + '|' + text;
    let rows = layouts.get(key);
    if (rows) return rows;
    const lines = [];
    let line = '';
    for (const word of text.split(' ')) {
      const candidate = line + word + ' ';
      if (context.measureText(candidate).width > maxWidth && line !== '') {
        lines.push(line.trim());
        line = word + ' ';
      } else {
        line = candidate;
      }
    }
    lines.push(line.trim());
    const phrase = 'click the moment';
    rows = lines.map((row) => {
      const at = row.indexOf(phrase);
      if (at < 0) return { text: row, width: 0, pieces: null };
      const pieces = [
        [row.slice(0, at), '#000000'],
        [phrase, '#ff0000'],
        [row.slice(at + phrase.length), '#000000'],
      ].filter(([piece]) => piece !== '').map(([piece, color]) => [piece, color, context.measureText(piece).width]);
      return { text: row, width: context.measureText(row).width, pieces };
    });
    // A window resized again and again changes the font each time; a few
    // layouts are enough for the label and the closing message.
    if (layouts.size >= 8) layouts.clear();
    layouts.set(key, rows);
    return rows;
  }

  drawClosingMessage(ctx) {
    ctx.save();
    ctx.fillStyle = MaglevGame.BACKGROUND;
    ctx.fillRect(0, 0, this.width, this.height);
    ctx.fillStyle = '#000000';
    ctx.font = this.font(Math.floor(0.02625 * this.height));
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    this.wrapTextCentered(ctx, MaglevGame.CLOSING_MESSAGE, this.width / 2, this.height / 2,
      0.85 * this.width, 0.0375 * this.height);
    ctx.restore();
  }
}

// The canvas's own colour, under the targets and the closing message; the
// window tests find the game area in screenshots by it.
MaglevGame.BACKGROUND = '#eae4d3';

MaglevGame.ROUND_ONE_LABEL = 'Begin auto-exist and never stop it until the game ends. Use a low force high area grip. '
  + 'Apply Auto-Exist to the black square and click the moment it turns blue. As new squares appear, simply '
  + 'change your target to the new square without breaking your auto-exist intent and click on them '
  + 'immediately. If you dont remember auto-exist, press 1 to practice it.';

MaglevGame.CLOSING_MESSAGE = 'Did you feel the game was effortless while playing in the correct speed of '
  + 'speedometer. If Yes, then you are in flow-state and you can prroceed to next page. If you were still '
  + 'putting effort in the game and your shoulder or hand had tension while playing, then you are not in '
  + 'flow-state, repeat and start from previous page (press 1) after a 15 minutes break to try for '
  + 'flow-state again.';
