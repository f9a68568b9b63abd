// The live view: the run's figures and the arrays from the JSON interface, the chosen
// spectrum plotted with uPlot (a two-parameter array as a colour map), refreshed once a second
// with only the channels that changed.
"use strict";
(() => {
  const kRefreshMs = 1000;
  const kStroke = [31, 95, 191];
  const kLogFoot = 0.5;
  const kCurve = [214, 96, 0];  // the fitted peaks' curves
  const kPeaksEveryMs = 5000;   // while counts come in, the peaks are asked again this often
  const $ = (id) => document.getElementById(id);

  // A token the page was opened with (?token=...) goes with every question.
  const token = new URLSearchParams(location.search).get("token") || "";
  async function api(path) {
    const headers = token ? { Authorization: "Bearer " + token } : {};
    const r = await fetch(path, { headers, cache: "no-store" });
    const body = await r.json().catch(() => ({}));
    if (!r.ok) throw new Error(body.error || r.status + " " + r.statusText);
    return body;
  }

  let shown = null;  // the chosen array: id, name, type, length, counter, calibration, channels
  let logScale = false;
  let plot = null;
  let peaks = null;  // the last peaks answer for the shown array, or null
  let peaksAsked = 0;

  // ---- run state and the array list ----

  function seconds(s) {
    if (s < 3600) return s.toFixed(1) + " s";
    const t = Math.floor(s);
    const two = (n) => String(n).padStart(2, "0");
    return Math.floor(t / 3600) + ":" + two(Math.floor(t / 60) % 60) + ":" + two(t % 60);
  }

  function showStatus(s) {
    $("run").dataset.state = s.running ? "on" : "off";
    $("run-state").textContent = s.running ? "ON" : "OFF";
    $("run-handler").textContent = s.handler
      ? "handler " + s.handler + (s.description ? ": " + s.description : "") : "no handler installed";
    $("live-time").textContent = seconds(s.live_time);
    $("events").textContent = String(s.events_read);
    $("event-rate").textContent = s.event_rate.toFixed(1) + "/s";
    $("events-lost").textContent = String(s.events_lost);
    $("disk-tag").textContent = s.disk + " / " + s.tag;
  }

  // Arrays of counts: not stored definitions (8), not event buffers (10 and above).
  const isSpectrum = (a) => a.type !== 8 && a.type < 10;

  function showArrays(list) {
    const body = $("arrays").tBodies[0];
    const rows = list.filter(isSpectrum).map((a) => {
      const tr = document.createElement("tr");
      tr.dataset.id = String(a.id);
      if (shown && a.id === shown.id) tr.className = "chosen";
      for (const text of [a.name + (a.type === 1 ? " (64\u00d764)" : ""), a.length, a.total]) {
        const td = document.createElement("td");
        td.textContent = String(text);
        tr.appendChild(td);
      }
      tr.addEventListener("click", () => { location.hash = encodeURIComponent(a.name); });
      return tr;
    });
    body.replaceChildren(...rows);
    return list.filter(isSpectrum);
  }

  // The array the address names (#NAME), else the one shown, else the first with counts:
  // { array } or, when the address names no array, { unknown: the name }.
  function wanted(list) {
    let fromHash = location.hash.slice(1);
    try { fromHash = decodeURIComponent(fromHash); } catch (e) { /* shown as it is */ }
    if (fromHash) {
      const named = list.find((a) => a.name === fromHash);
      return named ? { array: named } : { unknown: fromHash };
    }
    const same = shown && list.find((a) => a.id === shown.id && a.name === shown.name);
    if (same) return { array: same };
    return { array: list.find((a) => a.total > 0) || list[0] || null };
  }

  // ---- the chosen array ----

  // Asked for by its id: a name that is not UTF-8 reaches the page with U+FFFD in it, and
  // could not be asked for by that.
  const arrayPath = (a) => "/api/arrays/id/" + a.id;

  async function load(entry) {
    const a = await api(arrayPath(entry));
    shown = { id: a.id, name: a.name, type: a.type, length: a.length, counter: a.counter,
              calibration: a.calibration || null, channels: a.channels };
    $("array-name").textContent = a.name;
    delete document.body.dataset.unknown;
    rebuild();
  }

  // The address names no array: said so, and nothing else is shown.
  function showUnknown(name) {
    if (plot) { plot.destroy(); plot = null; }
    shown = null;
    readout("");
    $("array-name").textContent = "no array named \u201c" + name + "\u201d";
    $("plot").hidden = true;
    $("map").hidden = true;
    $("full-range").hidden = true;
    document.body.dataset.unknown = name;
    document.body.dataset.drawnPixels = "0";
    for (const tr of $("arrays").tBodies[0].rows) tr.className = "";
  }

  // Applies the channels changed since the last answer; true when any did.
  async function update() {
    const c = await api(arrayPath(shown) + "/changes?since=" + shown.counter);
    if (c.length !== shown.length || c.name !== shown.name) {
      await load(shown);
      return true;
    }
    for (const [channel, counts] of c.changes) shown.channels[channel] = counts;
    shown.counter = c.counter;
    return c.changes.length > 0;
  }

  function readout(text) { $("readout").textContent = text; }

  function channelText(channel) {
    const counts = shown.channels[channel];
    let text = "channel " + channel + ": " + counts + " counts";
    const cal = shown.calibration;
    if (cal) text += " \u2014 calibrated " + (channel * cal.slope + cal.intercept).toPrecision(6);
    return text;
  }

  // Pixels of the spectrum's own colour on the canvas: what the page's test reads.
  function countDrawn(canvas, ctx) {
    const { data } = ctx.getImageData(0, 0, canvas.width, canvas.height);
    let n = 0;
    for (let i = 0; i < data.length; i += 4)
      if (data[i + 3] > 200 && Math.abs(data[i] - kStroke[0]) < 40 && Math.abs(data[i + 1] - kStroke[1]) < 40 &&
          Math.abs(data[i + 2] - kStroke[2]) < 40) n++;
    document.body.dataset.drawnPixels = String(n);
  }

  function plotData() {
    const x = Array.from({ length: shown.length }, (_, i) => i);
    // No log of 0: an empty channel is drawn at the foot of the log axis.
    const y = logScale ? shown.channels.map((v) => (v > 0 ? v : kLogFoot)) : shown.channels.slice();
    return [x, y];
  }

  // The view's width, less the peaks' table when it is shown beside the plot.
  function plotWidth() {
    const aside = $("peaks");
    return Math.max(300, $("view").clientWidth - 30 - (aside.hidden ? 0 : aside.offsetWidth + 12));
  }

  function makePlot() {
    const rgb = "rgb(" + kStroke.join(",") + ")";
    const opts = {
      width: plotWidth(),
      height: 440,
      scales: {
        x: { time: false },
        // On the log scale the axis begins below 1, so that a channel of one count shows.
        y: logScale ? { distr: 3, log: 10, range: (u, min, max) => [kLogFoot, Math.max(10, max * 2)] }
                    : { range: (u, min, max) => [0, Math.max(1, max * 1.05)] },
      },
      series: [
        { label: "channel" },
        { label: "counts", stroke: rgb, width: 1, fill: "rgba(" + kStroke.join(",") + ",0.12)",
          paths: uPlot.paths.stepped({ align: 1 }), points: { show: false } },
      ],
      axes: [{ label: "channel" }, { label: "counts", size: 60 }],
      cursor: { drag: { x: true, y: false }, points: { show: false } },
      legend: { show: false },
      hooks: {
        setCursor: [(u) => readout(u.cursor.idx == null ? "" : channelText(u.cursor.idx))],
        setScale: [(u, key) => {
          if (key !== "x") return;
          document.body.dataset.zoom = Math.round(u.scales.x.min) + "-" + Math.round(u.scales.x.max);
          peaksForZoom();
        }],
        draw: [(u) => { countDrawn(u.ctx.canvas, u.ctx); drawCurves(u); }],
      },
    };
    return new uPlot(opts, plotData(), $("plot"));
  }

  // ---- the peaks: the table beside the plot and the fitted curves over it ----

  // A region's curve at channel x: its straight background and its Gaussians.
  function curveAt(r, x) {
    let v = r.background[0] + r.background[1] * (x - r.origin);
    for (let k = 0; k < r.centroids.length; k++) {
      const t = (x - r.centroids[k]) / r.sigmas[k];
      v += r.heights[k] * Math.exp(-0.5 * t * t);
    }
    return v;
  }

  function drawCurves(u) {
    let lit = 0;
    if (peaks && peaks.name === shown.name) {
      const ctx = u.ctx;
      ctx.save();
      ctx.beginPath();
      ctx.rect(u.bbox.left, u.bbox.top, u.bbox.width, u.bbox.height);
      ctx.clip();
      ctx.strokeStyle = "rgb(" + kCurve.join(",") + ")";
      ctx.lineWidth = 2 * devicePixelRatio;
      for (const r of peaks.regions) {
        ctx.beginPath();
        const from = Math.max(r.from, u.scales.x.min), to = Math.min(r.to, u.scales.x.max);
        const step = Math.max(0.25, (to - from) / 2000);
        for (let x = from, first = true; x <= to; x += step, first = false) {
          const v = Math.max(curveAt(r, x), logScale ? kLogFoot : 0);
          const px = u.valToPos(x, "x", true), py = u.valToPos(v, "y", true);
          if (first) ctx.moveTo(px, py);
          else ctx.lineTo(px, py);
        }
        ctx.stroke();
      }
      ctx.restore();
      // Where the first peak's curve peaks, in the canvas's pixels: what the page's test reads.
      const first = peaks.peaks.find((p) => p.centroid >= u.scales.x.min && p.centroid <= u.scales.x.max);
      if (first) {
        const r = peaks.regions[first.region];
        document.body.dataset.curveTop = Math.round(u.valToPos(first.centroid, "x", true)) + "," +
          Math.round(u.valToPos(curveAt(r, first.centroid), "y", true));
      }
      const { data } = ctx.getImageData(0, 0, ctx.canvas.width, ctx.canvas.height);
      for (let i = 0; i < data.length; i += 4)
        if (data[i + 3] > 200 && Math.abs(data[i] - kCurve[0]) < 30 && Math.abs(data[i + 1] - kCurve[1]) < 30 &&
            Math.abs(data[i + 2] - kCurve[2]) < 30) lit++;
    }
    document.body.dataset.curvePixels = String(lit);
  }

  const fixed = (x, digits) => (Number.isFinite(x) ? x.toFixed(digits) : "\u2013");

  function showPeaks() {
    const on = $("show-peaks").checked && peaks && shown && peaks.name === shown.name;
    $("peaks").hidden = !on;
    const body = $("peaks-table").tBodies[0];
    if (!on) {
      body.replaceChildren();
      delete document.body.dataset.peaks;
      fitPlot();
      return;
    }
    const energies = peaks.peaks.some((p) => p.energy !== undefined);
    const head = $("peaks-table").tHead.rows[0];
    head.replaceChildren(...["#", "Centroid", "FWHM", "Area", ...(energies ? ["Energy"] : [])].map((t) => {
      const th = document.createElement("th");
      th.textContent = t;
      return th;
    }));
    body.replaceChildren(...peaks.peaks.map((p) => {
      const tr = document.createElement("tr");
      tr.dataset.centroid = String(p.centroid);
      const cells = [String(p.number), fixed(p.centroid, 2) + " \u00b1 " + fixed(p.dcentroid, 2),
                     fixed(p.fwhm, 2) + " \u00b1 " + fixed(p.dfwhm, 2), fixed(p.area, 0) + " \u00b1 " + fixed(p.darea, 0)];
      if (energies) cells.push(p.energy === undefined ? "\u2013" : fixed(p.energy, 3) + " \u00b1 " + fixed(p.denergy, 3));
      for (const text of cells) {
        const td = document.createElement("td");
        td.textContent = text;
        tr.appendChild(td);
      }
      return tr;
    }));
    const n = peaks.peaks.length, missed = peaks.not_fitted.length;
    $("peaks-note").textContent = (n === 1 ? "1 peak" : n + " peaks") + " in channels " + peaks.start + "\u2013" + peaks.stop +
      (missed ? ", " + missed + " not fitted" : "") + " (sigma " + fixed(peaks.sigma, 2) + ")";
    document.body.dataset.peaks = String(n);
    fitPlot();
  }

  // The plot gives the table room beside it, or takes it back.
  function fitPlot() {
    if (plot && plot.width !== plotWidth()) plot.setSize({ width: plotWidth(), height: 440 });
  }

  // A new zoom asks for the peaks of its channels, once the zooming has settled.
  let zoomTimer = null;
  function peaksForZoom() {
    if (!$("show-peaks").checked || !peaks || !plot) return;
    clearTimeout(zoomTimer);
    zoomTimer = setTimeout(() => {
      const start = Math.max(0, Math.ceil(plot.scales.x.min)), stop = Math.min(shown.length - 1, Math.floor(plot.scales.x.max));
      if (start !== peaks.start || stop !== peaks.stop) askPeaks();
    }, 300);
  }

  // Asks for the peaks of the channels shown (the zoom's range).
  async function askPeaks() {
    if (!$("show-peaks").checked || !shown || !plot) {
      peaks = null;
      showPeaks();
      if (plot) plot.redraw(false, true);
      return;
    }
    peaksAsked = Date.now();
    const asked = shown;
    const start = Math.max(0, Math.ceil(plot.scales.x.min)), stop = Math.min(shown.length - 1, Math.floor(plot.scales.x.max));
    try {
      const answer = await api(arrayPath(asked) + "/peaks?start=" + start + "&stop=" + Math.max(start, stop));
      if (shown && shown.id === asked.id) peaks = answer;
    } catch (e) {
      peaks = null;
      $("connection").textContent = "peaks: " + e.message;
    }
    showPeaks();
    if (plot) plot.redraw(false, true);
  }

  // A new array or scale: the plot made again.
  function rebuild() {
    if (plot) { plot.destroy(); plot = null; }
    readout("");
    document.body.dataset.scale = logScale ? "log" : "linear";
    const twoParameter = shown.type === 1 && shown.length === 4096;
    $("plot").hidden = twoParameter;
    $("map").hidden = !twoParameter;
    $("full-range").hidden = twoParameter;
    if (twoParameter) drawMap();
    else plot = makePlot();
    for (const tr of $("arrays").tBodies[0].rows) tr.className = tr.dataset.id === String(shown.id) ? "chosen" : "";
    if (peaks && peaks.name !== shown.name) peaks = null;
    askPeaks();
  }

  // New counts: the plot keeps its zoom.
  function redraw() {
    if (!plot) return drawMap();
    const { min, max } = plot.scales.x;
    const zoomed = min > 0 || max < shown.length - 1;
    plot.setData(plotData());
    if (zoomed) plot.setScale("x", { min, max });
    if ($("show-peaks").checked && Date.now() - peaksAsked >= kPeaksEveryMs) askPeaks();
  }

  // ---- the colour map of a 64 x 64 array: cell (x, y) is channel 64 y + x, y upwards ----

  function colour(f) {  // 0..1 to a dark-blue, green, yellow ramp
    const stops = [[48, 18, 59], [40, 110, 220], [30, 190, 160], [170, 220, 50], [250, 235, 30]];
    const p = Math.min(1, Math.max(0, f)) * (stops.length - 1);
    const i = Math.min(stops.length - 2, Math.floor(p)), t = p - i;
    return stops[i].map((c, k) => Math.round(c + (stops[i + 1][k] - c) * t));
  }

  function drawMap() {
    const canvas = $("map-canvas"), ctx = canvas.getContext("2d");
    const ch = shown.channels;
    const max = Math.max(1, ...ch);
    const level = (v) => (logScale ? Math.log1p(v) / Math.log1p(max) : v / max);
    const img = ctx.createImageData(64, 64);
    let drawn = 0;
    for (let y = 0; y < 64; y++) {
      for (let x = 0; x < 64; x++) {
        const v = ch[64 * y + x], o = 4 * (64 * (63 - y) + x);
        const [r, g, b] = v > 0 ? colour(level(v)) : [255, 255, 255];
        img.data.set([r, g, b, 255], o);
        if (v > 0) drawn++;
      }
    }
    ctx.putImageData(img, 0, 0);
    document.body.dataset.drawnPixels = String(drawn);
    const legend = $("map-legend"), lctx = legend.getContext("2d"), limg = lctx.createImageData(256, 1);
    for (let i = 0; i < 256; i++) limg.data.set([...colour(i / 255), 255], 4 * i);
    lctx.putImageData(limg, 0, 0);
    $("map-high").textContent = String(max) + (logScale ? " (log)" : "");
  }

  $("map-canvas").addEventListener("mousemove", (e) => {
    if (!shown) return;
    const r = e.target.getBoundingClientRect();
    const x = Math.min(63, Math.floor(((e.clientX - r.left) / r.width) * 64));
    const y = 63 - Math.min(63, Math.floor(((e.clientY - r.top) / r.height) * 64));
    readout("x " + x + ", y " + y + ": " + shown.channels[64 * y + x] + " counts (channel " + (64 * y + x) + ")");
  });

  // ---- controls and the refresh ----

  for (const input of document.querySelectorAll('input[name="scale"]')) {
    input.addEventListener("change", () => {
      logScale = input.value === "log" && input.checked;
      if (shown) rebuild();
    });
  }
  $("show-peaks").addEventListener("change", () => askPeaks());
  $("full-range").addEventListener("click", () => {
    if (plot) plot.setScale("x", { min: 0, max: shown.length - 1 });
  });
  window.addEventListener("resize", () => { if (plot) plot.setSize({ width: plotWidth(), height: 440 }); });
  window.addEventListener("hashchange", () => refresh());

  let timer = null, busy = false;
  async function refresh() {
    if (busy) return;  // the refresh under way, or the next one, picks up what changed
    busy = true;
    clearTimeout(timer);
    try {
      const [status, list] = await Promise.all([api("/api/status"), api("/api/arrays")]);
      showStatus(status);
      const spectra = showArrays(list.arrays);
      const want = wanted(spectra);
      if (want.unknown !== undefined) showUnknown(want.unknown);
      else if (want.array && (!shown || shown.id !== want.array.id || shown.name !== want.array.name)) await load(want.array);
      else if (shown && want.array && (await update())) redraw();
      $("connection").textContent = "";
      document.body.dataset.refreshed = String(Number(document.body.dataset.refreshed || 0) + 1);
    } catch (e) {
      $("connection").textContent = "no answer from the system: " + e.message;
    }
    busy = false;
    timer = setTimeout(refresh, kRefreshMs);
  }
  refresh();
})();
