// The receiver's page: the transmitters table and the live feed (#/), and one
// transmitter's fields charted from the history (#/t/ADDRESS). Everything comes
// from this program's own API; nothing is fetched from anywhere else.
"use strict";

const $ = (id) => document.getElementById(id);
const state = { rows: [], sort: { key: "address", dir: 1 }, filter: "", refreshDue: false, charts: [] };

function text(v) {
  if (v === null || v === undefined) return "";
  if (typeof v === "number") return Number.isInteger(v) ? String(v) : String(Math.round(v * 1000) / 1000);
  if (typeof v === "boolean") return v ? "yes" : "no";
  return String(v);
}

function when(iso) {
  if (!iso) return "";
  const t = new Date(iso);
  if (isNaN(t)) return iso;
  const ago = Math.round((Date.now() - t.getTime()) / 1000);
  const clock = t.toLocaleString();
  if (ago < 0) return clock;
  if (ago < 90) return `${clock} (${ago} s ago)`;
  if (ago < 5400) return `${clock} (${Math.round(ago / 60)} min ago)`;
  return clock;
}

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === "class") e.className = v;
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c instanceof Node ? c : document.createTextNode(c));
  return e;
}

// A path of the API as a URL without the user name and password the page may
// have been opened with (http://user:token@host/): fetch refuses such URLs, and
// the browser sends the credentials it was given for this server by itself.
function api(path) {
  const u = new URL(path, document.baseURI);
  u.username = "";
  u.password = "";
  return u.href;
}

async function getJson(path) {
  const r = await fetch(api(path), { cache: "no-store" });
  if (!r.ok) throw new Error((await r.text()).trim() || `${r.status} ${r.statusText}`);
  return r.json();
}

// ---- the receiver's state

async function showState() {
  try {
    const s = await getJson("api/status");
    const parts = [];
    const link = s.connected === null ? "" : s.connected ? ": connected" : ": not connected";
    parts.push(`${s.source}${link}`);
    parts.push(`${s.frames} frames, ${s.bad_frames} bad, ${s.repeats} repeats, ${s.readings} readings`);
    if (s.mqtt) parts.push(s.mqtt);
    if (s.influx) parts.push(s.influx);
    if (!s.history) parts.push("no history kept");
    $("state").replaceChildren(...parts.filter(Boolean).map((p, i) => el("span", {}, (i ? " · " : "") + p)));
  } catch (e) {
    $("state").replaceChildren(el("span", { class: "bad" }, `state unavailable: ${e.message}`));
  }
}

// ---- the transmitters table

function fieldsCell(fields) {
  const td = el("td", { class: "values" });
  for (const [name, f] of Object.entries(fields || {})) {
    if (f.value === null) continue;
    td.append(el("span", { class: "v", title: name }, `${f.label}: `, el("b", {}, text(f.value)), f.unit ? ` ${f.unit}` : ""));
  }
  return td;
}

function matches(t, words) {
  if (!words.length) return true;
  const hay = [t.address, t.family, ...Object.values(t.fields || {}).map((f) => `${f.label} ${text(f.value)}`)]
    .join(" ")
    .toLowerCase();
  return words.every((w) => hay.includes(w));
}

function drawTable() {
  const words = state.filter.toLowerCase().split(/\s+/).filter(Boolean);
  const { key, dir } = state.sort;
  const rows = state.rows.filter((t) => matches(t, words));
  rows.sort((a, b) => {
    const x = a[key], y = b[key];
    if (x === y) return a.address - b.address;
    if (x === null || x === undefined) return 1;
    if (y === null || y === undefined) return -1;
    return (x < y ? -1 : 1) * dir;
  });
  const body = rows.map((t) =>
    el("tr", { class: t.silent ? "silent" : "", "data-address": t.address },
      el("td", { class: "num" }, el("a", { class: "tx", href: `#/t/${t.address}` }, String(t.address))),
      el("td", {}, t.family || ""),
      fieldsCell(t.fields),
      el("td", { class: "when" }, when(t.last_heard)),
      el("td", { class: "num" }, text(t.s_level_last)),
      el("td", {}, t.battery_low === true ? "low" : t.battery_low === false ? "ok" : ""),
      el("td", { class: "flag" }, t.silent ? "silent" : "")));
  // Each cell names its column: a narrow window shows a row as a card with labels.
  const labels = [...document.querySelectorAll("#transmitters th")].map((th) => th.textContent);
  for (const tr of body) for (const td of tr.cells) td.dataset.label = labels[td.cellIndex];
  document.querySelector("#transmitters tbody").replaceChildren(...body);
  $("count").textContent = words.length ? `(${rows.length} of ${state.rows.length})` : `(${state.rows.length})`;
  for (const th of document.querySelectorAll("#transmitters th")) {
    th.classList.toggle("asc", th.dataset.key === key && dir > 0);
    th.classList.toggle("desc", th.dataset.key === key && dir < 0);
  }
}

async function refreshTable() {
  state.refreshDue = false;
  try {
    state.rows = await getJson("api/transmitters");
    drawTable();
  } catch (e) {
    $("count").textContent = `(${e.message})`;
  }
}

// ---- the live feed

function feedLine(ev) {
  const t = ev.time ? new Date(ev.time).toLocaleTimeString() : "";
  if (ev.event === "bad_frame") return [`${t}  bad frame  ${ev.bytes || ""}`, "bad"];
  if (ev.event) return [`${t}  ${ev.event}  ${ev.address ?? ev.device ?? ""} ${ev.family ?? ""}`, ""];
  const skip = new Set(["time", "type", "family", "address", "status", "band", "line"]);
  const values = Object.entries(ev).filter(([k]) => !skip.has(k)).map(([k, v]) => `${k}=${text(v)}`);
  return [`${t}  ${ev.address} ${ev.family}  ${values.join(" ")}`, ""];
}

function listen() {
  const source = new EventSource(api("api/events"));
  source.onmessage = (m) => {
    let ev;
    try {
      ev = JSON.parse(m.data);
    } catch {
      return;
    }
    const [line, cls] = feedLine(ev);
    const feed = $("feed");
    feed.prepend(el("li", { class: cls }, line));
    while (feed.children.length > 200) feed.lastChild.remove();
    if (!state.refreshDue) {
      state.refreshDue = true;
      setTimeout(refreshTable, 1000);
    }
    if (state.address !== undefined && ev.address === state.address && !ev.event) scheduleCharts();
  };
}

// ---- one transmitter

let chartTimer = null;
function scheduleCharts() {
  if (chartTimer) return;
  chartTimer = setTimeout(() => {
    chartTimer = null;
    drawCharts();
  }, 5000);
}

// Raw readings up to a day; beyond, one point an interval of at most ~1000 intervals.
function everyFor(seconds) {
  if (seconds <= 86400) return 0;
  const steps = [300, 600, 1800, 3600, 7200, 21600, 43200, 86400];
  return steps.find((s) => seconds / s <= 1000) || 86400;
}

// Rows with a gap (nulls) where no reading came for over three times the median interval.
function withGaps(rows) {
  if (rows.length < 3) return rows;
  const d = rows.slice(1).map((r, i) => r[0] - rows[i][0]).sort((a, b) => a - b);
  const limit = 3 * d[Math.floor(d.length / 2)];
  const out = [rows[0]];
  for (let i = 1; i < rows.length; ++i) {
    if (rows[i][0] - rows[i - 1][0] > limit) out.push([new Date(rows[i - 1][0].getTime() + 1), ...rows[i].slice(1).map(() => null)]);
    out.push(rows[i]);
  }
  return out;
}

async function drawCharts() {
  const address = state.address;
  const seconds = Number($("period").value);
  const every = everyFor(seconds);
  const to = new Date();
  const from = new Date(to.getTime() - seconds * 1000);
  let t;
  try {
    t = await getJson(`api/transmitters/${address}`);
  } catch (e) {
    $("title").textContent = `Transmitter ${address}: ${e.message}`;
    return;
  }
  $("title").textContent = `Transmitter ${address} · ${t.family || ""}${t.silent ? " · silent" : ""}`;
  $("latest").replaceChildren(
    ...Object.entries(t.fields || {}).map(([, f]) => el("div", {}, `${f.label}: `, el("b", {}, text(f.value)), f.unit ? ` ${f.unit}` : "")),
    el("div", {}, `Last heard: ${when(t.last_heard)}`),
    el("div", {}, `S level: ${text(t.s_level_last)}`));
  const numeric = Object.entries(t.fields || {}).filter(([, f]) => typeof f.value === "number" || f.value === null);
  const q = new URLSearchParams({ address: String(address), from: from.toISOString(), to: to.toISOString() });
  if (every) q.set("every", String(every));
  let lines;
  try {
    const r = await fetch(api(`api/readings?${q}`), { cache: "no-store" });
    const body = await r.text();
    if (!r.ok) throw new Error(body.trim() || `${r.status}`);
    lines = body.split("\n").filter(Boolean).map((l) => JSON.parse(l));
    $("why").hidden = true;
  } catch (e) {
    $("why").textContent = `No charts: ${e.message}`;
    $("why").hidden = false;
    for (const c of state.charts) c.destroy();
    state.charts = [];
    $("charts").replaceChildren();
    return;
  }
  for (const c of state.charts) c.destroy();
  state.charts = [];
  const boxes = [];
  for (const [name, f] of numeric) {
    const rows = every
      ? lines.filter((l) => l[`${name}_mean`] !== undefined)
          .map((l) => [new Date(l.start), [l[`${name}_min`], l[`${name}_mean`], l[`${name}_max`]]])
      : lines.filter((l) => name in l).map((l) => [new Date(l.time), l[name]]);
    const box = el("div", { class: "chart" }, el("h3", {}, `${f.label}${f.unit ? ` (${f.unit})` : ""}`));
    const plot = el("div", { class: "plot" });
    box.append(plot);
    boxes.push(box);
    if (!rows.length) {
      plot.replaceChildren(el("p", { class: "hint" }, "No readings in this period."));
      plot.style.height = "auto";
      continue;
    }
    state.charts.push(
      new Dygraph(plot, withGaps(rows), {
        labels: ["time", f.label],
        customBars: Boolean(every),
        connectSeparatedPoints: false,
        drawPoints: rows.length < 200,
        ylabel: f.unit || "",
        legend: "follow",
        dateWindow: [from.getTime(), to.getTime()],
      }));
  }
  $("charts").replaceChildren(...boxes);
  if (!numeric.length) $("charts").replaceChildren(el("p", { class: "hint" }, "This transmitter has no numeric fields."));
}

// ---- routing

function route() {
  const m = location.hash.match(/^#\/t\/(\d+)$/);
  $("overview").hidden = Boolean(m);
  $("transmitter").hidden = !m;
  if (m) {
    state.address = Number(m[1]);
    drawCharts();
  } else {
    state.address = undefined;
    refreshTable();
  }
}

for (const th of document.querySelectorAll("#transmitters th:not(.nosort)")) {
  th.addEventListener("click", () => {
    const key = th.dataset.key;
    state.sort = { key, dir: state.sort.key === key ? -state.sort.dir : 1 };
    drawTable();
  });
}
$("filter").addEventListener("input", (e) => {
  state.filter = e.target.value;
  drawTable();
});
$("period").addEventListener("change", drawCharts);
window.addEventListener("hashchange", route);

showState();
setInterval(showState, 2000);
setInterval(() => state.address === undefined && refreshTable(), 10000);
listen();
route();
