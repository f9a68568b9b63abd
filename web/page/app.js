// The live view: the run's figures and the arrays from the JSON interface, the chosen
// spectrum plotted with uPlot (a two-parameter array as a colour map), refreshed once a second
// with only the channels that changed.
"use strict";
(() => {
  const kRefreshMs = 1000;
  const kStroke = [31, 95, 191];
  const kLogFoot = 0.5;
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

  let shown = null;  // the chosen array: name, type, length, counter, calibration, channels
  let logScale = false;
  let plot = null;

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
      tr.dataset.name = a.name;
      if (shown && a.name === shown.name) tr.className = "chosen";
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

  function wantedName(list) {
    const fromHash = decodeURIComponent(location.hash.slice(1));
    if (fromHash && list.some((a) => a.name === fromHash)) return fromHash;
    if (shown && list.some((a) => a.name === shown.name)) return shown.name;
    const withCounts = list.find((a) => a.total > 0);
    return withCounts ? withCounts.name : list.length ? list[0].name : null;
  }

  // ---- the chosen array ----

  const arrayPath = (name) => "/api/arrays/" + encodeURIComponent(name);

  async function load(name) {
    const a = await api(arrayPath(name));
    shown = { name: a.name, type: a.type, length: a.length, counter: a.counter,
              calibration: a.calibration || null, channels: a.channels };
    $("array-name").textContent = a.name;
    rebuild();
  }

  // Applies the channels changed since the last answer; true when any did.
  async function update() {
    const c = await api(arrayPath(shown.name) + "/changes?since=" + shown.counter);
    if (c.length !== shown.length) {
      await load(shown.name);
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

  function plotWidth() { return Math.max(300, $("plot").clientWidth || $("view").clientWidth - 30); }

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
          if (key === "x") document.body.dataset.zoom = Math.round(u.scales.x.min) + "-" + Math.round(u.scales.x.max);
        }],
        draw: [(u) => countDrawn(u.ctx.canvas, u.ctx)],
      },
    };
    return new uPlot(opts, plotData(), $("plot"));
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
    for (const tr of $("arrays").tBodies[0].rows) tr.className = tr.dataset.name === shown.name ? "chosen" : "";
  }

  // New counts: the plot keeps its zoom.
  function redraw() {
    if (!plot) return drawMap();
    const { min, max } = plot.scales.x;
    const zoomed = min > 0 || max < shown.length - 1;
    plot.setData(plotData());
    if (zoomed) plot.setScale("x", { min, max });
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
      const name = wantedName(spectra);
      if (name && (!shown || shown.name !== name)) await load(name);
      else if (shown && name && (await update())) redraw();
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
